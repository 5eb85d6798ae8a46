/*
 * Tests the timer engine over the timer fixture: starting, ticking by a fake clock, pausing and
 * resuming, completing phases, restoring after restarts across time zones, attributing tomatoes,
 * and publishing states. The helpers drive one engine at a time. startWork publishes a new work
 * length and starts, tickToTheEnd steps the clock a second at a time, and waitForIdle waits for a
 * completion that finishes asynchronously.
 */
#include "features/timer/timer_engine.h"
#include "features/timer/timer_persistence.h"
#include "support/await.h"
#include "support/env.h"
#include "support/timer_fixture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

class TimerEngineTest : public test::TimerFixture {
 protected:
  // Starts a work phase of `minutes` and returns its session id.
  QString startWork(int minutes) {
    settings->workDuration = minutes;
    // Passing no previous settings makes the engine apply these as first settings, so the idle
    // phase takes on the new length before start.
    engine->settingsChanged(std::nullopt, settings);
    await(engine->start());
    // An empty id comes back when start left no active session.
    return engine->state().activeSessionId.value_or(QString());
  }

  // Ticks once a second until the phase completes; returns every time shown on the way.
  QStringList tickToTheEnd() {
    QStringList shown;
    // The cap keeps the loop finite if the engine never stops ticking.
    for (int i = 0; i < 100000 && engine->isTicking(); ++i) {
      tickAfterMs(1000);
      // The tick that reaches the end stops the ticking, so the final "00:00" is never recorded.
      if (!engine->isTicking()) break;  // the completion has begun
      shown << engine->state().displayTime();
    }
    waitForIdle();
    return shown;
  }

  // Waits until a completion has published its idle state and stored it.
  void waitForIdle() {
    // Completion keeps saving after the tick returns; waitUntil polls until the state is idle and
    // nothing is being saved.
    EXPECT_TRUE(test::waitUntil([&] { return engine->state().status == TimerStatus::idle && !engine->isSaving(); }));
  }
};

TEST_F(TimerEngineTest, FreshStoreStartsIdleAndStoresNothing) {
  startEngine();
  const TimerState& s = engine->state();
  EXPECT_EQ(s.phase, TimerPhase::work);
  EXPECT_EQ(s.status, TimerStatus::idle);
  EXPECT_EQ(s.totalSeconds, 1500);
  EXPECT_EQ(s.displayTime(), "25:00");
  EXPECT_EQ(stored(timer_keys::phase), std::nullopt);
}

TEST_F(TimerEngineTest, StartWithTheDefaultsRecordsAWorkSessionAndItsEnd) {
  startEngine();
  // Making the task needs only the repository. The second startEngine then restores the stored
  // active task id written below.
  const QString taskId = createTask("write report");
  // A task carried in from the stored state is given to the new session.
  store(timer_keys::phase, "work");
  store(timer_keys::activeTaskId, taskId);
  startEngine();
  // The engine is not told of this change; it reads the flag through the settings lambda when it
  // starts.
  settings->bellSoundEnabled = true;
  await(engine->start());

  const TimerState& s = engine->state();
  EXPECT_EQ(s.status, TimerStatus::running);
  EXPECT_EQ(s.totalSeconds, 1500);
  EXPECT_EQ(s.remainingSeconds, 1500);
  ASSERT_TRUE(s.activeSessionId);
  const PomodoroSession row = session(*s.activeSessionId);
  EXPECT_EQ(row.type, "work");
  EXPECT_EQ(row.status, "running");
  EXPECT_EQ(row.durationMinutes, 25);
  EXPECT_EQ(row.taskId, taskId);
  EXPECT_TRUE(audio.enabled());
  EXPECT_TRUE(engine->isTicking());
  // No time has passed yet, so the tray shows progress 0.00.
  EXPECT_EQ(tray.calls.last(), "update 0.00");

  EXPECT_EQ(stored(timer_keys::status), "running");
  EXPECT_EQ(stored(timer_keys::activeSessionId), *s.activeSessionId);
  EXPECT_EQ(stored(timer_keys::endAt), "2026-03-07T12:25:00.000");

  // A second start while running changes nothing.
  await(engine->start());
  EXPECT_EQ(engine->state().activeSessionId, s.activeSessionId);
}

