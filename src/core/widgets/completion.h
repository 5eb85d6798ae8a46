#pragma once

// A value that arrives later, fulfilled once and awaited by one coroutine (`co_await completion`).
// The awaiting coroutine resumes from the event loop, never inside fulfil(): whoever fulfils (a closing
// sheet, a dialog's destructor) finishes its own work first. Copies share the same state.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace qm {

template <typename T>
class Completion {
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };

 public:
  Completion() : state_(std::make_shared<State>()) {}

  // Returns false (and changes nothing) when it already holds a value.
  bool fulfil(T value) const {
    if (state_->value) return false;
    state_->value = std::move(value);
    if (auto waiter = std::exchange(state_->waiter, {})) {
      if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
      } else {
        waiter.resume();
      }
    }
    return true;
  }

  bool isFulfilled() const { return state_->value.has_value(); }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return state->value.has_value(); }
      void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
      T await_resume() { return *state->value; }
    };
    return Awaiter{state_};
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm
