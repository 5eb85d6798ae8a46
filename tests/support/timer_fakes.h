#pragma once

#include "base/timer_ports.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm::test {

// Records every bell; plays nothing.
class RecordingAudio final : public AudioService {
 public:
  void playBell(QString sound) override;
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }

  // Bells asked for while enabled (a disabled service stays silent).
  QStringList bells;
  // Every playBell call, enabled or not.
  QStringList requests;

 private:
  bool enabled_ = false;
};

// Records the tray icon calls as short texts: "update 0.50", "break 0.00", "idle", "flash work".
class RecordingTray final : public TrayIconService {
 public:
  void update(double progress) override;
  void setBreak(double progress) override;
  void setIdle() override;
  void flashCompletion(std::function<void()> onDone, bool isWork) override;

  // Runs the pending on-done callbacks of the flashes, as the end of the flash would.
  void finishFlashes();

  QStringList calls;
  QList<std::function<void()>> pendingFlashes;
};

// Records notifications; can be told to fail.
class RecordingNotifications final : public NotificationService {
 public:
  struct Notice {
    QString title;
    QString body;
  };
  QCoro::Task<> notify(QString title, QString body) override;

  QList<Notice> notices;
  bool fail = false;
};

}  // namespace qm::test
