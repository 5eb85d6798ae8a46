#pragma once

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace qm::test {

namespace detail {
template <typename T>
struct Outcome {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T>* out) {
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

// Runs the event loop until the task finishes, then returns its value or rethrows its exception.
// (QCoro::waitFor hangs on a task that throws; this wraps the task in one that cannot.)
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
  detail::Outcome<T> out;
  auto runner = detail::capture(std::move(task), &out);
  QDeadlineTimer deadline(timeoutMs);
  while (!out.done) {
    if (deadline.hasExpired()) throw std::runtime_error("test await timed out");
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

// Wraps an awaitable that is not a Task (e.g. AppDatabase::run) so it can be awaited by await().
template <typename Awaitable>
auto asTask(Awaitable a) -> QCoro::Task<decltype(std::declval<Awaitable>().await_resume())> {
  co_return co_await std::move(a);
}

// Runs the event loop until pred() holds or the timeout passes; returns pred().
template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// Lets every queued event run (database results, queued signals).
void drainEvents(int rounds = 5);

}  // namespace qm::test
