#include "base/async.h"

#include "base/log.h"

#include <exception>

namespace qm {
namespace {
QCoro::Task<> guarded(QCoro::Task<> task, QString what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    log::debug(what + QString::fromUtf8(e.what()));
  } catch (...) {
    log::debug(what + QStringLiteral("unknown error"));
  }
}
}  // namespace

void detach(QCoro::Task<> task, QString what) {
  // guarded() is eager: it runs until its first suspension now and then owns itself.
  [[maybe_unused]] auto running = guarded(std::move(task), std::move(what));
}

}  // namespace qm
