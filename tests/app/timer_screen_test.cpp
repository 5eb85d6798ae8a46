/*
 * Checks the timer screen and the pure helpers behind it. Table tests map timer status and phase
 * to the controls, the tomato counters and whether an abandon dialog still applies. The fixture
 * tests move the shell's pager to the timer page and drive the engine with a fake clock and
 * explicit ticks. They then read labels, counters, the today pill, the ring value and repaint
 * counters off the widgets. The last test rebuilds the registry under several time zones to check
 * that the daily count resets at local midnight.
 */
#include "features/timer/screen/timer_screen.h"
#include "features/timer/timer_entries.h"
#include "app/main_shell.h"
#include "app/pager.h"
#include "data/repositories/pomodoro_repository.h"
#include "features/timer/screen/abandon_dialog.h"
#include "features/timer/screen/clock_text.h"
#include "features/timer/screen/timer_controls.h"
#include "features/timer/screen/timer_parts.h"
#include "features/timer/screen/timer_ring.h"
#include "features/timer/timer_engine.h"
#include "shell_fixture.h"
#include "support/await.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qm {
namespace {

using test::await;
using test::drainEvents;
using test::waitUntil;

// Each row gives the main button, whether cancel shows and whether the main button is wide. Only
// idle work has no cancel and a wide button; an idle break still offers cancel.
TEST(TimerControlsTable, ControlsFollowStatusAndPhase) {
  using Main = TimerControlsModel::Main;
  struct Case {
    TimerStatus status;
    TimerPhase phase;
    Main main;
    bool cancel;
    bool wide;
  };
  const Case cases[] = {
      {TimerStatus::idle, TimerPhase::work, Main::Start, false, true},
      {TimerStatus::idle, TimerPhase::rest, Main::Start, true, false},
      {TimerStatus::idle, TimerPhase::longRest, Main::Start, true, false},
      {TimerStatus::running, TimerPhase::work, Main::Pause, true, false},
      {TimerStatus::running, TimerPhase::longRest, Main::Pause, true, false},
      {TimerStatus::paused, TimerPhase::work, Main::Resume, true, false},
      {TimerStatus::paused, TimerPhase::rest, Main::Resume, true, false},
  };
  for (const auto& c : cases) {
    // The trace names the row by status and phase, since the table has no names of its own.
    SCOPED_TRACE(timerStatusName(c.status).toStdString() + " " + timerPhaseName(c.phase).toStdString());
    const TimerControlsModel m = timerControlsFor(c.status, c.phase);
    EXPECT_EQ(m.main, c.main);
    EXPECT_EQ(m.showCancel, c.cancel);
    EXPECT_EQ(m.wide, c.wide);
  }
}

// The arguments after the state are the stored today and total counts. A running work phase adds
// its own tomato, so 0 and 0 give #1 and #1, while idle passes 2 and 7 through unchanged.
TEST(TomatoNumbers, CountTheRunningTomatoAndHideWhenThereIsNothing) {
  TimerState idle;
  EXPECT_FALSE(tomatoNumbers(idle, 0, 0).has_value());
  TimerState running = idle;
  running.status = TimerStatus::running;
  ASSERT_TRUE(tomatoNumbers(running, 0, 0).has_value());
  EXPECT_EQ(tomatoNumbers(running, 0, 0)->today, 1);
  EXPECT_EQ(tomatoNumbers(running, 0, 0)->total, 1);
  EXPECT_EQ(tomatoNumbers(idle, 2, 7)->today, 2);
  EXPECT_EQ(tomatoNumbers(idle, 0, 7)->total, 7);
  TimerState rest = idle;
  rest.phase = TimerPhase::rest;
  EXPECT_FALSE(tomatoNumbers(rest, 3, 9).has_value()) << "counters belong to the work phase";
}

// The target is taken from the state when the dialog opens. It stays valid through a pause, but
// not once the phase is a break or another work session id is active.
TEST(AbandonTarget, StillAppliesOnlyToThePhaseItWasOpenedFor) {
  TimerState work;
  work.status = TimerStatus::running;
  work.activeSessionId = "w1";
  const AbandonTarget target = abandonTargetOf(work);
  EXPECT_TRUE(abandonStillApplies(target, work));
  TimerState paused = work;
  paused.status = TimerStatus::paused;
  EXPECT_TRUE(abandonStillApplies(target, paused)) << "pausing is still the same phase";

  TimerState nextRest;
  nextRest.phase = TimerPhase::rest;
  EXPECT_FALSE(abandonStillApplies(target, nextRest)) << "the work phase ended";
  TimerState nextWork = work;
  nextWork.activeSessionId = "w2";
  EXPECT_FALSE(abandonStillApplies(target, nextWork)) << "another work phase runs now";
}

// Tests read widgets through these helpers so the shell is shown on first use and the timer page
// is active before any lookup.
class TimerScreenTest : public test::ShellFixture {
 protected:
  TimerScreen& screen() {
    if (!shell) showShell();
    // Position 1 of the pager is the timer page; draining events lets the switch and layout finish
    // before widgets are read.
    shell->pager()->setPosition(1);
    drainEvents();
    return *shell->timerScreen();
  }
  QPushButton* mainButton() { return screen().controls()->mainButton(); }
  QPushButton* cancelButton() { return screen().controls()->cancelButton(); }
  // Other tests expect Chinese texts without patching, so English is opted into per test.
  void useEnglish() {
    patchSettings([](AppSettings a) {
      a.locale = "en";
      return a;
    });
  }
  // A completed work session recorded today, as the history would hold it.
  void harvestTomato() {
    // Records a finished work session straight through the repository, without the engine, so
    // counters and the pill change while the timer itself does not.
    auto& repo = registry->pomodoroRepoProvider();
    const QString id = await(repo.startSession(25, std::nullopt, "work"));
    await(repo.completeSession(id));
    drainEvents();
  }
};

TEST_F(TimerScreenTest, ControlsCountersAndPillThroughAWorkPhase) {
  useEnglish();
  TimerScreen& s = screen();
  EXPECT_EQ(s.header()->label(), "Growing");
  EXPECT_EQ(s.clock()->text(), "25:00");
  EXPECT_EQ(mainButton()->text(), "Start");
  EXPECT_FALSE(cancelButton()->isVisible());
  EXPECT_FALSE(s.counters()->isVisible()) << "no tomato ever: no counters";
  EXPECT_FALSE(s.todayPill()->isVisible());
  // An idle phase shows a full ring; starting drops it to 0 and it then grows with elapsed time.
  EXPECT_DOUBLE_EQ(s.ring()->value(), 1.0);

  mainButton()->click();
  QM_WAIT_EQ(engine().state().status, TimerStatus::running);
  EXPECT_EQ(mainButton()->text(), "Pause");
  EXPECT_EQ(cancelButton()->text(), "Cancel pomodoro");
  EXPECT_TRUE(cancelButton()->isVisible());
  QM_WAIT_TRUE(s.counters()->isVisible());
  // The running tomato already counts as #1 although none has been completed yet.
  EXPECT_EQ(s.counters()->text(), "#1 today · #1 in basket");
  EXPECT_DOUBLE_EQ(s.ring()->value(), 0.0);

  clock.advanceSecs(60);
  engine().tick();
  EXPECT_EQ(s.clock()->text(), "24:00");
  // One minute of a 25-minute phase is 60 / 1500 = 0.04 of the ring.
  EXPECT_NEAR(s.ring()->value(), 60.0 / 1500.0, 1e-9);

  mainButton()->click();
  QM_WAIT_EQ(engine().state().status, TimerStatus::paused);
  EXPECT_EQ(mainButton()->text(), "Resume");
  EXPECT_EQ(s.clock()->text(), "24:00") << "pausing keeps the time";
  mainButton()->click();
  QM_WAIT_EQ(engine().state().status, TimerStatus::running);

  closeSheetsAtOnce();
  finishRunningPhase();
  EXPECT_EQ(s.header()->label(), "Resting");
  EXPECT_EQ(mainButton()->text(), "Start");
  EXPECT_EQ(cancelButton()->text(), "Cancel rest");
  EXPECT_TRUE(cancelButton()->isVisible());
  EXPECT_FALSE(s.counters()->isVisible()) << "no counters in a break";
  EXPECT_DOUBLE_EQ(s.ring()->value(), 1.0);
  // The finished work phase is now counted in the pill, while the counters hide during the break.
  QM_WAIT_TRUE(s.todayPill()->isVisible());
  EXPECT_EQ(s.todayPill()->text(), "1 pomodoro completed today");
}

// With no locale patched, the texts come out in Chinese.
TEST_F(TimerScreenTest, TextsFollowTheLanguage) {
  TimerScreen& s = screen();
  EXPECT_EQ(s.header()->label(), "番茄生长");
  EXPECT_EQ(mainButton()->text(), "开始");
  harvestTomato();
  // Both the pill and the counters pick up the repository change without any timer action.
  QM_WAIT_EQ(s.todayPill()->text(), QString("今日已完成 1 个番茄"));
  QM_WAIT_EQ(s.counters()->text(), QString("今日第 1 个 · 仓库第 1 个"));
  // Switching the locale retranslates the live widgets, including the accessible name, without
  // rebuilding the screen.
  useEnglish();
  EXPECT_EQ(mainButton()->text(), "Start");
  EXPECT_EQ(mainButton()->accessibleName(), "Start");
  EXPECT_EQ(s.todayPill()->text(), "1 pomodoro completed today");
}

TEST_F(TimerScreenTest, ConfirmingAnAbandonDialogLeftOpenPastItsPhaseCancelsNothing) {
  useEnglish();
  patchSettings([](AppSettings a) {
    a.workDuration = 1;
    return a;
  });
  screen();
  closeSheetsAtOnce();
  mainButton()->click();
  QM_WAIT_EQ(engine().state().status, TimerStatus::running);

  cancelButton()->click();
  QM_WAIT_TRUE(openDialog("confirmDialog") != nullptr);
  QWidget* dialog = openDialog("confirmDialog");
  EXPECT_EQ(dialog->findChild<QLabel*>("confirmDialogText")->text(), "The pomodoro is still growing — cancel it?");
  // The phase runs out while the dialog is open, then the break starts.
  finishRunningPhase();
  await(engine().start());
  const TimerState before = engine().state();
  ASSERT_EQ(before.phase, TimerPhase::rest);
  ASSERT_EQ(before.status, TimerStatus::running);

  dialog->findChild<QPushButton*>("confirmDialogConfirm")->click();
  // The extra event rounds give a wrongly applied cancel time to reach the engine before the state
  // is checked.
  drainEvents(20);
  EXPECT_EQ(engine().state().status, TimerStatus::running) << "the break was not what the user cancelled";
  EXPECT_EQ(engine().state().phase, TimerPhase::rest);

  // Asked about this break, confirming cancels it.
  cancelButton()->click();
  QM_WAIT_TRUE(openDialog("confirmDialog") != nullptr);
  dialog = openDialog("confirmDialog");
  EXPECT_EQ(dialog->findChild<QPushButton*>("confirmDialogCancel")->text(), "Keep resting");
  dialog->findChild<QPushButton*>("confirmDialogConfirm")->click();
  QM_WAIT_EQ(engine().state().status, TimerStatus::idle);
  EXPECT_EQ(engine().state().phase, TimerPhase::work);
}

TEST_F(TimerScreenTest, ElementsRepaintOnlyWhenWhatTheyShowChanges) {
  TimerScreen& s = screen();
  startPhase();
  clock.advanceSecs(30);
  engine().tick();
  await(engine().pause());
  drainEvents();
  // Baselines are taken once paused, so only requests made after this point are counted.
  const int ring = s.ring()->repaintRequests();
  const int time = s.clock()->repaintRequests();

  // Paused: ticks and unrelated changes repaint neither the ring nor the time.
  for (int i = 0; i < 3; ++i) {
    clock.advanceSecs(1);
    engine().tick();
  }
  harvestTomato();
  // Waiting for the pill proves the harvest reached the screen before the counts are compared.
  QM_WAIT_EQ(s.todayPill()->text(), QString("今日已完成 1 个番茄"));
  EXPECT_EQ(s.ring()->repaintRequests(), ring);
  EXPECT_EQ(s.clock()->repaintRequests(), time);

  // Running: one tick changes the ring and the time once each.
  await(engine().resume());
  drainEvents();
  const int ringRunning = s.ring()->repaintRequests();
  const int timeRunning = s.clock()->repaintRequests();
  // One second of running time changes both the ring and the time, so each asks for exactly one
  // repaint.
  clock.advanceSecs(1);
  engine().tick();
  EXPECT_EQ(s.ring()->repaintRequests(), ringRunning + 1);
  EXPECT_EQ(s.clock()->repaintRequests(), timeRunning + 1);
}

TEST_F(TimerScreenTest, TodaysCountStartsAfreshAtLocalMidnight) {
  for (const char* tz : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    SCOPED_TRACE(tz);
    test::ScopedTimeZone zone(tz);
    // The fixture's shell and registry are dropped so that a fresh registry with an empty data
    // directory runs under this zone.
    shell.reset();
    registry.reset();
    test::TempDataDir zoneDir;
    // 23:59:59.5 local on 7 March: the count of the day, then the day turns.
    clock.set(QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59, 500), Qt::LocalTime));
    RegistryConfig config;
    config.dataDir = zoneDir.path();
    config.clock = &clock;
    registry = std::make_unique<Registry>(config);
    // Only the timer entries are installed here; the test reads providers directly and builds no
    // shell.
    installTimerEntries(*registry);
    await(registry->settingsProvider().loaded());
    auto& today = registry->pomodoroTodayCountProvider();
    // The starting count is read only once loading has finished, so the +1 below is measured
    // against a settled value.
    const qint64 before = [&] {
      waitUntil([&] { return today.get().hasData() && !today.get().isLoading(); });
      return *today.get().read();
    }();
    harvestTomato();
    QM_WAIT_EQ(*today.get().read(), before + 1);
    clock.set(QDateTime(QDate(2026, 3, 8), QTime(0, 0, 1), Qt::LocalTime));
    // The count falls to 0 from the clock change alone, with no new session recorded.
    QM_WAIT_EQ(*today.get().read(), qint64(0));
    // The registry is released while this zone is still set, before the zone guard goes out of
    // scope.
    registry.reset();
    drainEvents();
  }
}

}  // namespace
}  // namespace qm
