#pragma once

// One device's local side of the sync: a store in a fresh folder and the five repositories the
// sync service works with, all over the same auth state and clock.

#include "base/clock.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/reminders.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/supabase_sync_service.h"
#include "support/env.h"

namespace qm::test {

struct SyncStore {
  SyncStore(AuthService& auth, const Clock& clock = SystemClock::instance());

  SyncRepositories repos() { return {tasks, sessions, attributions, settings, profiles}; }

  TempDataDir dir;
  AppDatabase db;
  NullReminderScheduler reminders;
  TaskRepository tasks;
  PomodoroRepository sessions;
  SessionAttributionRepository attributions;
  SettingsRepository settings;
  ProfileRepository profiles;
};

}  // namespace qm::test