TEST_F(TimerEngineTest, TwoStartsInARowRecordOneSession) {
  startEngine();
  // Both starts begin before either is awaited. Counting unsynced sessions shows that only one was
  // recorded.
  auto first = engine->start();
  auto second = engine->start();
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(await(pomodoros.getPendingSync()).size(), 1);
}

TEST_F(TimerEngineTest, PunctualTicksCountDownAndCompleteAfterTheLastSecond) {
  startEngine();
  settings->bellSoundEnabled = true;
  settings->pomodoroNotifyMode = "system";
  const QString sessionId = startWork(1);
  // A 60-second phase shows 00:59 down to 00:01, which is 59 entries. The 60th tick completes it,
  // and mid(56) takes the last three entries.
  const QStringList shown = tickToTheEnd();

  ASSERT_EQ(shown.size(), 59);
  EXPECT_EQ(shown.first(), "00:59");
  EXPECT_EQ(shown.mid(56), (QStringList{"00:03", "00:02", "00:01"}));
  EXPECT_FALSE(shown.contains("00:00"));

  const TimerState& s = engine->state();
  EXPECT_EQ(s.status, TimerStatus::idle);
  EXPECT_EQ(s.phase, TimerPhase::rest);
  // The default break is 300 seconds, and breakEndedTick stays 0 because no break has ended yet.
  EXPECT_EQ(s.totalSeconds, 300);
  EXPECT_EQ(s.remainingSeconds, 300);
  EXPECT_EQ(s.activeSessionId, std::nullopt);
  EXPECT_EQ(s.pendingAttributionSessionId, sessionId);
  EXPECT_EQ(s.completedWorkCount, 1);
  EXPECT_EQ(s.breakEndedTick, 0);
  EXPECT_EQ(session(sessionId).status, "completed");
  EXPECT_EQ(audio.bells, QStringList{"bell"});
  ASSERT_EQ(notifications.notices.size(), 1);
  EXPECT_EQ(notifications.notices[0].title, "番茄成熟了 🍅");
  EXPECT_TRUE(tray.calls.contains("flash work"));
  EXPECT_EQ(tray.calls.last(), "idle");
  // When the flash ends the icon shows the current state again.
  tray.calls.clear();
  // Running the held callback redraws the current state, which is idle.
  tray.finishFlashes();
  EXPECT_EQ(tray.calls, QStringList{"idle"});

  EXPECT_EQ(stored(timer_keys::phase), "rest");
  EXPECT_EQ(stored(timer_keys::status), "idle");
  EXPECT_EQ(stored(timer_keys::remainingSeconds), "300");
  EXPECT_EQ(stored(timer_keys::pendingAttributionSessionId), sessionId);
  EXPECT_EQ(stored(timer_keys::completedWorkCount), "1");
}

TEST_F(TimerEngineTest, LateTicksShowTheTrueRemainingTime) {
  startEngine();
  startWork(5);
  struct Step {
    qint64 advanceMs;
    const char* shown;
  };
  // Ticks held up by a busy loop, a tick just after another, and the clock reading mid-second.
  const Step steps[] = {{1000, "04:59"}, {4000, "04:55"}, {300, "04:55"}, {700, "04:54"}, {1500, "04:53"}};
  for (const Step& step : steps) {
    tickAfterMs(step.advanceMs);
    EXPECT_EQ(engine->state().displayTime(), step.shown) << step.advanceMs;
  }
  EXPECT_EQ(engine->state().status, TimerStatus::running);

  // Pausing keeps what is left; resuming counts from a new end.
  await(engine->pause());
  // Pausing at 292.5 seconds left stores 293, the rounded-up value.
  EXPECT_EQ(engine->state().remainingSeconds, 293);
  EXPECT_FALSE(engine->isTicking());
  clock.advanceSecs(600);
  await(engine->resume());
  // The resume comes at 12:10:07.5, and adding 293 seconds gives 12:15:00.500.
  EXPECT_EQ(stored(timer_keys::endAt), "2026-03-07T12:15:00.500");
  tickAfterMs(1000);
  EXPECT_EQ(engine->state().displayTime(), "04:52");

  // The machine sleeps past the end: the next tick completes the phase.
  tickAfterMs(30 * 60 * 1000);
  waitForIdle();
  EXPECT_EQ(engine->state().phase, TimerPhase::rest);
  EXPECT_EQ(engine->state().completedWorkCount, 1);
}

