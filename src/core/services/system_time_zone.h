#pragma once

#include <QObject>

class QFileSystemWatcher;

namespace qm {

// Makes local-time conversions cheap on Linux without losing track of the system zone.
//
// With TZ unset, glibc re-reads the status of /etc/localtime on every local-time conversion (Qt
// calls tzset() each time): one system call per instant, which dominates decoding long lists of
// rows. Pinning TZ to ":/etc/localtime" lets glibc keep the parsed zone; a watch on the file reloads
// it when the user changes the system zone, so times stay right while the application runs. When TZ
// is already set by the user, or on other platforms, nothing is changed.
class SystemTimeZonePin final : public QObject {
  Q_OBJECT
 public:
  explicit SystemTimeZonePin(QObject* parent = nullptr, QString zoneFile = QStringLiteral("/etc/localtime"));
  bool pinned() const { return pinned_; }
  // Follows changes of the system zone from now on; needs a running application object.
  void startWatching();

  // Forces the C library to read the zone file again (what a change of the file triggers).
  void reload();

 private:
  QString zoneFile_;
  bool pinned_ = false;
  QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace qm
