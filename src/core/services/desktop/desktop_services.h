#pragma once

// Every desktop service of the running application, built for the platform it runs on: the tray, its
// icon, notifications (with reminders), launch at login, the link scheme and the bell. Owned by start-up
// for the life of the process.
//
// Start-up, in order:
//   DesktopServices desktop;                          // assets beside the executable
//   RegistryConfig: reminders = notifications = &desktop.notifications(), tray = &desktop.trayIcons(),
//                   audio = &desktop.audio()
//   step 3  desktop.notifications().setLocale(settings.locale)
//   step 6  co_await desktop.notifications().init()
//   step 8  installTray(desktop.tray(), desktop.trayIcons(), strings.trayShow(), strings.trayQuit(),
//   strings.appTitle()) step 9  desktop.autostart().init("Quillmere", executable);
//   desktop.autostart().sync(settings.autostart) step 10 desktop.urlScheme().registerScheme()

#include <QString>
#include <QStringList>

#include <memory>

namespace qm {

class AutostartService;
class BellAudioService;
class NotificationCenter;
class TrayHost;
class TrayIconController;
class UrlSchemeRegistration;

// Connects to the session bus on a pool thread, so the first service to use it (notifications, the
// tray, the colour-scheme portal) finds it ready instead of waiting for the connection. No-op where
// there is no D-Bus.
void warmUpSessionBus();

class DesktopServices final {
 public:
  // `assetDir` empty: applicationAssetDir(); `executablePath` empty: the running executable.
  // `launchArguments` follow the executable in the launchers written for this user (launch at login,
  // the link handler): "--data-dir DIR" when the store is not in the default folder.
  explicit DesktopServices(QString assetDir = {}, QString executablePath = {}, QStringList launchArguments = {});
  ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  const QString& assetDir() const { return assetDir_; }
  const QString& executablePath() const { return executablePath_; }

  TrayHost& tray();
  TrayIconController& trayIcons();
  NotificationCenter& notifications();
  AutostartService& autostart();
  UrlSchemeRegistration& urlScheme();
  BellAudioService& audio();

 private:
  QString assetDir_;
  QString executablePath_;
  std::unique_ptr<TrayHost> tray_;
  std::unique_ptr<TrayIconController> trayIcons_;
  std::unique_ptr<NotificationCenter> notifications_;
  std::unique_ptr<AutostartService> autostart_;
  std::unique_ptr<UrlSchemeRegistration> urlScheme_;
  std::unique_ptr<BellAudioService> audio_;
};

}  // namespace qm
