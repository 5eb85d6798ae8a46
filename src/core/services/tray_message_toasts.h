#pragma once

// Toasts as balloon messages of the tray icon: the fallback where no notification service answers,
// and the form used on Windows.

#include "core/services/notifications.h"

#include <QPointer>

namespace qm {

class TrayHost;

class TrayMessageToasts final : public ToastSink {
 public:
  explicit TrayMessageToasts(TrayHost& host);
  ~TrayMessageToasts() override;
  // Succeeds when the tray is available.
  QCoro::Task<bool> init(ToastIdentity identity) override;
  QCoro::Task<> show(ToastRequest toast) override;
  void setActivationHandler(std::function<void()> onActivated) override;

 private:
  QPointer<TrayHost> host_;
  std::function<void()> onActivated_;
  QMetaObject::Connection clicks_;
};

}  // namespace qm
