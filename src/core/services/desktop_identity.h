#pragma once

// Names by which the desktop knows Quillmere. They appear in files written outside the data folder
// (launchers, autostart entries, registry keys) and in notifications, so they never change between
// versions.

#include <QString>

namespace qm::desktop {

// Application id: the user model id of notifications, the AppStream id and the installed launcher's
// file name (without ".desktop").
inline QString appId() {
  return QStringLiteral("com.verrick.quillmere");
}
// Fixed GUID of the application (Windows notification activator).
inline QString appGuid() {
  return QStringLiteral("a9be722a-bc62-4842-96bf-bfdb33d54025");
}
// Name of the launch-at-login entry and of the autostart file.
inline QString appName() {
  return QStringLiteral("Quillmere");
}
// The URL scheme the application owns.
inline QString urlScheme() {
  return QStringLiteral("quillmere");
}

}  // namespace qm::desktop
