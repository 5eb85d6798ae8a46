/*
 * Tests the reminder and notification service against a fake toast sink and a fake clock. Each
 * test calls build() to make a fresh center, initialise it, and collect the task ids it reports as
 * reminded. The tests cover which reminders get scheduled, long delays armed in one-day steps,
 * firing and marking, re-reading a task when its timer fires, rechecking after a suspend, catch-up
 * reminders with locale and subtask text, in-app snack bars, toast clicks, and a real store across
 * two starts. A final test checks that toasts and reminders asked for during a slow init wait for
 * it instead of being dropped.
 */
#include "core/services/notification_center.h"

#include "base/clock.h"
#include "core/registry.h"
#include "core/services/reminder_wiring.h"
#include "data/local/app_database.h"
#include "data/repositories/reminders.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "support/await.h"
#include "support/desktop_fakes.h"
#include "support/env.h"

#include <QHash>
#include <QTimer>

#include <algorithm>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

// sink_ points at the sink owned by center_, so it is valid only until the next build(). marked_
// is never cleared by build(), so it collects ids across both builds of a test.
class NotificationCenterTest : public ::testing::Test {
 protected:
  // The locale is set before init, and the reminded sink is installed after init completes.
  void build(NotificationCenterOptions options = {}, bool available = true) {
    auto sink = std::make_unique<test::FakeToastSink>();
    sink->available = available;
    sink_ = sink.get();
    center_ = std::make_unique<NotificationCenter>(std::move(sink), QStringLiteral("/opt/q/assets/images/icon.png"),
                                                   clock_, options);
    center_->setLocale(QStringLiteral("en"));
    await(center_->init());
    center_->setRemindedSink([this](QList<QString> ids) -> QCoro::Task<> {
      marked_ += ids;
      co_return;
    });
  }
  // The due time is measured from the fake clock, so the timers only fire once the test advances
  // it.
  void schedule(const QString& id, qint64 msAhead, const QString& title = QStringLiteral("Report"),
                const QStringList& tags = {QStringLiteral("work")}, bool isSubtask = false) {
    center_->scheduleReminder(id, title, tags, isSubtask, clock_.now().addMSecs(msAhead));
  }
  // Gives the bodies in the order the sink received them.
  QStringList bodies() const {
    QStringList out;
    for (const auto& t : sink_->shown) out << t.body;
    return out;
  }

  FakeClock clock_;
  test::FakeToastSink* sink_ = nullptr;
  std::unique_ptr<NotificationCenter> center_;
  QList<QString> marked_;
};

TEST_F(NotificationCenterTest, InitPassesTheApplicationIdentity) {
  build();
  EXPECT_TRUE(center_->initialised());
  EXPECT_EQ(sink_->identity.appName, "Quillmere");
  EXPECT_EQ(sink_->identity.appId, "com.verrick.quillmere");
  EXPECT_EQ(sink_->identity.iconPath, "/opt/q/assets/images/icon.png");
  EXPECT_FALSE(sink_->identity.appGuid.isEmpty());
}

// Two toasts raised at the same fake instant must get distinct, nonzero ids, or the second would
// replace the first on screen.
TEST_F(NotificationCenterTest, ToastsInTheSameSecondKeepTheirOwnIds) {
  build();
  await(center_->notify(QStringLiteral("Tomato's ripe! 🍅"), QStringLiteral("Time for a break")));
  await(center_->notify(QStringLiteral("Break's over"), QStringLiteral("Start your next pomodoro!")));
  ASSERT_EQ(sink_->shown.size(), 2);
  EXPECT_NE(sink_->shown[0].id, 0u);
  EXPECT_NE(sink_->shown[0].id, sink_->shown[1].id);
  EXPECT_EQ(sink_->shown[1].title, "Break's over");
}

// With no notification service, notify returns without error and shows nothing. A sink that fails,
// however, passes its error on to the caller.
TEST_F(NotificationCenterTest, WithoutANotificationServiceNotifyShowsNothingAndPlatformErrorsReachTheCaller) {
  build({}, /*available=*/false);
  EXPECT_FALSE(center_->initialised());
  await(center_->notify(QStringLiteral("t"), QStringLiteral("b")));
  EXPECT_TRUE(sink_->shown.isEmpty());

  build();
  sink_->fail = true;
  EXPECT_THROW(await(center_->notify(QStringLiteral("t"), QStringLiteral("b"))), std::runtime_error);
}

