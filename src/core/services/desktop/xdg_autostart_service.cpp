/*
 * Mirrors the launch-at-login setting as a freedesktop autostart file. When enabled, sync writes
 * the entry text for the stored executable and arguments; when disabled, it removes the file.
 * isEnabled reports whether the file is there. init must set the executable before an enabling
 * sync.
 */
#include "core/services/desktop/xdg_autostart_service.h"

#include "base/log.h"
#include "core/services/desktop/xdg_files.h"
#include "core/services/desktop_entry.h"

#include <QFile>
#include <QFileInfo>

namespace qm {

XdgAutostartService::XdgAutostartService(QString configHome, QStringList arguments)
    : configHome_(std::move(configHome)), arguments_(std::move(arguments)) {}

// The path is resolved on every call, so a change to XDG_CONFIG_HOME is seen when no folder was
// given.
QString XdgAutostartService::entryPath() const {
  return autostartEntryPath(configHome_.isEmpty() ? xdgConfigHome() : configHome_);
}

// The app name is ignored; the file name comes from autostartEntryPath.
void XdgAutostartService::init(const QString&, const QString& executablePath) {
  executablePath_ = executablePath;
}

void XdgAutostartService::sync(bool enabled) {
  const QString path = entryPath();
  // A missing file needs no removal; only a failed removal of an existing file is logged.
  if (!enabled) {
    QFile file(path);
    if (file.exists() && !file.remove())
      log::debug(QStringLiteral("Autostart sync skipped: cannot remove ") + path + QStringLiteral(": ") +
                 file.errorString());
    return;
  }
  const auto text = autostartEntryText(executablePath_, arguments_);
  // An empty path, or a control character in any part of the command, writes nothing and leaves
  // any existing entry as it was.
  if (!text) {
    log::debug(QStringLiteral("Autostart sync skipped: unusable command ") + (QStringList{executablePath_} + arguments_).join(QLatin1Char(' ')));
    return;
  }
  if (const QString error = writeTextFileIfChanged(path, *text); !error.isEmpty())
    log::debug(QStringLiteral("Autostart sync skipped: ") + error);
}

// Only the file's presence counts; its contents are not checked.
bool XdgAutostartService::isEnabled() const {
  return QFileInfo::exists(entryPath());
}

}  // namespace qm
