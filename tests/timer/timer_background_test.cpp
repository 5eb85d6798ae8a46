/*
 * Tests the background toggle and cancel, which work straight on the stored timer keys and the
 * session repository with no engine present. Most checks read the stored strings and session rows
 * afterwards. Several then start an engine to confirm it restores exactly what the background path
 * wrote.
 */
#include "features/timer/timer_background.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_persistence.h"
#include "support/await.h"
#include "support/timer_fixture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

class TimerBackgroundTest : public test::TimerFixture {
 protected:
  // The background helpers take the repositories and clock directly; no engine is needed for them.
  void toggle() { await(toggleTimerInBackground(pomodoros, settingsStore, clock)); }
  void cancel() { await(cancelTimerInBackground(pomodoros, settingsStore)); }
};

TEST_F(TimerBackgroundTest, ToggleStartsPausesResumesAndTheEngineFollows) {
  // On a store where nothing was persisted yet.
  toggle();
  const std::optional<QString> sessionId = stored(timer_keys::activeSessionId);
  ASSERT_TRUE(sessionId && !sessionId->isEmpty());
  EXPECT_EQ(session(*sessionId).type, "work");
  EXPECT_EQ(session(*sessionId).durationMinutes, 25);
  EXPECT_EQ(stored(timer_keys::phase), "work");
  EXPECT_EQ(stored(timer_keys::status), "running");
  EXPECT_EQ(stored(timer_keys::totalSeconds), "1500");
  // The fake clock starts at 12:00 on 7 March 2026, and 25 minutes later gives the stored 12:25
  // end.
  EXPECT_EQ(stored(timer_keys::endAt), "2026-03-07T12:25:00.000");
  startEngine();
  EXPECT_EQ(engine->state().status, TimerStatus::running);
  EXPECT_EQ(engine->state().activeSessionId, sessionId);
  stopEngine();

  // 15 minutes into the 1500-second phase, a toggle pauses it with 1500 - 900 = 600 seconds left.
  clock.advanceSecs(15 * 60);
  toggle();
  EXPECT_EQ(stored(timer_keys::status), "paused");
  EXPECT_EQ(stored(timer_keys::remainingSeconds), "600");
  startEngine();
  EXPECT_EQ(engine->state().status, TimerStatus::paused);
  EXPECT_EQ(engine->state().displayTime(), "10:00");
  stopEngine();

  clock.advanceSecs(3600);
  // Resuming at 13:15 with 600 seconds left sets the end to 13:25. The same session is kept and
  // still reads as running.
  toggle();
  EXPECT_EQ(stored(timer_keys::status), "running");
  EXPECT_EQ(stored(timer_keys::endAt), "2026-03-07T13:25:00.000");
  EXPECT_EQ(stored(timer_keys::activeSessionId), sessionId);
  EXPECT_EQ(session(*sessionId).status, "running");
}

TEST_F(TimerBackgroundTest, ToggleCompletesAPhaseWhoseEndHasPassed) {
  struct Case {
    const char* phase;
    int harvestedBefore;
    int interval;
    const char* next;
    const char* total;
    bool pending;
  };
  // Each case lists the phase, tomatoes already harvested today, the long-break interval, the next
  // phase, its stored total, and whether the finished session stays pending. The first work of the
  // day gives rest (300 s). A fourth tomato with interval 4 gives longRest (900 s). Interval 0
  // never gives a long break. A finished rest leads to work (1500 s) and leaves no pending
  // session.
  const Case cases[] = {
      {"work", 0, 4, "rest", "300", true},
      {"work", 3, 4, "longRest", "900", true},
      {"work", 3, 0, "rest", "300", true},
      {"rest", 0, 4, "work", "1500", false},
  };
  for (const Case& c : cases) {
    // Moving a whole day ahead stops the earlier cases' tomatoes from counting toward today's
    // total.
    clock.advanceSecs(24 * 3600);  // a new day for each case
    for (int i = 0; i < c.harvestedBefore; ++i) harvestTomato();
    AppSettings prefs;
    prefs.longBreakInterval = c.interval;
    await(settingsStore.save(prefs));
    store(timer_keys::phase, c.phase);
    store(timer_keys::status, "idle");
    store(timer_keys::completedWorkCount, "7");
    // Seeded values: a finished work raises the count from 7 to 8 and replaces the "older" pending
    // id, while a finished rest clears it.
    store(timer_keys::pendingAttributionSessionId, "older");
    toggle();
    const QString sessionId = *stored(timer_keys::activeSessionId);

    // An hour is later than the end of every phase here, so the second toggle completes the phase
    // instead of pausing it.
    clock.advanceSecs(3600);
    toggle();
    EXPECT_EQ(session(sessionId).status, "completed") << c.phase;
    EXPECT_EQ(stored(timer_keys::phase), c.next) << c.phase << c.harvestedBefore << c.interval;
    EXPECT_EQ(stored(timer_keys::status), "idle");
    EXPECT_EQ(stored(timer_keys::totalSeconds), c.total);
    EXPECT_EQ(stored(timer_keys::completedWorkCount), c.pending ? "8" : "7");
    EXPECT_EQ(stored(timer_keys::activeSessionId), "");
    EXPECT_EQ(stored(timer_keys::pendingAttributionSessionId), c.pending ? sessionId : QString());
  }

  // The engine shows the outcome and asks for the attribution.
  store(timer_keys::phase, "work");
  toggle();
  const QString work = *stored(timer_keys::activeSessionId);
  clock.advanceSecs(3600);
  toggle();
  startEngine();
  EXPECT_EQ(engine->state().status, TimerStatus::idle);
  EXPECT_EQ(engine->state().phase, TimerPhase::rest);
  EXPECT_EQ(engine->state().pendingAttributionSessionId, work);
}

TEST_F(TimerBackgroundTest, RunningWithAnUnreadableEndCountsAsEnded) {
  toggle();
  const QString sessionId = *stored(timer_keys::activeSessionId);
  // "soon" cannot be read as a time, so the running phase counts as over and the toggle completes
  // it.
  store(timer_keys::endAt, "soon");
  toggle();
  EXPECT_EQ(session(sessionId).status, "completed");
  EXPECT_EQ(stored(timer_keys::pendingAttributionSessionId), sessionId);
}

TEST_F(TimerBackgroundTest, CancelAbandonsTheSessionAndLeavesIdleWork) {
  AppSettings prefs;
  prefs.workDuration = 30;
  await(settingsStore.save(prefs));
  // The stored phase name is "rest", but the session row is recorded with type "break".
  store(timer_keys::phase, "rest");
  toggle();
  const QString sessionId = *stored(timer_keys::activeSessionId);
  EXPECT_EQ(session(sessionId).type, "break");

  cancel();
  EXPECT_EQ(session(sessionId).status, "abandoned");
  EXPECT_EQ(stored(timer_keys::phase), "work");
  EXPECT_EQ(stored(timer_keys::status), "idle");
  // The idle work phase takes its length from the saved 30-minute work setting, which gives 1800
  // seconds.
  EXPECT_EQ(stored(timer_keys::totalSeconds), "1800");
  EXPECT_EQ(stored(timer_keys::remainingSeconds), "1800");
  EXPECT_EQ(stored(timer_keys::activeSessionId), "");

  // Nothing to abandon: the keys are still written.
  store(timer_keys::phase, "longRest");
  cancel();
  EXPECT_EQ(stored(timer_keys::phase), "work");
}

}  // namespace
}  // namespace qm
