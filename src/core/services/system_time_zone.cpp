#include "core/services/system_time_zone.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <ctime>

namespace qm {

SystemTimeZonePin::SystemTimeZonePin(QObject* parent, QString zoneFile)
    : QObject(parent), zoneFile_(std::move(zoneFile)) {
#if defined(Q_OS_LINUX)
  if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(zoneFile_)) return;
  qputenv("TZ", QByteArray(":") + zoneFile_.toLocal8Bit());
  tzset();
  pinned_ = true;
#endif
}

void SystemTimeZonePin::startWatching() {
  if (!pinned_ || watcher_) return;
  // The zone file is usually a symbolic link that tools replace, so its folder is watched as well.
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(zoneFile_);
  watcher_->addPath(QFileInfo(zoneFile_).absolutePath());
  auto onChange = [this] {
    if (!watcher_->files().contains(zoneFile_) && QFileInfo::exists(zoneFile_)) watcher_->addPath(zoneFile_);
    reload();
  };
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, onChange);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, onChange);
}

void SystemTimeZonePin::reload() {
  if (!pinned_) return;
  // glibc re-reads the zone only when the TZ text differs from the last one it parsed.
  qputenv("TZ", "UTC0");
  tzset();
  qputenv("TZ", QByteArray(":") + zoneFile_.toLocal8Bit());
  tzset();
}

}  // namespace qm