TEST_F(TimerEngineTest, AWallClockSetBackDoesNotStretchThePhase) {
  startEngine();
  startWork(5);
  // With the clock an hour behind the start, the time left from the end would be 3900 seconds. The
  // shown value stays at the 300-second total, and pausing stores 300.
  tickAfterMs(-3600 * 1000);
  EXPECT_EQ(engine->state().displayTime(), "05:00");
  await(engine->pause());
  EXPECT_EQ(engine->state().remainingSeconds, 300);
}

TEST_F(TimerEngineTest, LongBreakFollowsEveryNthTomatoOfTheDay) {
  struct Case {
    int interval;
    int harvestedBefore;
    TimerPhase next;
  };
  // Which tomato of the day each case finishes: with interval 4, the 4th and the 8th give longRest
  // and the 3rd gives rest. Interval 0 gives rest. Interval 2 with one already harvested makes the
  // 2nd tomato, which gives longRest.
  const Case cases[] = {
      {4, 3, TimerPhase::longRest}, {4, 2, TimerPhase::rest},     {4, 7, TimerPhase::longRest},
      {0, 3, TimerPhase::rest},     {2, 1, TimerPhase::longRest},
  };
  startEngine();
  int harvested = 0;
  for (const Case& c : cases) {
    // Earlier cases' tomatoes count unless there are too many: then the case starts a new day.
    if (harvested > c.harvestedBefore) {
      clock.advanceSecs(24 * 3600);
      harvested = 0;
    }
    for (; harvested < c.harvestedBefore; ++harvested) harvestTomato();
    settings->longBreakInterval = c.interval;
    // The previous case left an idle break. Abandoning returns to idle work before the next start.
    await(engine->abandon());
    startWork(25);
    clock.advanceSecs(25 * 60);
    engine->tick();
    waitForIdle();
    // The tomato the engine just completed counts for today too.
    ++harvested;
    EXPECT_EQ(engine->state().phase, c.next) << c.interval << " " << c.harvestedBefore;
  }
}

// A tomato started before midnight counts for the day it started: the day it ends in has none, and
// none is no multiple of the interval.
TEST_F(TimerEngineTest, WorkAcrossMidnightIsFollowedByAShortBreak) {
  for (const bool quietly : {false, true}) {
    SCOPED_TRACE(quietly ? "completed quietly the next morning" : "completed at 00:10");
    // 23:45 plus 25 minutes ends at 00:10 the next day.
    clock.set(QDateTime(QDate(2026, 3, 7), QTime(23, 45), Qt::LocalTime));
    startEngine();
    settings->longBreakInterval = 4;
    await(engine->abandon());
    startWork(25);
    if (quietly) {
      stopEngine();
      // The engine is closed while the phase runs, and restoring at 08:55 completes it quietly.
      clock.advanceSecs(9 * 3600);
      startEngine();
    } else {
      clock.advanceSecs(25 * 60);
      engine->tick();
      waitForIdle();
    }
    EXPECT_EQ(engine->state().status, TimerStatus::idle);
    EXPECT_EQ(engine->state().phase, TimerPhase::rest);
  }
}

// A phase that ran out while the application was closed ended at its own end, not at the restart.
TEST_F(TimerEngineTest, AQuietCompletionEndsTheSessionAtThePhasesEnd) {
  startEngine();
  const QDateTime started = clock.now();
  const QString sessionId = startWork(25);
  stopEngine();
  clock.advanceSecs(10 * 3600);
  startEngine();
  EXPECT_EQ(session(sessionId).status, "completed");
  // endedAt is the start plus 25 minutes, not the time of the restart.
  EXPECT_EQ(session(sessionId).endedAt, started.addSecs(25 * 60));
}

