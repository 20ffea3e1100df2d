#pragma once
// Helpers of the demo tests: the main window created from its stored form,
// and what counts as ink on a rendered page; what a page picture holds comes
// from the shared page recorder.
#include "demo/Unit1.h"
#include "preview_window/VZPREVFRM.h"
#include "support/PageRecorder.h"
#include "support/WindowSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <QImage>
#include <memory>

namespace vz::test {

// Pending events, deferred deletions, layouts and paints.
inline void Settle() {
  for (int I = 0; I < 3; ++I) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// The main window as the program creates it, shown.
inline std::unique_ptr<TForm1> ShownForm1() {
  auto F = std::make_unique<TForm1>(nullptr);
  F->Show();
  WaitForWindowSystem(F.get());
  Settle();
  return F;
}

// The preview windows that exist among the main window's components.
inline int PrevFormCount(TForm1* F) {
  int N = 0;
  for (int I = 0; I < F->ComponentCount(); ++I)
    if (dynamic_cast<TvzPrevForm*>(F->Components(I))) ++N;
  return N;
}

// Dark pixels: the black text and its anti-aliased edges, not the blue lines.
inline bool IsInk(QRgb C) { return std::max({qRed(C), qGreen(C), qBlue(C)}) < 160; }
inline bool IsBlue(QRgb C) { return qBlue(C) > 150 && qRed(C) < 150 && qGreen(C) < 150; }

// The postcards' settings file is beside the program; each test starts
// without one, and message boxes are collected instead of shown.
class TDemoReportsTest : public ::testing::Test {
protected:
  void SetUp() override {
    QFile::remove(TForm1::TackSettingsFile());
    Hook = SetMessageBoxHook([this](const QString& Text, const QString&, unsigned) {
      Boxes << Text;
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHook(Hook);
    QFile::remove(TForm1::TackSettingsFile());
  }
  TMessageBoxHook Hook;
  QStringList Boxes;
};

}  // namespace vz::test
