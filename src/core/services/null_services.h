#pragma once

#include "core/services/autostart.h"
#include "core/services/notifications.h"
#include "base/timer_ports.h"

namespace qm {

// Desktop services for contexts that have none (command line, benchmarks, background code). They
// remember what they are told and show or play nothing.
class NullNotificationSetup final : public AppNotifications {
 public:
  void setLocale(const QString& locale) override { locale_ = locale; }
  QCoro::Task<> init() override { co_return; }
  QCoro::Task<> notify(QString, QString) override { co_return; }
  void scheduleReminder(const QString&, const QString&, const QStringList&, bool, const QDateTime&) override {}
  void cancelReminder(const QString&) override {}
  void setDeadlineNotifyMode(const QString&) override {}
  void setRemindedSink(RemindedSink) override {}
  void setMissedReminderSource(MissedReminderSource) override {}
  void setInAppReminderHost(InAppReminderHost) override {}
  void setActivationHandler(std::function<void()>) override {}
  QCoro::Task<> fireCatchUpReminders() override { co_return; }
  void recheckReminders() override {}
  // Reports false, so callers see notifications as unavailable.
  bool initialised() const override { return false; }
  const QString& locale() const { return locale_; }

 private:
  QString locale_;
};

class NullAudioService final : public AudioService {
 public:
  void playBell(QString) override {}
  // Only stored: playBell plays nothing either way.
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }

 private:
  bool enabled_ = false;
};

class NullTrayIconService final : public TrayIconService {
 public:
  void update(double) override {}
  void setBreak(double) override {}
  void setIdle() override {}
  // Calls onDone at once, so a caller waiting for the flash to end carries on.
  void flashCompletion(std::function<void()> onDone, bool) override {
    if (onDone) onDone();
  }
};

class NullAutostartService final : public AutostartService {
 public:
  void init(const QString&, const QString&) override {}
  void sync(bool enabled) override { enabled_ = enabled; }
  // Returns the value sync last stored, false before any call; nothing changes on the system.
  bool isEnabled() const override { return enabled_; }

 private:
  bool enabled_ = false;
};

class NullUrlSchemeRegistration final : public UrlSchemeRegistration {
 public:
  void registerScheme() override {}
};

}  // namespace qm