// The running phase's end is stored as an instant too: a restart in another zone, or in the repeated
// hour of a daylight-saving change, finds the time that is really left.
TEST_F(TimerEngineTest, ARunningPhaseSurvivesARestartInAnotherZone) {
  QString sessionId;
  {
    test::ScopedTimeZone berlin("Europe/Berlin");
    clock.set(QDateTime(QDate(2026, 3, 7), QTime(17, 0), Qt::UTC));  // 18:00 in Berlin, 12:00 in New York
    startEngine();
    sessionId = startWork(25);
    // After 15 minutes here and one more below, 25 - 16 = 9 minutes are left.
    clock.advanceSecs(15 * 60);  // quit with 10 minutes left
    stopEngine();
    EXPECT_TRUE(stored(timer_keys::endAtUtcMs).has_value());
  }
  test::ScopedTimeZone newYork("America/New_York");
  clock.advanceSecs(60);
  startEngine();
  EXPECT_EQ(engine->state().status, TimerStatus::running);
  EXPECT_EQ(engine->state().activeSessionId, sessionId);
  EXPECT_EQ(engine->state().remainingSeconds, 9 * 60);
}

// Whether the bell rings is read when the phase ends: turned off during the phase, it stays silent;
// turned on, it rings.
TEST_F(TimerEngineTest, TheBellFollowsTheSettingAtThePhasesEnd) {
  for (const bool atEnd : {false, true}) {
    SCOPED_TRACE(atEnd ? "turned on during the phase" : "turned off during the phase");
    // The bell is set the opposite way at the start and flipped during the phase, so only the
    // value at the end decides.
    settings->bellSoundEnabled = !atEnd;
    startEngine();
    await(engine->abandon());
    startWork(1);
    settings->bellSoundEnabled = atEnd;
    audio.bells.clear();
    clock.advanceSecs(60);
    engine->tick();
    waitForIdle();
    EXPECT_EQ(audio.bells.size(), atEnd ? 1 : 0);
  }
}

TEST_F(TimerEngineTest, BreakEndClearsThePendingAttributionAndMovesTheTick) {
  startEngine();
  const QString work = startWork(1);
  tickToTheEnd();
  ASSERT_EQ(engine->state().pendingAttributionSessionId, work);
  // The work is already complete, so this start runs the 300-second break.
  await(engine->start());
  EXPECT_EQ(session(*engine->state().activeSessionId).type, "break");
  EXPECT_EQ(tray.calls.last(), "break 0.00");
  // 150 of the 300 seconds have passed, so the tray shows break progress 0.50.
  tickAfterMs(150 * 1000);
  EXPECT_EQ(tray.calls.last(), "break 0.50");
  tickToTheEnd();
  EXPECT_EQ(engine->state().phase, TimerPhase::work);
  EXPECT_EQ(engine->state().pendingAttributionSessionId, std::nullopt);
  // One break has ended, so the tick is 1. The work count stays at the one tomato.
  EXPECT_EQ(engine->state().breakEndedTick, 1);
  EXPECT_EQ(engine->state().completedWorkCount, 1);
  EXPECT_TRUE(tray.calls.contains("flash break"));
}

TEST_F(TimerEngineTest, AFailingNotificationDoesNotHoldThePhase) {
  startEngine();
  settings->pomodoroNotifyMode = "system";
  notifications.fail = true;
  // LogCapture collects the log output. The failure is logged, and the phase still goes idle.
  test::LogCapture log;
  startWork(1);
  tickToTheEnd();
  EXPECT_EQ(engine->state().status, TimerStatus::idle);
  EXPECT_EQ(engine->state().phase, TimerPhase::rest);
  EXPECT_TRUE(log.contains("Timer notification failed: notifications unavailable"));
}

