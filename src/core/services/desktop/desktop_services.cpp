/*
 * Builds each desktop service once, in the constructor, picking the Windows or the freedesktop
 * implementation at compile time. It then hands out references to these services for the process's
 * life. The tray is built first because the tray icon controller and the toast sinks keep
 * references to it. The toast sink is moved into the NotificationCenter, which owns it from then
 * on. Outside Windows, DesktopToasts tries the notification bus first and falls back to tray
 * balloons.
 */
#include "core/services/desktop/desktop_services.h"

#include "base/clock.h"
#include "core/services/asset_paths.h"
#include "core/services/audio_controller.h"
#include "core/services/desktop/sound_effect_player.h"
#include "core/services/desktop/system_tray.h"
#include "core/services/notification_center.h"
#include "core/services/tray_icon_controller.h"
#include "core/services/tray_message_toasts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#ifdef Q_OS_WIN
#include "core/services/desktop/windows/windows_autostart_service.h"
#include "core/services/desktop/windows/windows_protocol_service.h"
#else
#include "core/services/desktop/freedesktop_notifications.h"
#include "core/services/desktop/xdg_autostart_service.h"
#include "core/services/desktop/xdg_url_scheme_registration.h"

#include <QDBusConnection>
#endif

namespace qm {
namespace {

#ifndef Q_OS_WIN
// The notification server when one answers, else balloon messages of the tray icon.
class DesktopToasts final : public ToastSink {
 public:
  explicit DesktopToasts(TrayHost& tray) : tray_(tray) {}
  // The two inits run in turn. The tray is tried only when the bus or the notification server
  // failed, and active_ ends up on whichever one succeeded.
  QCoro::Task<bool> init(ToastIdentity identity) override {
    auto viaBus = dbus_.init(identity);
    if (co_await viaBus) {
      active_ = &dbus_;
      co_return true;
    }
    auto viaTray = tray_.init(identity);
    if (co_await viaTray) {
      active_ = &tray_;
      co_return true;
    }
    co_return false;
  }
  // active_ starts at the bus sink and changes only in a successful init. So toasts shown before
  // init, or after a failed one, go through D-Bus.
  QCoro::Task<> show(ToastRequest toast) override {
    auto op = active_->show(std::move(toast));
    co_await op;
  }
  void setActivationHandler(std::function<void()> onActivated) override {
    // The handler is copied into the bus sink and moved into the tray sink, so a click is handled
    // whichever sink ends up active.
    dbus_.setActivationHandler(onActivated);
    tray_.setActivationHandler(std::move(onActivated));
  }

 private:
  FreedesktopNotifications dbus_;
  TrayMessageToasts tray_;
  ToastSink* active_ = &dbus_;
};
#endif

}  // namespace

void warmUpSessionBus() {
#ifndef Q_OS_WIN
  QThreadPool::globalInstance()->start([] { (void)QDBusConnection::sessionBus(); });
#endif
}

DesktopServices::DesktopServices(QString assetDir, QString executablePath, QStringList launchArguments)
    : assetDir_(assetDir.isEmpty() ? applicationAssetDir() : std::move(assetDir)),
      executablePath_(executablePath.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
                                               : std::move(executablePath)) {
  tray_ = std::make_unique<SystemTray>(assetDir_);
  trayIcons_ = std::make_unique<TrayIconController>(*tray_);
#ifdef Q_OS_WIN
  auto toasts = std::make_unique<TrayMessageToasts>(*tray_);
  autostart_ = std::make_unique<WindowsAutostartService>(launchArguments);
  urlScheme_ = std::make_unique<WindowsProtocolService>(executablePath_, launchArguments);
#else
  auto toasts = std::make_unique<DesktopToasts>(*tray_);
  autostart_ = std::make_unique<XdgAutostartService>(QString(), launchArguments);
  urlScheme_ = std::make_unique<XdgUrlSchemeRegistration>(executablePath_, QString(), nullptr, launchArguments);
#endif
  notifications_ =
      std::make_unique<NotificationCenter>(std::move(toasts), appIconFile(assetDir_), SystemClock::instance());
  // Only the player factory is stored here; AudioController makes no player until the first bell
  // or preview.
  audio_ = std::make_unique<AudioController>(assetDir_, soundEffectPlayerFactory());
}

DesktopServices::~DesktopServices() = default;

TrayHost& DesktopServices::tray() {
  return *tray_;
}
TrayIconController& DesktopServices::trayIcons() {
  return *trayIcons_;
}
NotificationCenter& DesktopServices::notifications() {
  return *notifications_;
}
AutostartService& DesktopServices::autostart() {
  return *autostart_;
}
UrlSchemeRegistration& DesktopServices::urlScheme() {
  return *urlScheme_;
}
BellAudioService& DesktopServices::audio() {
  return *audio_;
}

}  // namespace qm
