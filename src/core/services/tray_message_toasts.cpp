/*
 * Implements the toast sink over the tray host. init reports whether the tray is available, show
 * throws when no balloon can be shown, and message clicks call the stored activation handler.
 */
#include "core/services/tray_message_toasts.h"

#include "core/services/tray.h"

#include <stdexcept>

namespace qm {

TrayMessageToasts::TrayMessageToasts(TrayHost& host) : host_(&host) {
  // The connection's context object is the host, not this sink, so the destructor disconnects it
  // explicitly.
  clicks_ = QObject::connect(&host, &TrayHost::messageClicked, &host, [this] {
    if (onActivated_) onActivated_();
  });
}

TrayMessageToasts::~TrayMessageToasts() {
  QObject::disconnect(clicks_);
}

QCoro::Task<bool> TrayMessageToasts::init(ToastIdentity) {
  co_return host_ && host_->isAvailable();
}

QCoro::Task<> TrayMessageToasts::show(ToastRequest toast) {
  if (!host_ || !host_->showMessage(toast.title, toast.body))
    throw std::runtime_error("the notification area cannot show messages");
  co_return;
}

void TrayMessageToasts::setActivationHandler(std::function<void()> onActivated) {
  onActivated_ = std::move(onActivated);
}

}  // namespace qm