TEST_F(TimerEngineTest, PausedStateSurvivesARestart) {
  startEngine();
  const QString sessionId = startWork(25);
  clock.advanceSecs(15 * 60);
  // The tick records the 600 seconds left before pausing.
  engine->tick();
  await(engine->pause());
  EXPECT_EQ(engine->state().displayTime(), "10:00");
  EXPECT_EQ(stored(timer_keys::remainingSeconds), "600");

  clock.advanceSecs(3600);
  tray.calls.clear();
  startEngine();
  const TimerState& s = engine->state();
  EXPECT_EQ(s.status, TimerStatus::paused);
  EXPECT_EQ(s.displayTime(), "10:00");
  EXPECT_EQ(s.activeSessionId, sessionId);
  EXPECT_FALSE(engine->isTicking());
  // 900 of 1500 seconds have passed, so the restored paused tray shows 0.60.
  EXPECT_EQ(tray.calls.last(), "update 0.60");
}

// An action that arrives while the restore is still queued (a widget toggle forwarded at start-up)
// acts on the restored phase: it neither starts a second session nor is overwritten by the restore.
TEST_F(TimerEngineTest, ActionsAtStartUpWaitForTheRestore) {
  struct Case {
    const char* name;
    bool pausedBefore;
    QCoro::Task<> (TimerEngine::*action)();
    TimerStatus status;
    const char* sessionStatus;
  };
  const Case cases[] = {
      {"toggle resumes a paused phase", true, &TimerEngine::toggle, TimerStatus::running, "running"},
      {"start resumes a paused phase", true, &TimerEngine::start, TimerStatus::running, "running"},
      {"toggle pauses a running phase", false, &TimerEngine::toggle, TimerStatus::paused, "running"},
      {"abandon drops the restored phase", true, &TimerEngine::abandon, TimerStatus::idle, "abandoned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startEngine();
    // Every unsynced session is then deleted, so the only live row at the end is this case's s1.
    await(engine->abandon());  // a clean idle work phase
    for (const PomodoroSession& old : await(pomodoros.getPendingSync())) await(pomodoros.deleteMany({old.id}));
    const QString s1 = startWork(25);
    clock.advanceSecs(15 * 60);
    engine->tick();
    if (c.pausedBefore) await(engine->pause());
    stopEngine();

    // The action is called while the restore is still queued, before isRestored turns true.
    buildEngine();
    ASSERT_FALSE(engine->isRestored());
    await((*engine.*c.action)());
    EXPECT_EQ(engine->state().status, c.status);
    EXPECT_EQ(engine->state().activeSessionId,
              c.status == TimerStatus::idle ? std::nullopt : std::optional<QString>(s1));
    // A restored phase keeps 600 of its 1500 seconds. An abandoned one returns to a full 1500.
    EXPECT_EQ(engine->state().remainingSeconds, c.status == TimerStatus::idle ? 1500 : 600);
    EXPECT_EQ(stored(timer_keys::status), timerStatusName(c.status));

    QStringList live;
    // Soft-deleted rows are skipped, so only live sessions are compared.
    for (const PomodoroSession& s : await(pomodoros.getPendingSync()))
      if (!s.deletedAt) live << s.id + QStringLiteral(" ") + s.status;
    EXPECT_EQ(live, QStringList{s1 + QStringLiteral(" ") + QString::fromLatin1(c.sessionStatus)});
  }
}

TEST_F(TimerEngineTest, RunningStateSurvivesARestartInEveryZone) {
  for (const char* tz : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    test::ScopedTimeZone zone(tz);
    clock.set(QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::LocalTime));
    startEngine();
    await(engine->abandon());
    const QString sessionId = startWork(50);

    // Quit with 50 minutes left and start again 2 minutes later; then the same with 5 minutes left.
    const QDateTime started = clock.now();
    struct Restart {
      int quitAfterSecs;
      int remaining;
      const char* afterTick;
    };
    // With nothing elapsed, a restart 2 minutes later leaves 3000 - 120 = 2880 seconds, and one
    // tick gives 47:59. After 2700 seconds it leaves 180, and one tick gives 02:59.
    for (const Restart r : {Restart{0, 2880, "47:59"}, Restart{2700, 180, "02:59"}}) {
      // The clock is set from `started`, so the second restart does not depend on how far the
      // first one moved it.
      clock.set(started.addSecs(r.quitAfterSecs));
      stopEngine();
      clock.advanceSecs(120);
      startEngine();
      const TimerState& s = engine->state();
      EXPECT_EQ(s.status, TimerStatus::running) << tz;
      EXPECT_EQ(s.totalSeconds, 3000) << tz;
      EXPECT_EQ(s.remainingSeconds, r.remaining) << tz;
      EXPECT_EQ(s.activeSessionId, sessionId) << tz;
      EXPECT_TRUE(engine->isTicking()) << tz;
      tickAfterMs(1000);
      EXPECT_EQ(engine->state().displayTime(), r.afterTick) << tz;
    }
  }
}

