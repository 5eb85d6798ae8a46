#pragma once

#include <QString>

namespace qm {

class TrayHost;
class TrayIconController;

// The tray block of start-up, guarded: the two-item menu, the icon service (which shows "idle") and the
// tooltip. When the tray is unavailable or a step fails it logs one "Tray init skipped: " line and
// returns false; the icon service then stays disabled and the timer's tray updates do nothing.
bool installTray(TrayHost& host, TrayIconController& icons, const QString& showLabel, const QString& quitLabel,
                 const QString& toolTip);

}  // namespace qm
