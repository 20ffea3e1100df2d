// The main window on a real X server (the test harness runs this program on a
// private Xvfb with a window manager): what the server shows, compared with
// what the window paints, at its stored size and after the first press of the
// sample-page button.
#include "DemoTestUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace vz {
namespace {

using namespace vz::test;

// Lets the window system and the window settle: events, deferred deletions,
// paints, for a bounded time (a guard, not a measurement).
void SettleOnScreen(int Milliseconds = 400) {
  Settle();
  QTest::qWait(Milliseconds);
  Settle();
}

// What the X server shows of a window, in its own pixels.
QImage OnScreen(QWidget* W) {
  return W->screen()->grabWindow(W->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the page area (the docked preview's scroll area) that differ
// between the server's picture and the window's own painting.
int DifferingPixels(const QImage& A, const QImage& B, const QRect& Area) {
  int N = 0;
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
    for (int X = Area.left(); X <= Area.right(); ++X)
      if (A.pixel(X, Y) != B.pixel(X, Y)) ++N;
  return N;
}

int InkPixels(const QImage& I, const QRect& Area) {
  int N = 0;
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
    for (int X = Area.left(); X <= Area.right(); ++X) N += IsInk(I.pixel(X, Y));
  return N;
}

class DemoOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server (run through run-under-xvfb.sh); platform is "
                   << QGuiApplication::platformName().toStdString();
  }
};

TEST_F(DemoOnX11, TheMainWindowOpensAtItsStoredSizeAndTheFirstPressShowsThePage) {
  auto F = std::make_unique<TForm1>(nullptr);
  F->Show();
  WaitForWindowSystem(F.get());
  ASSERT_TRUE(F->windowHandle() && F->windowHandle()->isExposed());
  SettleOnScreen();
  // The stored client size, on the server too: the 頁幅 button fits.
  EXPECT_EQ(F->ClientWidth(), 853);
  EXPECT_EQ(F->ClientHeight(), 616);
  EXPECT_EQ(OnScreen(F.get()).size(), QSize(853, 616));

  F->SpeedButton01->Click();  // the first press
  SettleOnScreen();
  TvzPrevForm* P = F->DockedPrevForm();
  ASSERT_NE(P, nullptr);
  const QImage Shown = OnScreen(F.get());
  const QImage Painted = F->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(Shown.size(), Painted.size());
  const QRect Page =
      QRect(P->ScrollBox1->mapTo(F.get(), QPoint(0, 0)), P->ScrollBox1->size()) & Shown.rect();
  ASSERT_FALSE(Page.isEmpty());
  // The page with its texts is on the screen, as the window paints it (the
  // frame and the shade alone make no ink inside the page).
  const QRect Inside =
      QRect(P->Image1->mapTo(F.get(), QPoint(4, 4)), P->Image1->size() - QSize(8, 8));
  EXPECT_GT(InkPixels(Painted, Inside), 200);
  EXPECT_GT(InkPixels(Shown, Inside), 200) << "the page is blank on the screen";
  EXPECT_LT(DifferingPixels(Shown, Painted, Page), Page.width() * Page.height() / 100);
  if (HasFailure()) {
    Shown.save(QStringLiteral(VZ_BINARY_DIR "/demo-screen-first-press-shown.png"));
    Painted.save(QStringLiteral(VZ_BINARY_DIR "/demo-screen-first-press-painted.png"));
  }
  F->Hide();
}

}  // namespace
}  // namespace vz
