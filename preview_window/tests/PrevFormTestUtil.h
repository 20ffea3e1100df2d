#pragma once
// Helpers of the preview-window tests: a component with its protected state
// within reach, recorded documents, message boxes answered and collected,
// and letting queued work (deferred deletions included) run.
#include "preview/vzPrev.h"
#include "preview_window/VZPREVFRM.h"
#include "preview_window/tests/StoredA4Prev.h"
#include "support/WindowSystem.h"
#include "ui/Forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace vz::test {

class TTestPrev : public TStoredA4Prev {
public:
  using TStoredA4Prev::TStoredA4Prev;
  bool IsShowing() const { return FormShowing(); }
  bool CreatedWindow() const { return FormCreatedHere(); }
  QString Snapshot() const { return SettingsSnapshot(); }
  QString SettingsText() { return GetPrinterSettingsText(); }
};

// A recorded document of Pages pages; page n carries the text "Page n" near
// its top-left corner and a box in its lower right quarter.
inline void Record(TCustomvzPrev& P, int Pages) {
  P.BeginDoc();
  for (int I = 1; I <= Pages; ++I) {
    if (I > 1) P.NewPage();
    P.FontSize(24);
    P.TextOut(200, 200, QStringLiteral("Page %1").arg(I));
    P.PenWidth(5);
    P.Rectangle(1300, 1900, 2200, 2800);
  }
  P.EndDoc();
}

// Lets posted events run, including the deletions that deleteLater queued.
inline void Settle() {
  for (int I = 0; I < 3; ++I) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Lets events run until Done holds, for at most five seconds: on a real X
// server a resize reaches the window when the window manager has answered,
// which a loaded machine may delay past the first few turns of the loop.
inline bool SettleUntil(const std::function<bool()>& Done) {
  Settle();
  return Done() || QTest::qWaitFor([&] {
           Settle();
           return Done();
         });
}

// Runs Step from the event loop that is started next (a modal show, a dialog).
inline void WhenModal(std::function<void()> Step) { QTimer::singleShot(0, qApp, std::move(Step)); }

// Runs Step from the event loop once Ready holds (a window's first display
// lets pending messages run on its way, so the loop turns before it is done).
inline void WhenReady(std::function<bool()> Ready, std::function<void()> Step, int Tries = 1000) {
  QTimer::singleShot(0, qApp, [Ready = std::move(Ready), Step = std::move(Step), Tries]() mutable {
    if (Ready() || Tries <= 0) Step();
    else WhenReady(std::move(Ready), std::move(Step), Tries - 1);
  });
}

// A preview window that has finished its first display.
inline bool Displayed(TForm* Form) {
  auto* W = dynamic_cast<TvzPrevForm*>(Form);
  return W && W->isVisible() && !W->Image1->isHidden() && !W->StatusBar->PanelText(0).isEmpty();
}

struct TBox {
  QString Text, Caption;
  unsigned Icon;
};

// Answers every message box with OK and keeps text, caption and icon.
class TBoxes {
public:
  TBoxes() {
    FOld = SetMessageBoxHook([this](const QString& T, const QString& C, unsigned F) {
      Boxes.push_back({T, C, F & MB_ICONMASK});
      return IDOK;
    });
  }
  ~TBoxes() { SetMessageBoxHook(std::move(FOld)); }
  TBoxes(const TBoxes&) = delete;
  TBoxes& operator=(const TBoxes&) = delete;
  std::vector<TBox> Boxes;

private:
  TMessageBoxHook FOld;
};

}  // namespace vz::test
