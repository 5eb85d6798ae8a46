#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace qm::bench {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, bool* done, std::exception_ptr* error,
                      std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>>* value) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      value->emplace();
    } else {
      value->emplace(co_await std::move(task));
    }
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
}  // namespace detail

// Drives the event loop until the task is done; the benchmark's own thread is the application's
// main thread, as in the app.
template <typename T>
T runSync(QCoro::Task<T> task) {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
  auto runner = detail::capture(std::move(task), &done, &error, &value);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

template <typename Awaitable>
auto asTask(Awaitable a) -> QCoro::Task<decltype(std::declval<Awaitable>().await_resume())> {
  co_return co_await std::move(a);
}

// Runs the registered benchmarks and then prints, for every pair named "<op>/quillmere" and
// "<op>/floor", the ratio of their times. Call from main after creating a QCoreApplication.
int runWithRatios(int argc, char** argv);

}  // namespace qm::bench
