/*
 * Tests the Registry, which builds and wires the app's providers over one data folder. The tests
 * cover static tag counting, the settings notifier's loading, default and error states, a task
 * list that follows the signed-in user, debounced automatic sync, and the pomodoro counters. Each
 * fixture test builds a fresh Registry from a temporary folder, a fake clock and recording
 * reminders. It then drives the Registry with awaited repository writes and polls for the derived
 * results with waitUntil.
 */
#include "core/registry.h"
#include "features/timer/timer_entries.h"

#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/cloud_config.h"
#include "data/sync/sync_service.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"
#include "support/await.h"
#include "support/env.h"
#include "support/fakes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// Only id, tags and, when deleted, deletedAt are set; a non-empty deletedAt is what marks the task
// as deleted.
Task tagged(const QString& id, std::optional<QString> tags, bool deleted = false) {
  Task t;
  t.id = id;
  t.tags = std::move(tags);
  if (deleted) t.deletedAt = QDateTime::currentDateTime();
  return t;
}

// Traced: in "counts", b occurs in tasks 1 and 2 (2 uses) and a once, while c lives only in a
// deleted task and drops out, giving {b, a}. In "ties", X and x have one use each and are ordered
// by UTF-16 code unit, so uppercase X comes first. Empty pieces from ",a,,", a missing tag list
// and an empty string add nothing.
TEST(KnownTags, MostUsedFirstTiesByCodeUnitsDeletedIgnored) {
  struct Case {
    const char* name;
    QList<Task> tasks;
    QStringList expected;
  };
  const Case cases[] = {
      {"counts", {tagged("1", "a,b"), tagged("2", "b"), tagged("3", "c", /*deleted=*/true)}, {"b", "a"}},
      {"ties by code unit", {tagged("1", "x"), tagged("2", "X")}, {"X", "x"}},
      {"empty pieces and no tags", {tagged("1", ",a,,"), tagged("2", std::nullopt), tagged("3", "")}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Registry::knownTags(c.tasks), c.expected);
  }
}

// syncNow only counts its calls and restarts lastCall, returning an enabled status whose message
// the auto-sync log line must carry. Every other override does nothing.
class CountingSync final : public SyncService {
 public:
  QCoro::Task<SyncStatus> syncNow() override {
    ++calls;
    lastCall.start();
    SyncStatus s;
    s.enabled = true;
    s.message = QStringLiteral("pushed 1");
    co_return s;
  }
  void startRealtime(QString) override {}
  void stopRealtime() override {}
  QCoro::Task<> pullProfile() override { co_return; }
  QCoro::Task<ProfilePushOutcome> pushProfile() override { co_return ProfilePushOutcome::clean; }
  int calls = 0;
  QElapsedTimer lastCall;
};

// config() hands the registry pointers to the fixture's clock and reminders. The registries are
// locals inside the test bodies, so they are destroyed before these members are.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryConfig config() {
    RegistryConfig c;
    c.dataDir = dir_.path();
    c.clock = &clock_;
    c.reminders = &reminders_;
    return c;
  }
  test::TempDataDir dir_;
  FakeClock clock_{QDateTime::currentDateTime()};
  test::RecordingReminders reminders_;
};

// Until the first load finishes, the locale and deadline-mode providers fall back to the defaults
// "zh" and "system". After one patch, localeChanged fires exactly once, the strings switch to
// "en", and the repository reads back 50.
TEST_F(RegistryTest, SettingsFallBackToDefaultsUntilLoadedThenFollowTheStore) {
  Registry registry(config());
  SettingsNotifier& settings = registry.settingsProvider();
  EXPECT_TRUE(settings.state().isLoading());
  EXPECT_EQ(registry.localeProvider(), QStringLiteral("zh"));
  EXPECT_EQ(registry.deadlineNotifyModeProvider(), QStringLiteral("system"));
  // The patch runs only after the load, so it is applied to the stored settings and not to the
  // defaults.
  await(settings.loaded());

  QStringList locales;
  QObject::connect(&registry, &Registry::localeChanged, [&](const QString& l) { locales << l; });
  std::optional<AppSettings> seenBeforeSave;
  QObject::connect(
      &settings, &SettingsNotifier::changed,
      [&](const std::optional<AppSettings>&, const std::optional<AppSettings>& now) { seenBeforeSave = now; });
  await(settings.patch([](AppSettings s) {
    s.locale = QStringLiteral("en");
    s.workDuration = 50;
    return s;
  }));
  ASSERT_TRUE(seenBeforeSave.has_value());
  EXPECT_EQ(seenBeforeSave->workDuration, 50);
  EXPECT_EQ(locales, QStringList{"en"});
  EXPECT_EQ(registry.stringsProvider()->localeName(), QStringLiteral("en"));
  EXPECT_EQ(await(registry.settingsRepoProvider().load()).workDuration, 50);
}

TEST_F(RegistryTest, AFailedFirstLoadIsRaisedToReadersAndToPatch) {
  // The store path is a folder: opening fails.
  QDir(dir_.path()).mkpath(QString::fromLatin1(AppDatabase::fileName));
  // The failed open still finishes loading, but into an error state. From then on, readers such as
  // localeProvider throw StoreError instead of falling back to defaults, and so does a patch.
  Registry registry(config());
  SettingsNotifier& settings = registry.settingsProvider();
  await(settings.loaded());
  EXPECT_TRUE(settings.state().hasError());
  EXPECT_THROW(registry.localeProvider(), StoreError);
  EXPECT_THROW(await(settings.patch([](AppSettings s) { return s; })), StoreError);
}

