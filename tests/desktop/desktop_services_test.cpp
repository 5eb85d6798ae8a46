#include "core/services/desktop/desktop_services.h"

#include "core/services/asset_paths.h"
#include "core/services/audio.h"
#include "core/services/notification_center.h"
#include "core/services/tray.h"
#include "core/services/tray_icon_controller.h"
#include "core/services/tray_setup.h"
#include "desktop_test_paths.h"
#include "support/await.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Without a display's tray or a notification server (the offscreen test platform), every service still
// comes up, says what it lacks, and stays out of the way.
TEST(DesktopServices, StartWithoutTrayOrNotificationServer) {
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  test::LogCapture log;
  DesktopServices desktop(findAssetDir(test::buildDir()), QStringLiteral("/opt/q/quillmere"));
  EXPECT_EQ(desktop.executablePath(), "/opt/q/quillmere");

  desktop.notifications().setLocale(QStringLiteral("en"));
  test::await(desktop.notifications().init());
  EXPECT_FALSE(desktop.notifications().initialised());
  test::await(desktop.notifications().notify(QStringLiteral("t"), QStringLiteral("b")));  // silently nothing

  EXPECT_FALSE(desktop.tray().isAvailable());
  EXPECT_FALSE(installTray(desktop.tray(), desktop.trayIcons(), QStringLiteral("Show"), QStringLiteral("Quit"),
                           QStringLiteral("Quillmere")));
  desktop.trayIcons().update(0.5);
  EXPECT_FALSE(desktop.trayIcons().enabled());
  EXPECT_TRUE(log.contains(QStringLiteral("Tray init skipped: no system tray is available")));

  desktop.audio().setEnabled(true);
  desktop.audio().playBell(QStringLiteral("bell"));  // with or without an audio device: never raised

  if (bus.isNull())
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

}  // namespace
}  // namespace qm
