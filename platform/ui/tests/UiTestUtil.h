#pragma once
// Helpers of the user-interface tests: letting queued work run, and running
// a step once the event loop of a modal show or dialog has started.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <functional>

namespace vz::test {

// Lets posted events run, including the deletions that deleteLater queued.
inline void Settle() {
  for (int I = 0; I < 3; ++I) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Runs Step from the event loop that is started next (a modal show, a dialog).
inline void WhenModal(std::function<void()> Step) { QTimer::singleShot(0, qApp, std::move(Step)); }

}  // namespace vz::test