// "#work" and "#home" in the titles become tags, and the stored titles keep only "A", "B" and "C".
// Traced: c is deleted, so the list holds a and b; b is completed, so only A is active. work is
// used twice and home once, so work comes first. The rows were written while signed out, so
// signing in as u1 empties the list.
TEST_F(RegistryTest, TaskListFollowsTheSignedInUserAndDerivedEntriesFilter) {
  Registry registry(config());
  TaskRepository& tasks = registry.taskRepoProvider();
  const Task a = await(tasks.create(QStringLiteral("A #work")));
  const Task b = await(tasks.create(QStringLiteral("B #work #home")));
  const Task c = await(tasks.create(QStringLiteral("C")));
  await(tasks.complete(b.id));
  await(tasks.deleteTask(c.id));

  auto& list = registry.taskListProvider();
  ASSERT_TRUE(test::waitUntil([&] {
    // dataOrPrevious keeps the last loaded list while a reload runs, so the poll never sees a gap.
    const auto v = list.get().dataOrPrevious();
    return v && v->size() == 2;  // deleted one gone; completed one stays
  }));
  QStringList active;
  for (const auto& t : registry.activeTasksProvider()) active << t.title;
  EXPECT_EQ(active, QStringList{"A"});
  EXPECT_EQ(registry.knownTagsProvider(), (QStringList{"work", "home"}));

  registry.authServiceProvider().setSnapshot(AuthStateSnapshot{true, AuthUser{QStringLiteral("u1"), {}}});
  ASSERT_TRUE(test::waitUntil([&] {
    const auto v = list.get().dataOrPrevious();
    return v && v->isEmpty();
  }));
  Q_UNUSED(a);
}

// The registry takes ownership of the service that the factory returns; the captured raw pointer
// only observes it. Ten writes 100 ms apart form a burst of about one second that must yield
// exactly one sync. delay is the gap from the last write to the sync start: if the last write was
// 800 ms ago and the sync 450 ms ago, delay is 350 ms, which passes the 300 ms bound.
TEST_F(RegistryTest, AutoSyncDebouncesABurstOfWritesIntoOneSync) {
  SupabaseService cloud(CloudConfig{QStringLiteral("https://example.invalid"), QStringLiteral("publishable")});
  cloud.setClientReady();
  CountingSync* sync = nullptr;
  RegistryConfig c = config();
  c.cloud = &cloud;
  c.cloudSync = [&sync](Registry&) {
    auto s = std::make_unique<CountingSync>();
    sync = s.get();
    return std::unique_ptr<SyncService>(std::move(s));
  };
  Registry registry(c);
  // Asking for the trigger is what builds it, and it must have called the factory by now.
  registry.autoSyncTriggerProvider();
  ASSERT_NE(sync, nullptr);
  test::LogCapture log;

  QElapsedTimer sinceLastWrite;
  for (int i = 0; i < 10; ++i) {
    await(registry.taskRepoProvider().create(QStringLiteral("task %1").arg(i)));
    sinceLastWrite.start();
    // The predicate never holds, so each call waits out the full 100 ms.
    test::waitUntil([] { return false; }, 100);  // writes 100 ms apart
  }
  ASSERT_TRUE(test::waitUntil([&] { return sync->calls == 1; }, 3000));
  const qint64 delay = sinceLastWrite.elapsed() - sync->lastCall.elapsed();
  EXPECT_GE(delay, 300);
  // The extra 500 ms shows that the burst did not leave a second sync queued.
  test::waitUntil([] { return false; }, 500);
  EXPECT_EQ(sync->calls, 1);
  EXPECT_TRUE(log.contains(QStringLiteral("[autoSync] pushed 1")));
}

// Without a cloud, the sync service is the no-op one. findChildren searches the registry's whole
// object tree, so a debounce timer created anywhere below it would fail the check. drainEvents
// first lets queued work after the write run.
TEST_F(RegistryTest, WithoutACloudWritesStartNoTimerAndNoSync) {
  Registry registry(config());
  registry.autoSyncTriggerProvider();
  EXPECT_TRUE(registry.syncServiceProvider().isNoop());
  await(registry.taskRepoProvider().create(QStringLiteral("local only")));
  test::drainEvents();
  EXPECT_TRUE(registry.findChildren<QTimer*>().isEmpty());
}

// Both counters must load before the baseline read, and today starts at 0. One completed work
// session, followed by syncCompletedCountFromDb, moves today, total and the timer state's
// completedWorkCount to 1.
TEST_F(RegistryTest, TomatoCountersFollowTheTimersCompletedWorkCount) {
  Registry registry(config());
  installTimerEntries(registry);
  auto& today = registry.pomodoroTodayCountProvider();
  auto& total = registry.pomodoroTotalCountProvider();
  ASSERT_TRUE(test::waitUntil([&] { return today.get().hasData() && total.get().hasData(); }));
  EXPECT_EQ(*today.get().read(), 0);

  PomodoroRepository& sessions = registry.pomodoroRepoProvider();
  const QString id = await(sessions.startSession(25, std::nullopt, QStringLiteral("work")));
  await(sessions.completeSession(id));
  await(registry.timerProvider().syncCompletedCountFromDb());
  ASSERT_TRUE(test::waitUntil([&] { return total.get().read() == 1 && today.get().read() == 1; }));
  EXPECT_EQ(registry.timerProvider().state().completedWorkCount, 1);
}

}  // namespace
}  // namespace qm
