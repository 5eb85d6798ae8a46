/*
 * Tests how app links are routed and how start-up runs. `_handleAppLink` sends each link form to
 * one of three places: the registry's pending-tab provider, the navigator's sheet calls, or the
 * log. `_initDeepLinks` routes the initial link from a `CommandLineLinkSource` at once and later
 * links as the source delivers them. `runStartup` is checked for the settings, migrations, cloud,
 * notifications and links it leaves behind, and for stopping at a damaged store before
 * notifications start. The fixture shares one registry over a temporary data folder and one
 * recording navigator.
 */
#include "core/deep_links.h"

#include "core/registry.h"
#include "core/startup.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/cloud_config.h"
#include "support/await.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// Records each sheet it is asked to open: the task id, or "<new>" for an empty one. `context` lets
// a case report that there is nowhere to show a sheet, and the table expects edit-task and
// new-task links to open nothing then.
class FakeNavigator final : public LinkNavigator {
 public:
  bool hasContext() const override { return context; }
  void showTaskEditSheet(std::optional<Task> task) override {
    opened.append(task ? task->id : QStringLiteral("<new>"));
  }
  bool context = true;
  QStringList opened;
};

class DeepLinkTest : public ::testing::Test {
 protected:
  // `dir_` is declared before `registry_`, so it is built first and its path exists when the
  // registry is constructed over it.
  DeepLinkTest() : registry_(RegistryConfig{dir_.path()}) {}
  test::TempDataDir dir_;
  Registry registry_;
  FakeNavigator nav_;
};

