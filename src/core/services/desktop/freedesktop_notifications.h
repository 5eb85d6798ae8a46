#pragma once

// Toasts through the desktop's notification server (org.freedesktop.Notifications on the session
// bus). Every toast is a new notification (replaces-id 0), so none replaces another. A click (the
// "default" action) on one of this process's notifications calls the activation handler; actions on
// other programs' notifications are ignored. Where the server renders markup in bodies, the body is
// escaped, so a task title is always shown as typed.

#include "core/services/notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <optional>

namespace qm {

class FreedesktopNotifications final : public QObject, public ToastSink {
  Q_OBJECT
 public:
  // No bus: the session bus, connected by init() (not here, so building the desktop services never
  // waits for the bus).
  explicit FreedesktopNotifications(std::optional<QDBusConnection> bus = std::nullopt, QObject* parent = nullptr);

  // False when the bus or the server cannot be reached (the server is asked for its capabilities).
  QCoro::Task<bool> init(ToastIdentity identity) override;
  QCoro::Task<> show(ToastRequest toast) override;
  void setActivationHandler(std::function<void()> onActivated) override { onActivated_ = std::move(onActivated); }

  bool rendersMarkup() const { return markup_; }

 private Q_SLOTS:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  std::optional<QDBusConnection> bus_;
  ToastIdentity identity_;
  bool markup_ = false;
  bool subscribed_ = false;
  QSet<uint> ours_;
  std::function<void()> onActivated_;
};

}  // namespace qm
