#pragma once

// The notification-area entry as the application sees it: an icon from the tray assets, a tooltip, a
// two-item menu, balloon messages and the clicks. The real one wraps QSystemTrayIcon; tests use a
// recording fake. Every operation is safe to call when no tray is available.

#include <QObject>
#include <QString>

namespace qm {

class TrayHost : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Whether the desktop shows a notification area. Without one a hidden window could not be brought
  // back, so the shell minimises instead of hiding.
  virtual bool isAvailable() const = 0;
  // Shows the tray asset `name` ("idle", "work_03", …). Returns the error, empty on success.
  virtual QString trySetIcon(const QString& name) = 0;
  virtual void setToolTip(const QString& text) = 0;
  // Replaces the context menu by two plain, enabled items: Show, then Quit.
  virtual void setMenu(const QString& showLabel, const QString& quitLabel) = 0;
  virtual void popUpMenu() = 0;
  // Shows a balloon message from the icon; false when the tray cannot.
  virtual bool showMessage(const QString& title, const QString& body) = 0;

 Q_SIGNALS:
  void leftClicked();
  void rightClicked();
  void showChosen();
  void quitChosen();
  void messageClicked();
};

}  // namespace qm
