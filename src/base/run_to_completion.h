#pragma once

// Drives the event loop until a task finishes, for code that has no event loop of its own to return
// to: command-line runs, tests and benchmarks. Never used by the user interface.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace qm {

namespace detail {
template <typename T>
struct Outcome {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
};

// Never throws: QCoro::waitFor hangs on a task that throws, so the task is wrapped in one that
// records its exception instead.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T>* out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value.emplace();
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}
}  // namespace detail

// Returns the task's value or rethrows its exception. With a timeout (ms, -1 for none) a task that
// does not finish in time raises std::runtime_error.
template <typename T>
T runToCompletion(QCoro::Task<T> task, int timeoutMs = -1) {
  detail::Outcome<T> out;
  auto runner = detail::settle(std::move(task), &out);
  QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
  // The wait below sleeps until an event comes (the task ends in one); this timer is the event that
  // ends it when the deadline passes. (processEvents with a time limit would ignore
  // WaitForMoreEvents and spin.)
  QTimer wake;
  wake.setSingleShot(true);
  if (timeoutMs >= 0) wake.start(timeoutMs);
  while (!out.done) {
    if (deadline.hasExpired()) throw std::runtime_error("task did not finish in time");
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

// Wraps an awaitable that is not a task (such as AppDatabase::run) so it can be driven the same way.
template <typename Awaitable>
auto asTask(Awaitable a) -> QCoro::Task<decltype(std::declval<Awaitable>().await_resume())> {
  co_return co_await std::move(a);
}

}  // namespace qm
