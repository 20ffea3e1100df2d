#pragma once
// Tests that also run on a real X server (Qt's xcb platform, under
// tests/support/run-under-xvfb.sh): there the server maps, places and
// activates a shown window a little later, and keys and the pointer reach it
// only then. Offscreen all of this happens at once and nothing is waited for.

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

namespace vz::test {

inline bool OnRealDisplay() {
  return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Waits until the window of W is on the screen and active. Under load (a
// suite in parallel with builds and fuzzers) the server and its window
// manager can take many seconds to map a window: the limit is a bound for a
// window that never comes, not a measurement, and each wait ends as soon as
// its condition holds.
inline constexpr int kWindowSystemWaitMs = 60000;
inline void WaitForWindowSystem(QWidget* W) {
  if (!OnRealDisplay() || !W) return;
  QWidget* Window = W->window();
  if (!QTest::qWaitForWindowExposed(Window, kWindowSystemWaitMs)) return;
  Window->activateWindow();
  (void)QTest::qWaitForWindowActive(Window, kWindowSystemWaitMs);
}

}  // namespace vz::test
