/*
 * Runs the application's start-up on a fresh Registry with no window and checks what it does on
 * its own. It completes a phase that ran out while the app was closed, and turns the launching
 * link into a pending tab. StartupTest keeps a temporary data directory, a fake clock, a cloud
 * service with default settings and null notifications, all of which outlive each registry, so a
 * second registry reads what the first one saved. The later tests use the shell fixture to show
 * that a second launch forwards its link or a bare wake-up to the running window. They also show
 * that the window follows the language and theme settings, Qt's own button texts included.
 */
#include "core/startup.h"
#include "features/timer/timer_entries.h"
#include "app/main_shell.h"
#include "app/pager.h"
#include "app/quillmere_app.h"
#include "core/deep_links.h"
#include "core/registry.h"
#include "core/services/desktop/single_instance.h"
#include "core/services/null_services.h"
#include "data/repositories/pomodoro_repository.h"
#include "features/timer/timer_engine.h"
#include "shell_fixture.h"
#include "support/await.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QTemporaryDir>

namespace qm {
namespace {

using test::await;
using test::drainEvents;

class StartupTest : public ::testing::Test {
 protected:
  // Every registry made here shares the same directory and clock, and has the timer's entries
  // installed.
  std::unique_ptr<Registry> makeRegistry() {
    RegistryConfig config;
    config.dataDir = dir.path();
    config.clock = &clock;
    auto registry = std::make_unique<Registry>(config);
    installTimerEntries(*registry);
    return registry;
  }
  // Start-up as the application runs it, without any window.
  void startUp(Registry& registry, LinkSource& links, LinkNavigator* navigator = nullptr) {
    await(runStartup(registry, cloud, notifications, links, navigator));
  }

  // Fixed local start time; advanceSecs moves it forward.
  FakeClock clock{QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::LocalTime)};
  test::TempDataDir dir;
  SupabaseService cloud{CloudConfig{}};
  NullNotificationSetup notifications;
};

TEST_F(StartupTest, APhaseThatRanOutWhileClosedCompletesAtStartWithNoWindow) {
  QString session;
  {
    auto registry = makeRegistry();
    CommandLineLinkSource links({});
    startUp(*registry, links);
    TimerEngine& engine = registry->timerProvider();
    await(engine.restored());
    await(engine.start());
    session = *engine.state().activeSessionId;
    test::waitUntil([&] { return !engine.isSaving(); });
  }
  drainEvents();
  // 26 × 60 = 1560 seconds pass on the fake clock with no registry alive.
  clock.advanceSecs(26 * 60);

  auto registry = makeRegistry();
  CommandLineLinkSource links({});
  startUp(*registry, links);
  // Nothing but start-up touches the timer here: the phase is completed all the same.
  auto sessionStatus = [&] {
    const auto row = await(registry->pomodoroRepoProvider().getById(session));
    return row ? row->status : QString();
  };
  QM_WAIT_EQ(sessionStatus(), QString("completed"));
  TimerEngine& engine = registry->timerProvider();
  QM_WAIT_TRUE(!engine.isSaving());
  // Completing the phase leaves the engine idle in rest, with the session waiting for attribution.
  EXPECT_EQ(engine.state().status, TimerStatus::idle);
  EXPECT_EQ(engine.state().phase, TimerPhase::rest);
  EXPECT_EQ(engine.state().pendingAttributionSessionId, session);
}

TEST_F(StartupTest, ALaunchingLinkIsReadLenientlyOrLoggedAsIgnored) {
  test::LogCapture log;
  CommandLineLinkSource spaced(QStringList{"quillmere://open?tab=history&from=a b"});
  // The space in the query must not make the link unreadable; the link is kept and its host read
  // as "open".
  ASSERT_TRUE(spaced.initialLink().has_value()) << "a space in the query must not lose the link";
  EXPECT_EQ(spaced.initialLink()->host(), "open");

  auto registry = makeRegistry();
  startUp(*registry, spaced);
  // tab=history becomes pending tab 2.
  EXPECT_EQ(registry->pendingInitialTabProvider().get(), 2);

  CommandLineLinkSource broken(QStringList{"quillmere://bad host[/x"});
  // An unreadable link gives no initial link and logs one line naming it.
  EXPECT_FALSE(broken.initialLink().has_value());
  EXPECT_TRUE(log.contains("Deep link ignored: quillmere://bad host[/x")) << log.lines().join('\n').toStdString();
}

class LaterLaunchTest : public test::ShellFixture {};

TEST_F(LaterLaunchTest, ALinkFromASecondLaunchReachesTheRunningWindow) {
  QTemporaryDir runtime;
  const QString channel = runtime.filePath("instance");
  // Binding the channel inside a temporary directory makes this test the primary instance.
  auto server = InstanceServer::tryBecomePrimary(channel);
  ASSERT_TRUE(server) << "no primary";
  ASSERT_TRUE(server->listening());
  CommandLineLinkSource links({});
  server->feed(links);

  QuillmereApp app(*registry, ShellServices{&tray, &notifications}, theme.get());
  app.showWindow();
  await(_initDeepLinks(*registry, links, nullptr));
  // Listening is set up before server->open(). The shell is then hidden so the test can see the
  // link bring it back.
  app.listenToLaterLaunches(*server);
  server->open();
  app.shell()->hide();

  // A second launch's link reaches the running app, shows the hidden window and switches to the
  // history tab, index 2.
  const ForwardResult result =
      await(forwardToPrimary(channel, InstanceMessage{InstanceMessageKind::Link, "quillmere://open?tab=history"}));
  EXPECT_EQ(result, ForwardResult::Delivered);
  QM_WAIT_TRUE(app.shell()->isVisible());
  QM_WAIT_EQ(app.shell()->pager()->currentIndex(), 2);

  // A plain second start only brings the window back.
  app.shell()->hide();
  // An empty message still counts as delivered and only shows the window.
  EXPECT_EQ(await(forwardToPrimary(channel, InstanceMessage{})), ForwardResult::Delivered);
  QM_WAIT_TRUE(app.shell()->isVisible());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

class RootTest : public test::ShellFixture {};

TEST_F(RootTest, TheRootFollowsTheLanguageAndThemeSettingsQtsOwnTextsIncluded) {
  QuillmereApp app(*registry, ShellServices{&tray, &notifications}, theme.get());
  app.showWindow();
  // 360 wide; as high as 700 when the screen has room (the test screen is smaller: it fits).
  EXPECT_EQ(app.shell()->width(), 360);
  EXPECT_LE(app.shell()->height(), 700);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(app.shell()->frameGeometry()));
  EXPECT_EQ(app.shell()->minimumSize(), QSize(300, 500));
  // Builds a throwaway QDialogButtonBox to read the translation Qt applies to its Cancel button.
  auto cancelText = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
  };
  // The stored default language is Chinese: Qt's standard buttons speak it too.
  EXPECT_TRUE(app.hasToolkitTranslations());
  EXPECT_EQ(cancelText(), "取消");
  EXPECT_EQ(QLocale().name(), "zh_CN");

  // Switching to English with a dark theme retranslates Qt's buttons, sets the default QLocale to
  // en_US and turns the theme dark.
  patchSettings([](AppSettings a) {
    a.locale = "en";
    a.themeMode = ThemeMode::dark;
    return a;
  });
  EXPECT_EQ(cancelText(), "Cancel");
  EXPECT_EQ(QLocale().name(), "en_US");
  EXPECT_EQ(theme->brightness(), Brightness::Dark);
}

}  // namespace
}  // namespace qm