TEST_F(TimerEngineTest, APhaseThatRanOutWhileClosedCompletesQuietly) {
  struct Case {
    TimerPhase phase;
    TimerPhase next;
    int count;
    int ticks;
    bool pending;
  };
  // A finished work adds one tomato, moves to rest and stays pending. A finished rest moves to
  // work, adds none and counts one ended break.
  const Case cases[] = {{TimerPhase::work, TimerPhase::rest, 1, 0, true},
                        {TimerPhase::rest, TimerPhase::work, 0, 1, false}};
  for (const Case& c : cases) {
    settings->pomodoroNotifyMode = "system";
    settings->bellSoundEnabled = true;
    startEngine();
    await(engine->abandon());
    // Set the phase to run: a break follows the abandoned work only when asked for.
    if (c.phase != TimerPhase::work) {
      store(timer_keys::phase, timerPhaseName(c.phase));
      startEngine();
    }
    // The count is reloaded from the sessions, so countBefore already includes today's earlier
    // tomatoes.
    await(engine->syncCompletedCountFromDb());
    const int countBefore = engine->state().completedWorkCount;
    await(engine->start());
    const QString sessionId = *engine->state().activeSessionId;
    stopEngine();
    audio.bells.clear();
    notifications.notices.clear();
    tray.calls.clear();

    // An hour is past the end of both default phases, so the restart finds this phase over.
    clock.advanceSecs(3600);
    startEngine();
    const TimerState& s = engine->state();
    EXPECT_EQ(s.status, TimerStatus::idle);
    EXPECT_EQ(s.phase, c.next);
    EXPECT_EQ(s.completedWorkCount, countBefore + c.count);
    EXPECT_EQ(s.breakEndedTick, c.ticks);
    EXPECT_EQ(s.pendingAttributionSessionId, c.pending ? std::optional<QString>(sessionId) : std::nullopt);
    EXPECT_EQ(session(sessionId).status, "completed");
    EXPECT_TRUE(audio.bells.isEmpty());
    EXPECT_TRUE(notifications.notices.isEmpty());
    EXPECT_FALSE(tray.calls.contains("flash work") || tray.calls.contains("flash break"));
    EXPECT_EQ(stored(timer_keys::status), "idle");
    EXPECT_EQ(stored(timer_keys::phase), timerPhaseName(c.next));
  }
}

TEST_F(TimerEngineTest, UnreadableStoredEndLeavesTheInitialState) {
  // Both an empty end and one that cannot be read make the restore fall back to a default
  // TimerState. The stored phase and the count of 9 are ignored.
  for (const char* endAt : {"", "tomorrow"}) {
    store(timer_keys::phase, "rest");
    store(timer_keys::status, "running");
    store(timer_keys::completedWorkCount, "9");
    store(timer_keys::endAt, endAt);
    startEngine();
    EXPECT_EQ(engine->state(), TimerState{}) << endAt;
    EXPECT_FALSE(engine->isTicking());
  }
}

TEST_F(TimerEngineTest, StoredTextsThatDoNotReadFallBack) {
  store(timer_keys::phase, "nap");
  store(timer_keys::status, "dozing");
  store(timer_keys::totalSeconds, "lots");
  store(timer_keys::completedWorkCount, "x");
  store(timer_keys::activeSessionId, "");
  // One completed session gives a reloaded count of 1, whatever the stored "x" says.
  harvestTomato();
  startEngine();
  const TimerState& s = engine->state();
  EXPECT_EQ(s.phase, TimerPhase::work);
  EXPECT_EQ(s.status, TimerStatus::idle);
  EXPECT_EQ(s.totalSeconds, 1500);
  EXPECT_EQ(s.activeSessionId, std::nullopt);
  // The count is reloaded from the sessions after a restore.
  EXPECT_EQ(s.completedWorkCount, 1);
  EXPECT_EQ(stored(timer_keys::completedWorkCount), "1");
}

