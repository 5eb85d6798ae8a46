#pragma once

#include "core/startup.h"
#include "features/timer/timer_ports.h"

namespace qm {

// Desktop services for contexts that have none yet (or need none: command line, benchmarks). They
// remember what they are told and show or play nothing.
class NullNotificationSetup final : public NotificationSetup, public NotificationService {
 public:
  void setLocale(const QString& locale) override { locale_ = locale; }
  QCoro::Task<> init() override { co_return; }
  QCoro::Task<> notify(QString, QString) override { co_return; }
  const QString& locale() const { return locale_; }

 private:
  QString locale_;
};

class NullAudioService final : public AudioService {
 public:
  void playBell(QString) override {}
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
  void flashCompletion(std::function<void()> onDone, bool) override {
    if (onDone) onDone();
  }
};

}  // namespace qm
