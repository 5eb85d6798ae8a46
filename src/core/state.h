#pragma once

// Shared state of the registry: immutable values replaced as a whole and observed through a change
// signal. Subscriptions take a context object so they end with the subscriber.

#include <QObject>

#include <exception>
#include <optional>
#include <utility>

namespace qm {

class StateSignal : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void changed();
};

// A value anyone may read and replace; every replacement is published.
template <typename T>
class StateCell final : public StateSignal {
 public:
  explicit StateCell(T initial = T{}, QObject* parent = nullptr) : StateSignal(parent), value_(std::move(initial)) {}
  const T& get() const { return value_; }
  void set(T value) {
    value_ = std::move(value);
    Q_EMIT changed();
  }
  template <typename F>
  QMetaObject::Connection listen(QObject* context, F&& f) {
    return QObject::connect(this, &StateSignal::changed, context, std::forward<F>(f));
  }

 private:
  T value_;
};

// Loading, data or error; keeps the previous data while reloading and after a failed reload.
template <typename T>
class AsyncValue {
 public:
  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.data_ = std::move(previous);
    v.loading_ = true;
    return v;
  }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.data_ = std::move(value);
    return v;
  }
  static AsyncValue error(std::exception_ptr e, std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.error_ = std::move(e);
    v.data_ = std::move(previous);
    return v;
  }

  bool isLoading() const { return loading_; }
  bool hasError() const { return error_ != nullptr; }
  bool hasData() const { return data_.has_value(); }
  const std::optional<T>& dataOrPrevious() const { return data_; }
  std::exception_ptr errorPtr() const { return error_; }

  // How readers see it: the data when there is some (also while reloading or after a failed reload);
  // nothing during the first load; after a failed first load the failure itself is raised.
  std::optional<T> read() const {
    if (data_) return data_;
    if (error_) std::rethrow_exception(error_);
    return std::nullopt;
  }

 private:
  AsyncValue() = default;
  std::optional<T> data_;
  std::exception_ptr error_;
  bool loading_ = false;
};

}  // namespace qm