TEST_F(TimerEngineTest, DurationChangesResizeOnlyAnIdlePhase) {
  startEngine();
  AppSettings before = *settings;
  AppSettings after = before;
  after.workDuration = 30;
  settings = after;
  // The work duration differs between before and after, so the idle phase becomes 30:00.
  engine->settingsChanged(before, after);
  EXPECT_EQ(engine->state().displayTime(), "30:00");

  // Settings that did not touch a duration leave the phase alone; the first settings always apply.
  TimerState seeded = engine->state();
  AppSettings louder = after;
  louder.bellSoundEnabled = true;
  // Only the bell changed, so the state is left exactly as seeded.
  engine->settingsChanged(after, louder);
  EXPECT_EQ(engine->state(), seeded);
  engine->settingsChanged(std::nullopt, before);
  EXPECT_EQ(engine->state().displayTime(), "25:00");
  // With no new settings published, the phase keeps its 25:00.
  engine->settingsChanged(before, std::nullopt);
  EXPECT_EQ(engine->state().displayTime(), "25:00");

  // `settings` still holds the 30-minute work length, so this start runs 1800 seconds.
  await(engine->start());
  tickAfterMs(1000);
  // The phase is running, so changing back to 25 minutes does not resize it. It shows 29:59 after
  // one second.
  engine->settingsChanged(after, before);
  EXPECT_EQ(engine->state().totalSeconds, 1800);
  EXPECT_EQ(engine->state().displayTime(), "29:59");
}

TEST_F(TimerEngineTest, AnIdlePhaseRestoredFromAnOlderLengthShowsWhatStartRuns) {
  struct Case {
    const char* phase;
    const char* storedTotal;
    int shownMinutes;
  };
  settings->workDuration = 30;
  settings->breakDuration = 7;
  // Each stored total comes from an older length, and each is replaced by the current 30-minute
  // work or 7-minute break.
  for (const Case c : {Case{"work", "1500", 30}, Case{"rest", "300", 7}, Case{"work", "1800", 30}}) {
    store(timer_keys::phase, c.phase);
    store(timer_keys::status, "idle");
    store(timer_keys::totalSeconds, c.storedTotal);
    startEngine();
    EXPECT_EQ(engine->state().totalSeconds, c.shownMinutes * 60) << c.phase << " " << c.storedTotal;
    EXPECT_EQ(engine->state().remainingSeconds, c.shownMinutes * 60) << c.phase << " " << c.storedTotal;
  }

  // Settings published again without a duration change (a reload) still leave the shown length
  // equal to the current duration, and Start runs exactly that.
  store(timer_keys::phase, "work");
  store(timer_keys::totalSeconds, "1500");
  startEngine();
  // The same settings passed as both old and new.
  engine->settingsChanged(settings, settings);
  EXPECT_EQ(engine->state().displayTime(), "30:00");
  await(engine->start());
  EXPECT_EQ(engine->state().totalSeconds, 1800);
  EXPECT_EQ(session(*engine->state().activeSessionId).durationMinutes, 30);
}

TEST_F(TimerEngineTest, AbandoningABreakGoesBackToIdleWork) {
  startEngine();
  startWork(1);
  tickToTheEnd();
  // No settingsChanged call follows this. The 2400 seconds below come from the engine reading the
  // 40-minute value when it abandons the break.
  settings->workDuration = 40;
  await(engine->start());
  const QString breakId = *engine->state().activeSessionId;
  tickAfterMs(5000);
  await(engine->abandon());
  const TimerState& s = engine->state();
  EXPECT_EQ(s.phase, TimerPhase::work);
  EXPECT_EQ(s.status, TimerStatus::idle);
  EXPECT_EQ(s.totalSeconds, 2400);
  EXPECT_EQ(s.remainingSeconds, 2400);
  EXPECT_EQ(s.activeSessionId, std::nullopt);
  EXPECT_EQ(s.completedWorkCount, 1);
  EXPECT_FALSE(engine->isTicking());
  EXPECT_EQ(session(breakId).status, "abandoned");
  EXPECT_EQ(stored(timer_keys::phase), "work");
  EXPECT_EQ(stored(timer_keys::activeSessionId), "");
}

