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

// Waits (bounded) until the window of W is on the screen and active.
inline void WaitForWindowSystem(QWidget* W) {
  if (!OnRealDisplay() || !W) return;
  QWidget* Window = W->window();
  (void)QTest::qWaitForWindowExposed(Window);
  Window->activateWindow();
  (void)QTest::qWaitForWindowActive(Window);
}

}  // namespace vz::test
