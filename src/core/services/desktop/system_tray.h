#pragma once

// The notification-area entry over QSystemTrayIcon. Icons are read from the tray assets beside the
// executable (PNG at every size, else the ICO), never from the working directory.

#include "core/services/tray.h"

#include <QHash>
#include <QIcon>
#include <QPointer>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace qm {

class SystemTray final : public TrayHost {
  Q_OBJECT
 public:
  // `assetDir`: the assets folder (applicationAssetDir()).
  explicit SystemTray(QString assetDir, QObject* parent = nullptr);
  ~SystemTray() override;

  bool isAvailable() const override;
  QString trySetIcon(const QString& name) override;
  void setToolTip(const QString& text) override;
  void setMenu(const QString& showLabel, const QString& quitLabel) override;
  void popUpMenu() override;
  bool showMessage(const QString& title, const QString& body) override;

  // The icon of `name` as read from the assets (null when no file could be read).
  QIcon loadIcon(const QString& name) const;
  QMenu* menu() const { return menu_; }

 private:
  QSystemTrayIcon* platformIcon();

  QString assetDir_;
  QPointer<QSystemTrayIcon> tray_;
  QMenu* menu_;
  QAction* show_;
  QAction* quit_;
  mutable QHash<QString, QIcon> icons_;
};

}  // namespace qm