TEST_F(TimerEngineTest, AttributeRecountsOnlyTheTasksThatChanged) {
  startEngine();
  const QString a = createTask("A");
  const QString b = createTask("B");
  const QString sessionId = startWork(1);
  tickToTheEnd();

  // The session's task becomes the first id, and each listed task counts one tomato.
  await(engine->attribute(sessionId, {a, b}));
  EXPECT_EQ(session(sessionId).taskId, a);
  EXPECT_EQ(task(a).completedPomodoros, 1);
  EXPECT_EQ(task(b).completedPomodoros, 1);
  EXPECT_EQ(engine->state().pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(stored(timer_keys::pendingAttributionSessionId), "");

  // Moving the clock on means any recount stamps a time later than bStamp.
  clock.advanceSecs(60);
  const QDateTime bStamp = task(b).updatedAt;
  await(engine->attribute(sessionId, {b}));
  EXPECT_EQ(session(sessionId).taskId, b);
  EXPECT_EQ(task(a).completedPomodoros, 0);
  EXPECT_EQ(task(b).completedPomodoros, 1);
  EXPECT_EQ(task(b).updatedAt, bStamp);  // B kept its attribution: not recounted
  EXPECT_GT(task(a).updatedAt, bStamp);

  // No task at all: the session loses its task and its attributions.
  await(engine->attribute(sessionId, {}));
  EXPECT_EQ(session(sessionId).taskId, std::nullopt);
  EXPECT_EQ(task(b).completedPomodoros, 0);
}

TEST_F(TimerEngineTest, AbandonPendingDiscardsTheTomato) {
  startEngine();
  const QString sessionId = startWork(1);
  tickToTheEnd();
  ASSERT_EQ(engine->state().pendingAttributionSessionId, sessionId);
  await(engine->abandonPending(sessionId));
  EXPECT_EQ(session(sessionId).status, "abandoned");
  EXPECT_EQ(engine->state().pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(stored(timer_keys::pendingAttributionSessionId), "");
  // The pending attribution stays cleared after a restart.
  startEngine();
  EXPECT_EQ(engine->state().pendingAttributionSessionId, std::nullopt);
}

TEST_F(TimerEngineTest, AFailedStartLeavesTheStateAsItWas) {
  // Start throws because the store refuses a negative duration.
  settings->workDuration = -5;  // refused by the session store
  startEngine();
  const TimerState before = engine->state();
  EXPECT_ANY_THROW(await(engine->start()));
  EXPECT_EQ(engine->state(), before);
  EXPECT_FALSE(engine->isTicking());
  // The guard against double starts is released again.
  settings->workDuration = 25;
  // Republishing gives the idle phase the new 25-minute length before it is started again.
  engine->settingsChanged(std::nullopt, settings);
  await(engine->start());
  EXPECT_EQ(engine->state().status, TimerStatus::running);
}

TEST_F(TimerEngineTest, EveryNewStateIsPublished) {
  startEngine();
  QList<TimerState> published;
  QObject::connect(engine.get(), &TimerEngine::stateChanged, [&](const TimerState& s) { published << s; });
  await(engine->start());
  tickAfterMs(1000);
  await(engine->pause());
  await(engine->resume());
  // Start, the tick, pause and resume each publish one state, four in all. The tick's state shows
  // 1499 seconds left.
  ASSERT_EQ(published.size(), 4);
  EXPECT_EQ(published[1].remainingSeconds, 1499);
  EXPECT_EQ(published[2].status, TimerStatus::paused);
  EXPECT_EQ(published[3], engine->state());
  // A tick that finds nothing new publishes nothing.
  engine->tick();
  EXPECT_EQ(published.size(), 4);
}

}  // namespace
}  // namespace qm
