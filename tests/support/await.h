#pragma once

#include "base/run_to_completion.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace qm::test {

// Runs the event loop until the task finishes, then returns its value or rethrows its exception.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
  return runToCompletion(std::move(task), timeoutMs);
}

using qm::asTask;

// Runs the event loop until pred() holds or the timeout passes; returns pred().
template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  // Sleeps between events instead of spinning; the timer looks at the predicate every few
  // milliseconds even when nothing else happens.
  QTimer poll;
  poll.start(5);
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Lets every queued event run (database results, queued signals).
void drainEvents(int rounds = 5);

}  // namespace qm::test
