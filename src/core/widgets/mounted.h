#pragma once

// "Still mounted" after an await: a widget may be closed or destroyed while a coroutine it started is
// suspended. Take the guard before the first co_await and check it after every one:
//
//   auto alive = mounted(this);
//   const auto tasks = co_await repo.getAll();
//   if (!alive) co_return;

#include <QObject>
#include <QPointer>

namespace qm {

template <typename T>
class Mounted {
 public:
  explicit Mounted(T* object) : object_(object) {}

  explicit operator bool() const { return !object_.isNull(); }
  T* get() const { return object_.data(); }
  T* operator->() const { return object_.data(); }

 private:
  QPointer<T> object_;
};

template <typename T>
Mounted<T> mounted(T* object) {
  return Mounted<T>(object);
}

}  // namespace qm
