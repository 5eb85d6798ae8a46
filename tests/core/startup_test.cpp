#include "core/startup.h"
#include "core/deep_links.h"
#include "core/registry.h"
#include "data/local/app_database.h"
#include "data/local/sql.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/cloud_config.h"
#include "support/await.h"
#include "support/env.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::asTask;
using test::await;

class QuietNotifications final : public NotificationSetup {
 public:
  void setLocale(const QString&) override {}
  QCoro::Task<> init() override { co_return; }
};

// One launch of the application on a data folder, up to the first screen.
struct Launch {
  explicit Launch(const QString& dir) : registry(RegistryConfig{dir}) {
    await(runStartup(registry, cloud, notifications, links, nullptr));
  }
  QList<Task> rows() {
    auto op = registry.dbProvider().run(
        [](SQLite::Database& c) { return sql::selectRecords<Task>(c, QStringLiteral("ORDER BY id")); });
    return await(asTask(std::move(op)));
  }
  std::optional<QString> stored(const QString& key) { return await(registry.settingsRepoProvider().getString(key)); }

  Registry registry;
  SupabaseService cloud{CloudConfig{}};
  QuietNotifications notifications;
  CommandLineLinkSource links{QStringList{}};
};

bool migrationLine(const QString& line) {
  return line.startsWith(QStringLiteral("[migration v"));
}

// The one-time migrations set their flags behind the settings notifier. A settings change made after
// start-up must not write the flags back as they were before the migrations ran, or the next launch
// reshapes the user's rows again.
TEST(StartupTwice, ASettingsChangeBetweenLaunchesDoesNotRerunTheMigrations) {
  test::TempDataDir dir;
  QList<Task> before;
  {
    Launch first(dir.path());
    TaskRepository& tasks = first.registry.taskRepoProvider();

    // A repeating task with a subtask, completed once: the next occurrence gets a copy of the subtask
    // that carries the series link.
    NewTaskOptions daily;
    daily.repeatType = QStringLiteral("daily");
    const Task occurrence = await(tasks.create(QStringLiteral("Water plants"), daily));
    NewTaskOptions sub;
    sub.parentId = occurrence.id;
    await(tasks.create(QStringLiteral("fill the can"), sub));
    await(tasks.complete(occurrence.id));

    // A completed parent that keeps an open subtask.
    const Task parent = await(tasks.create(QStringLiteral("Trip")));
    NewTaskOptions step;
    step.parentId = parent.id;
    await(tasks.create(QStringLiteral("book hotel"), step));
    await(tasks.complete(parent.id));

    // A plain task the user makes repeating afterwards.
    const Task plain = await(tasks.create(QStringLiteral("Stretch")));
    TaskPatch repeatIt;
    repeatIt.repeatType = QStringLiteral("daily");
    repeatIt.deadline = test::calendarDate(2025, 3, 5);
    repeatIt.deadlineIsDateOnly = true;
    await(tasks.update(plain.id, repeatIt));

    // Any settings change.
    await(first.registry.settingsProvider().patch([](AppSettings s) {
      s.locale = QStringLiteral("en");
      return s;
    }));
    EXPECT_EQ(first.stored(QStringLiteral("migrationV1Done")), std::optional<QString>("true"));
    EXPECT_EQ(first.stored(QStringLiteral("migrationV2Done")), std::optional<QString>("true"));
    EXPECT_EQ(first.stored(QStringLiteral("locale")), std::optional<QString>("en"));
    // What the notifier holds is what the store holds.
    EXPECT_TRUE(first.registry.settingsProvider().currentOrDefaults().migrationV1Done);
    before = first.rows();
  }

  test::LogCapture log;
  Launch second(dir.path());
  for (const QString& line : log.lines()) EXPECT_FALSE(migrationLine(line)) << line.toStdString();
  EXPECT_EQ(second.rows(), before);
  EXPECT_EQ(second.registry.settingsProvider().currentOrDefaults().locale, QStringLiteral("en"));
}

// A patch stores the fields it changed and nothing else, so a value written to the store by someone
// else meanwhile survives it.
TEST(SettingsPatch, WritesOnlyTheFieldsItChanged) {
  test::TempDataDir dir;
  Registry registry(RegistryConfig{dir.path()});
  SettingsNotifier& settings = registry.settingsProvider();
  await(settings.loaded());
  SettingsRepository& store = registry.settingsRepoProvider();
  await(store.setString(QStringLiteral("workDuration"), QStringLiteral("50")));  // behind the notifier

  await(settings.patch([](AppSettings s) {
    s.bellSoundEnabled = true;
    return s;
  }));
  EXPECT_EQ(await(store.getString(QStringLiteral("bellSoundEnabled"))), std::optional<QString>("true"));
  EXPECT_EQ(await(store.getString(QStringLiteral("workDuration"))), std::optional<QString>("50"));
  EXPECT_FALSE(await(store.getString(QStringLiteral("locale"))).has_value());  // unchanged: not written
}

}  // namespace
}  // namespace qm
