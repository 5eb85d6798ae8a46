#pragma once

#include "base/clock.h"
#include "data/local/app_database.h"
#include "data/models/app_settings.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/reminders.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "support/env.h"
#include "support/timer_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qm {
class TimerEngine;
}

namespace qm::test {

// A temporary store with the repositories the timer uses, recording desktop services, a fake clock
// (set to 12:00 local time on 7 March 2026) and the current settings the engine reads.
class TimerFixture : public ::testing::Test {
 protected:
  TimerFixture();
  ~TimerFixture() override;

  // Builds an engine over the store, as a start of the application would (an earlier engine is
  // destroyed first), and waits until it has restored the stored state.
  TimerEngine& startEngine();
  // The same without waiting: the restore is still queued when this returns.
  TimerEngine& buildEngine();
  void stopEngine();

  std::optional<QString> stored(const QString& key);
  void store(const QString& key, const QString& value);
  PomodoroSession session(const QString& id);
  QString createTask(const QString& title);
  Task task(const QString& id);
  // Records a completed work session started now (the tomatoes already harvested today).
  QString harvestTomato();
  // Advances the clock and ticks once.
  void tickAfterMs(qint64 ms);

  FakeClock clock;
  TempDataDir dir;
  AppDatabase db;
  AuthService auth;
  NullReminderScheduler reminders;
  PomodoroRepository pomodoros;
  SessionAttributionRepository attributions;
  TaskRepository tasks;
  SettingsRepository settingsStore;
  RecordingAudio audio;
  RecordingTray tray;
  RecordingNotifications notifications;
  std::optional<AppSettings> settings = AppSettings{};
  std::unique_ptr<TimerEngine> engine;
};

}  // namespace qm::test
