/*
 * Presents the desktop notification-area entry through the TrayHost interface, built on
 * QSystemTrayIcon. The constructor makes the menu and its Show and Quit actions, but the platform
 * icon is only created by platformIcon(), which trySetIcon, setToolTip and setMenu call.
 * showMessage never creates the icon, so it returns false until trySetIcon has shown one. Icons
 * read from the assets are cached by name.
 */
#include "core/services/desktop/system_tray.h"

#include "core/services/asset_paths.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace qm {

SystemTray::SystemTray(QString assetDir, QObject* parent)
    : TrayHost(parent),
      assetDir_(std::move(assetDir)),
      menu_(new QMenu),
      show_(menu_->addAction(QStringLiteral("Show"))),
      quit_(menu_->addAction(QStringLiteral("Quit"))) {
  // Fixed object names let the menu and its actions be found by name with findChild.
  menu_->setObjectName(QStringLiteral("trayMenu"));
  show_->setObjectName(QStringLiteral("trayShow"));
  quit_->setObjectName(QStringLiteral("trayQuit"));
  connect(show_, &QAction::triggered, this, &TrayHost::showChosen);
  connect(quit_, &QAction::triggered, this, &TrayHost::quitChosen);
}

// The platform icon asks the session bus for a status-notifier host, which takes milliseconds: it is
// made when the tray is first used, after the window's first frame, not with the services.
QSystemTrayIcon* SystemTray::platformIcon() {
  // tray_ is a QPointer, so if the icon is destroyed elsewhere it reads as null and a new icon is
  // made.
  if (tray_) return tray_;
  tray_ = new QSystemTrayIcon(this);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a single click and a context request are forwarded; double and middle clicks emit
    // nothing.
    if (reason == QSystemTrayIcon::Trigger) Q_EMIT leftClicked();
    if (reason == QSystemTrayIcon::Context) Q_EMIT rightClicked();
  });
  connect(tray_, &QSystemTrayIcon::messageClicked, this, &TrayHost::messageClicked);
  return tray_;
}

SystemTray::~SystemTray() {
  // The menu has no QObject parent and is deleted here, so the icon, which is a child that still
  // exists at this point, is detached from it first.
  if (tray_) tray_->setContextMenu(nullptr);
  delete menu_;
}

bool SystemTray::isAvailable() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

QIcon SystemTray::loadIcon(const QString& name) const {
  // Only non-null icons are cached (see below), so a name with no files is searched again on every
  // call.
  if (const auto it = icons_.constFind(name); it != icons_.constEnd()) return *it;
  QIcon icon;
  // Every PNG size that exists is added; the ICO is used only when no PNG was found.
  for (const int size : kTrayIconSizes) {
    const QString file = trayIconFile(assetDir_, name, size);
    if (QFileInfo::exists(file)) icon.addFile(file, QSize(size, size));
  }
  if (icon.isNull()) {
    const QString ico = trayIconIcoFile(assetDir_, name);
    if (QFileInfo::exists(ico)) icon = QIcon(ico);
  }
  if (!icon.isNull()) icons_.insert(name, icon);
  return icon;
}

QString SystemTray::trySetIcon(const QString& name) {
  const QIcon icon = loadIcon(name);
  // An empty string means success; otherwise the string gives the reason.
  if (icon.isNull()) return QStringLiteral("no icon file under ") + assetDir_ + QStringLiteral("/tray");
  platformIcon()->setIcon(icon);
  // Shown only once, and only when a tray is available.
  if (isAvailable() && !tray_->isVisible()) tray_->show();
  return {};
}

void SystemTray::setToolTip(const QString& text) {
  platformIcon()->setToolTip(text);
}

void SystemTray::setMenu(const QString& showLabel, const QString& quitLabel) {
  show_->setText(showLabel);
  quit_->setText(quitLabel);
  platformIcon()->setContextMenu(menu_);
}

void SystemTray::popUpMenu() {
  // Most platforms open the context menu themselves on a right click; only open it when they did not.
  QTimer::singleShot(0, menu_, [menu = QPointer<QMenu>(menu_)] {
    if (menu && !menu->isVisible()) menu->popup(QCursor::pos());
  });
}

bool SystemTray::showMessage(const QString& title, const QString& body) {
  // Needs an icon that already exists and is visible; the last argument is a display time of 10
  // seconds, in milliseconds.
  if (!tray_ || !isAvailable() || !QSystemTrayIcon::supportsMessages() || !tray_->isVisible()) return false;
  tray_->showMessage(title, body, QIcon(appIconFile(assetDir_)), 10000);
  return true;
}

}  // namespace qm
