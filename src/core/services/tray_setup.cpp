/*
 * Runs the tray steps of start-up in one try block: menu, then icon service, then tooltip. It
 * returns false with a log line when the tray is missing or a step throws.
 */
#include "core/services/tray_setup.h"

#include "base/log.h"
#include "core/services/tray.h"
#include "core/services/tray_icon_controller.h"

#include <exception>

namespace qm {

bool installTray(TrayHost& host, TrayIconController& icons, const QString& showLabel, const QString& quitLabel,
                 const QString& toolTip) {
  try {
    if (!host.isAvailable()) {
      log::debug(QStringLiteral("Tray init skipped: no system tray is available"));
      return false;
    }
    host.setMenu(showLabel, quitLabel);
    icons.init();
    host.setToolTip(toolTip);
    return true;
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Tray init skipped: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

}  // namespace qm