// A reminder already past (-5 s) or only 500 ms ahead is dropped. A second schedule for "edited"
// replaces the first, and cancelling removes "cancelled", so one reminder is left.
TEST_F(NotificationCenterTest, SchedulesOnlyRemindersAtLeastASecondAheadAndOnePerTask) {
  build();
  schedule(QStringLiteral("past"), -5000);
  schedule(QStringLiteral("soon"), 500);
  schedule(QStringLiteral("edited"), 60'000);
  schedule(QStringLiteral("edited"), 120'000);
  schedule(QStringLiteral("cancelled"), 60'000);
  center_->cancelReminder(QStringLiteral("cancelled"));
  EXPECT_EQ(center_->pendingReminders(), QStringList{QStringLiteral("edited")});
}

TEST_F(NotificationCenterTest, AFarReminderIsArmedADayAtATimeAndFiresOnlyAtItsInstant) {
  // A QTimer counts milliseconds in an int: 30 days would overflow it.
  build();
  QList<qint64> armed;
  QObject::connect(center_.get(), &NotificationCenter::reminderArmed, [&](const QString&, qint64 ms) { armed << ms; });
  // 30 days is 2,592,000,000 ms, above the int maximum of 2,147,483,647, so only one day
  // (86,400,000 ms) is armed.
  schedule(QStringLiteral("far"), 30LL * 24 * 3600 * 1000);
  EXPECT_EQ(armed, QList<qint64>{24LL * 3600 * 1000});

  // With short arming steps: the timer runs out before the instant and is armed again, showing nothing.
  build(NotificationCenterOptions{20});
  int rearmed = 0;
  QObject::connect(center_.get(), &NotificationCenter::reminderArmed, [&] { ++rearmed; });
  schedule(QStringLiteral("far"), 30LL * 24 * 3600 * 1000);
  // The fake clock has not moved, so each timeout finds the instant not yet reached and arms
  // again.
  ASSERT_TRUE(waitUntil([&] { return rearmed >= 3; }));
  EXPECT_TRUE(sink_->shown.isEmpty());
  EXPECT_TRUE(marked_.isEmpty());

  // Moving the clock past the whole 30 days lets the next timeout find the reminder due.
  clock_.advanceSecs(30LL * 24 * 3600);
  ASSERT_TRUE(waitUntil([&] { return !marked_.isEmpty(); }));
  EXPECT_EQ(marked_, QList<QString>{QStringLiteral("far")});
  EXPECT_TRUE(center_->pendingReminders().isEmpty());
}

TEST_F(NotificationCenterTest, AReminderTwoSecondsAheadFiresOnceAndMarksTheTaskReminded) {
  build(NotificationCenterOptions{20});
  // 2000 ms is past the one-second minimum. The body is built as "#tag title".
  schedule(QStringLiteral("t1"), 2000);
  clock_.advanceMs(2000);
  ASSERT_TRUE(waitUntil([&] { return !marked_.isEmpty(); }));
  ASSERT_EQ(sink_->shown.size(), 1);
  EXPECT_EQ(sink_->shown[0].title, "⏰ Todo reminder");
  EXPECT_EQ(sink_->shown[0].body, "#work Report");
  EXPECT_EQ(marked_, QList<QString>{QStringLiteral("t1")});
  EXPECT_TRUE(center_->pendingReminders().isEmpty());
}

// A reminder reads its task again when its timer runs out: another process may have renamed,
// completed or deleted it since it was armed (the window's timer still holds the old title).
TEST_F(NotificationCenterTest, AReminderShowsItsTaskAsItIsNowAndNothingForAFinishedOne) {
  build(NotificationCenterOptions{20});
  test::TempDataDir dir;
  // Uses its own store and a scheduler that does nothing, so the only timers are those set up
  // below. The lookup lets the center read each task again when its timer fires.
  AppDatabase db(dir.file(QString::fromLatin1(AppDatabase::fileName)), clock_);
  AuthService auth;
  NullReminderScheduler elsewhere;
  TaskRepository repo(db, auth, elsewhere);
  center_->setReminderLookup(currentReminderIn(repo));
  NewTaskOptions o;
  o.reminderAt = clock_.now().addMSecs(2000);
  QHash<QString, QString> ids;
  for (const char* title : {"renamed", "completed", "deleted", "untouched"}) {
    const Task t = await(repo.create(QStringLiteral("%1 #work").arg(QLatin1String(title)), o));
    ids.insert(QLatin1String(title), t.id);
    // Each reminder is armed with its original title, before the changes below.
    schedule(t.id, 2000, t.title);
  }
  TaskPatch rename;
  rename.title = QStringLiteral("renamed later");
  await(repo.update(ids["renamed"], rename));
  await(repo.complete(ids["completed"]));
  await(repo.deleteTask(ids["deleted"]));

  clock_.advanceMs(2000);
  // Only the renamed and untouched tasks fire; the completed and deleted ones are dropped and
  // never marked. Draining events afterwards catches any late toast.
  ASSERT_TRUE(waitUntil([&] { return marked_.size() == 2 && center_->pendingReminders().isEmpty(); }));
  test::drainEvents();
  QStringList shown = bodies();
  // Sorted because all four fall due at the same instant and the firing order is not fixed.
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"#work renamed later", "#work untouched"}));
  QList<QString> marked = marked_;
  std::sort(marked.begin(), marked.end());
  QList<QString> expected{ids["renamed"], ids["untouched"]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(marked, expected);
}

TEST_F(NotificationCenterTest, ARecheckAfterASuspendFiresWhatFellDueAndKeepsTheRest) {
  build();
  schedule(QStringLiteral("due"), 60'000);
  schedule(QStringLiteral("later"), 3 * 3600'000);
  // Advancing the clock does not run the timers, so nothing fires until the recheck. The recheck
  // fires "due" (1 minute) and keeps "later" (3 hours).
  clock_.advanceSecs(2 * 3600);  // asleep for two hours: the timers did not count them
  center_->recheckReminders();
  ASSERT_TRUE(waitUntil([&] { return !marked_.isEmpty(); }));
  EXPECT_EQ(marked_, QList<QString>{QStringLiteral("due")});
  EXPECT_EQ(center_->pendingReminders(), QStringList{QStringLiteral("later")});
}

TEST_F(NotificationCenterTest, ReminderTextFollowsTheLanguageAndTheSubtaskRule) {
  build();
  center_->setLocale(QStringLiteral("zh"));
  center_->setMissedReminderSource([]() -> QCoro::Task<QList<ReminderItem>> {
    co_return QList<ReminderItem>{
        {QStringLiteral("a"), QStringLiteral("Report"), {QStringLiteral("work"), QStringLiteral("q3")}, false},
        {QStringLiteral("b"), QStringLiteral("Draft"), {QStringLiteral("work")}, true},
        {QStringLiteral("c"), QStringLiteral("Call"), {}, false},
    };
  });
  await(center_->fireCatchUpReminders());
  // Tags keep their order, and a subtask ("b") shows its title without tags. A task with no tags
  // also shows only its title.
  EXPECT_EQ(bodies(), (QStringList{"#work #q3 Report", "Draft", "Call"}));
  EXPECT_EQ(sink_->shown[0].title, "⏰ 土豆提醒");
  // Every catch-up reminder stays on screen: no two share an id.
  EXPECT_NE(sink_->shown[0].id, sink_->shown[1].id);
  EXPECT_NE(sink_->shown[1].id, sink_->shown[2].id);
  EXPECT_EQ(marked_, (QList<QString>{"a", "b", "c"}));
}

// Whether the sink is missing or refuses the toast, the task stays unmarked so it can be reminded
// again later.
TEST_F(NotificationCenterTest, AReminderThatCouldNotBeShownIsNotMarked) {
  test::LogCapture log;
  build({}, /*available=*/false);
  center_->setMissedReminderSource([]() -> QCoro::Task<QList<ReminderItem>> {
    co_return QList<ReminderItem>{{QStringLiteral("a"), QStringLiteral("Report"), {}, false}};
  });
  await(center_->fireCatchUpReminders());
  EXPECT_TRUE(marked_.isEmpty());

  build();
  sink_->fail = true;
  center_->setMissedReminderSource([]() -> QCoro::Task<QList<ReminderItem>> {
    co_return QList<ReminderItem>{{QStringLiteral("a"), QStringLiteral("Report"), {}, false}};
  });
  await(center_->fireCatchUpReminders());
  EXPECT_TRUE(marked_.isEmpty());
  EXPECT_TRUE(log.contains(QStringLiteral("Reminder not shown: toast refused")));
}

// With no source nothing happens. A source that throws is handled inside fireCatchUpReminders, so
// the await does not throw.
TEST_F(NotificationCenterTest, CatchUpWithoutOrWithAFailingSourceDoesNothing) {
  build();
  await(center_->fireCatchUpReminders());
  center_->setMissedReminderSource([]() -> QCoro::Task<QList<ReminderItem>> {
    throw std::runtime_error("store closed");
    co_return QList<ReminderItem>{};
  });
  await(center_->fireCatchUpReminders());
  EXPECT_TRUE(sink_->shown.isEmpty());
  EXPECT_TRUE(marked_.isEmpty());
}

TEST_F(NotificationCenterTest, ForegroundRemindersAreSnackBarsOnlyWhileTheWindowIsOnScreen) {
  // In foreground mode with the host reporting the window visible, reminders go to the host as
  // snack bars, one after the other, and no toast is raised.
  build(NotificationCenterOptions{20, std::chrono::milliseconds(30)});
  bool visible = true;
  QStringList snacks;
  center_->setDeadlineNotifyMode(QStringLiteral("foreground"));
  center_->setInAppReminderHost(
      {[&] { return visible; },
       [&](const QString& heading, const ReminderItem& r) { snacks << heading + QStringLiteral("  ·  ") + r.title; }});
  QList<ReminderItem> missed{{QStringLiteral("a"), QStringLiteral("One"), {}, false},
                             {QStringLiteral("b"), QStringLiteral("Two"), {}, false}};
  center_->setMissedReminderSource([&]() -> QCoro::Task<QList<ReminderItem>> { co_return missed; });

  // Shown one after the other (a new snack bar would replace the one on screen), no toast.
  await(center_->fireCatchUpReminders());
  // The host receives the heading and the item; the lambda joins them with a separator.
  EXPECT_EQ(snacks, (QStringList{"⏰ Todo reminder  ·  One", "⏰ Todo reminder  ·  Two"}));
  EXPECT_TRUE(sink_->shown.isEmpty());
  EXPECT_EQ(marked_, (QList<QString>{"a", "b"}));

  // Hidden to the tray: nobody would see a snack bar, so a system notification is raised.
  visible = false;
  marked_.clear();
  schedule(QStringLiteral("c"), 2000, QStringLiteral("Three"), {});
  clock_.advanceMs(2000);
  ASSERT_TRUE(waitUntil([&] { return !marked_.isEmpty(); }));
  EXPECT_EQ(snacks.size(), 2);
  ASSERT_EQ(sink_->shown.size(), 1);
  EXPECT_EQ(sink_->shown[0].body, "Three");
}

TEST_F(NotificationCenterTest, AClickOnAToastRaisesTheWindow) {
  build();
  int raised = 0;
  center_->setActivationHandler([&] { ++raised; });
  ASSERT_TRUE(sink_->onActivated);
  // The handler is handed to the sink, so a click arriving from the sink calls it.
  sink_->onActivated();
  EXPECT_EQ(raised, 1);
}

// Each start builds a fresh registry and center over the same folder, wired to the repository. The
// first start shows the reminder due an hour ago and marks it through markRemindedIn, so the
// second start finds nothing to show. The system clock is used because the reminder time comes
// from the real current time.
TEST(ReminderCatchUp, AMissedReminderIsShownOnceAcrossTwoStarts) {
  test::TempDataDir dir;
  QList<ToastRequest> shown;
  auto start = [&] {
    Registry registry(RegistryConfig{dir.path()});
    auto sink = std::make_unique<test::FakeToastSink>();
    auto* s = sink.get();
    NotificationCenter center(std::move(sink), {}, SystemClock::instance());
    center.setLocale(QStringLiteral("en"));
    await(center.init());
    auto& repo = registry.taskRepoProvider();
    center.setMissedReminderSource(missedRemindersFrom(repo));
    center.setRemindedSink(markRemindedIn(repo));
    await(center.fireCatchUpReminders());
    shown += s->shown;
  };
  {
    Registry registry(RegistryConfig{dir.path()});
    NewTaskOptions options;
    options.reminderAt = QDateTime::currentDateTime().addSecs(-3600);
    await(registry.taskRepoProvider().create(QStringLiteral("Report #work"), options));
  }
  start();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].body, "#work Report");
  start();
  EXPECT_EQ(shown.size(), 1);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Start-up asks the notification server before the window and hears back after it: a toast or a
// reminder due in between waits for the answer instead of being dropped.
TEST(NotificationCenterInit, ToastsWaitForAnInitStillRunning) {
  class SlowSink final : public ToastSink {
   public:
    // Completes only after a zero-length timer fires, which needs the event loop to run.
    QCoro::Task<bool> init(ToastIdentity) override {
      // Answers only once the event loop runs.
      QTimer answer;
      answer.setSingleShot(true);
      answer.start(0);
      co_await qCoro(answer).waitForTimeout();
      co_return true;
    }
    QCoro::Task<> show(ToastRequest toast) override {
      shown << toast.title;
      co_return;
    }
    void setActivationHandler(std::function<void()>) override {}
    QStringList shown;
  };
  auto owned = std::make_unique<SlowSink>();
  SlowSink* sink = owned.get();
  FakeClock clock;
  NotificationCenter center(std::move(owned), QStringLiteral("/icon.png"), clock);
  // notify is started while init is still waiting, so nothing can be shown yet.
  auto initialising = center.init();
  auto toast = center.notify(QStringLiteral("Tomato's ripe! 🍅"), QStringLiteral("Time for a break"));
  EXPECT_TRUE(sink->shown.isEmpty());
  // Once init completes, the waiting toast is shown.
  test::await(std::move(initialising));
  test::await(std::move(toast));
  EXPECT_EQ(sink->shown, QStringList{"Tomato's ripe! 🍅"});
}

}  // namespace
}  // namespace qm