TEST_F(DeepLinkTest, RoutesEachFormOfLink) {
  const Task task = await(registry_.taskRepoProvider().create(QStringLiteral("Existing")));
  const Task gone = await(registry_.taskRepoProvider().create(QStringLiteral("Gone")));
  // The deleted task gives a real id that no longer resolves, checked beside an id that never
  // existed; both open nothing.
  await(registry_.taskRepoProvider().deleteTask(gone.id));

  struct Case {
    QString link;
    bool context;
    std::optional<int> tab;
    QStringList opened;
    QStringList log;
  };
  const QString no = {};
  // Expected tabs follow the table: history 2, timer 1, tasks 0. The settings tab and a bare open
  // leave no pending tab.
  const Case cases[] = {
      {"quillmere://open?tab=history", true, 2, {}, {}},
      {"quillmere://open?tab=timer", true, 1, {}, {}},
      {"quillmere://open?tab=tasks", true, 0, {}, {}},
      {"quillmere://open?tab=settings", true, std::nullopt, {}, {}},
      {"quillmere://open", true, std::nullopt, {}, {}},
      {"quillmere://edit-task?id=" + task.id, true, std::nullopt, {task.id}, {}},
      {"quillmere://edit-task?id=" + task.id, false, std::nullopt, {}, {}},
      {"quillmere://edit-task?id=", true, std::nullopt, {}, {}},
      {"quillmere://edit-task?id=no-such-task", true, std::nullopt, {}, {}},
      {"quillmere://edit-task?id=" + gone.id, true, std::nullopt, {}, {}},
      {"quillmere://new-task", true, std::nullopt, {"<new>"}, {}},
      {"quillmere://new-task", false, std::nullopt, {}, {}},
      // Any link carrying code= or access_token= is a sign-in callback, whatever its host.
      {"quillmere://edit-task?id=x&code=abc",
       true,
       std::nullopt,
       {},
       {"OAuth callback dropped: Supabase not configured."}},
      {"quillmere://login-callback#access_token=t&refresh_token=r",
       true,
       std::nullopt,
       {},
       {"OAuth callback dropped: Supabase not configured."}},
      // The callback's address too, for an error link that carries neither.
      {"quillmere://login-callback#error=access_denied&error_description=Denied",
       true,
       std::nullopt,
       {},
       {"OAuth callback dropped: Supabase not configured."}},
      {"quillmere://somewhere?x=1", true, std::nullopt, {}, {"Deep link ignored: quillmere://somewhere?x=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    // The provider, the navigator and its list outlive each iteration, so each case resets them;
    // otherwise one link's tab or sheet would show up in the next case's checks.
    registry_.pendingInitialTabProvider().set(std::nullopt);
    nav_.opened.clear();
    nav_.context = c.context;
    // A fresh capture per link, so `lines()` holds only what this link logged.
    test::LogCapture log;
    await(_handleAppLink(QUrl(c.link), registry_, &nav_));
    EXPECT_EQ(registry_.pendingInitialTabProvider().get(), c.tab);
    EXPECT_EQ(nav_.opened, c.opened);
    EXPECT_EQ(log.lines(), c.log);
  }
}

TEST_F(DeepLinkTest, InitialLinkIsRoutedThenLaterLinksFromTheStream) {
  CommandLineLinkSource links(QStringList{"quillmere://open?tab=history"});
  // The initial link is applied within the awaited call, so tab 2 is pending as soon as it
  // returns.
  await(_initDeepLinks(registry_, links, &nav_));
  EXPECT_EQ(registry_.pendingInitialTabProvider().get(), 2);
  links.deliver(QUrl(QStringLiteral("quillmere://new-task")));
  // A delivered link is handled later, not inside `deliver`, hence polling until the sheet
  // appears.
  ASSERT_TRUE(test::waitUntil([&] { return nav_.opened == QStringList{"<new>"}; }));
}

TEST(CommandLineLinks, TheFirstQuillmereArgumentIsTheInitialLink) {
  CommandLineLinkSource none(QStringList{"--data-dir", "/tmp/x"});
  EXPECT_FALSE(none.initialLink().has_value());
  // The non-matching first argument is skipped and only the first quillmere link counts; the later
  // new-task link is not the initial one.
  CommandLineLinkSource some(QStringList{"https://example.com", "quillmere://open?tab=timer", "quillmere://new-task"});
  EXPECT_EQ(some.initialLink(), QUrl(QStringLiteral("quillmere://open?tab=timer")));
}

// Keeps the last locale it was given and counts `init` calls, so a test can check whether
// notifications were started and how often.
class FakeNotificationSetup final : public NotificationSetup {
 public:
  void setLocale(const QString& l) override { locale = l; }
  QCoro::Task<> init() override {
    ++inits;
    co_return;
  }
  QString locale;
  int inits = 0;
};

TEST(Startup, RunsSettingsMigrationsCloudNotificationsAndLinksInOrder) {
  test::TempDataDir dir;
  Registry registry(RegistryConfig{dir.path()});
  SupabaseService cloud(CloudConfig{});
  FakeNotificationSetup notifications;
  CommandLineLinkSource links(QStringList{"quillmere://open?tab=timer"});
  test::LogCapture log;

  // An empty `CloudConfig` makes start-up skip the cloud and log why, while the rest still runs.
  await(runStartup(registry, cloud, notifications, links, nullptr));

  EXPECT_EQ(notifications.locale, QStringLiteral("zh"));
  EXPECT_EQ(notifications.inits, 1);
  EXPECT_FALSE(cloud.initialized());
  EXPECT_TRUE(log.contains(QStringLiteral("Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.")));
  EXPECT_TRUE(log.contains(QStringLiteral("[migration v1] parent-only repeat: cleared=0, orphans-fixed=0")));
  EXPECT_TRUE(log.contains(QStringLiteral("[migration v2] template/instance split: legacy templates retired")));
  // The migration flags are read back from the store, proving they were saved and not only logged.
  const AppSettings stored = await(registry.settingsRepoProvider().load());
  EXPECT_TRUE(stored.migrationV1Done);
  EXPECT_TRUE(stored.migrationV2Done);
  EXPECT_EQ(registry.pendingInitialTabProvider().get(), 1);
}

TEST(Startup, ADamagedStoreEndsStartUpWithTheError) {
  test::TempDataDir dir;
  {
    QFile f(dir.file(QStringLiteral("quillmere_db.sqlite")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'z' replace the database file, so opening the store fails.
    f.write(QByteArray(4096, 'z'));
  }
  Registry registry(RegistryConfig{dir.path()});
  SupabaseService cloud(CloudConfig{});
  FakeNotificationSetup notifications;
  CommandLineLinkSource links({});
  // Zero `init` calls shows the store error ends start-up before notifications are set up.
  EXPECT_THROW(await(runStartup(registry, cloud, notifications, links, nullptr)), StoreError);
  EXPECT_EQ(notifications.inits, 0);
}

}  // namespace
}  // namespace qm
