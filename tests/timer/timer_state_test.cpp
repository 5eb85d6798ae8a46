/*
 * Checks the timer model's pure rules with table-driven cases. They cover stored phase and status
 * names, the mm:ss display and progress fraction, which phase follows a finished one, phase
 * lengths from settings, the end-time text written and read back, which of two stored end keys a
 * restart trusts, and the notice shown when a phase ends. Each test builds plain values, calls one
 * function per row and streams the row's inputs into the failure message, so a failing row names
 * itself. Only the end-time tests depend on the process time zone, which test::ScopedTimeZone sets
 * for the scope of the test.
 */
#include "data/models/timer_state.h"
#include "data/models/app_settings.h"
#include "features/timer/timer_notice.h"
#include "features/timer/timer_persistence.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TimerStateTest, StoredNamesRoundTripAndUnknownNamesAreRefused) {
  // Every phase and status must survive value to name to value, so anything stored reads back
  // unchanged.
  for (TimerPhase phase : {TimerPhase::work, TimerPhase::rest, TimerPhase::longRest}) {
    EXPECT_EQ(timerPhaseFromName(timerPhaseName(phase)), phase);
  }
  for (TimerStatus status : {TimerStatus::idle, TimerStatus::running, TimerStatus::paused}) {
    EXPECT_EQ(timerStatusFromName(timerStatusName(status)), status);
  }
  EXPECT_EQ(timerPhaseName(TimerPhase::longRest), "longRest");
  // Names are matched case-sensitively: a lower-case variant or an empty string is refused rather
  // than guessed.
  EXPECT_EQ(timerPhaseFromName("longrest"), std::nullopt);
  EXPECT_EQ(timerPhaseFromName(""), std::nullopt);
  EXPECT_EQ(timerStatusFromName("Running"), std::nullopt);
  // Both kinds of rest share the one session type "break", so stored sessions do not tell a short
  // rest from a long one.
  EXPECT_EQ(sessionTypeFor(TimerPhase::work), "work");
  EXPECT_EQ(sessionTypeFor(TimerPhase::rest), "break");
  EXPECT_EQ(sessionTypeFor(TimerPhase::longRest), "break");
}

TEST(TimerStateTest, DisplayTimeAndProgress) {
  struct Case {
    int total;
    int remaining;
    const char* display;
    double progress;
  };
  // Worked rows: 599 s is 9 min 59 s, shown as "09:59", with progress 1 - 599/1500 ≈ 0.601. 6000 s
  // is 100 minutes and stays "100:00" rather than rolling into hours. A zero total gives progress
  // 0 instead of dividing by zero.
  const Case cases[] = {
      {1500, 1500, "25:00", 0.0}, {1500, 599, "09:59", 1.0 - 599.0 / 1500},
      {3, 1, "00:01", 2.0 / 3},   {7200, 6000, "100:00", 1200.0 / 7200},
      {0, 0, "00:00", 0.0},
  };
  for (const Case& c : cases) {
    TimerState state;
    state.totalSeconds = c.total;
    state.remainingSeconds = c.remaining;
    EXPECT_EQ(state.displayTime(), c.display) << c.remaining;
    EXPECT_DOUBLE_EQ(state.progress(), c.progress) << c.remaining;
  }
}

TEST(TimerStateTest, NextPhase) {
  struct Case {
    bool wasWork;
    int today;
    int interval;
    TimerPhase next;
  };
  // The rows expect a long rest after work when today's count is a positive multiple of a positive
  // interval (4 of 4, 8 of 4, 2 of 2). A zero or negative interval, a count off the multiple, or a
  // count of zero give a plain rest. After a rest the next phase is work whatever the counts.
  const Case cases[] = {
      {false, 4, 4, TimerPhase::work},
      {false, 3, 0, TimerPhase::work},
      {true, 1, 4, TimerPhase::rest},
      {true, 3, 4, TimerPhase::rest},
      {true, 4, 4, TimerPhase::longRest},
      {true, 8, 4, TimerPhase::longRest},
      {true, 4, 0, TimerPhase::rest},
      {true, 4, -2, TimerPhase::rest},
      {true, 2, 2, TimerPhase::longRest},
      // No work finished today (a phase across midnight, a quiet completion the next morning).
      {true, 0, 4, TimerPhase::rest},
      {true, 0, 1, TimerPhase::rest},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideNextPhase(c.wasWork, c.today, c.interval), c.next)
        << c.wasWork << " " << c.today << " " << c.interval;
  }
}

TEST(TimerStateTest, PhaseLengthsComeFromTheSettings) {
  AppSettings settings;
  settings.workDuration = 30;
  settings.breakDuration = 7;
  settings.longBreakDuration = 20;
  // Settings hold minutes while phase lengths are seconds: 30 × 60 = 1800 and 7 × 60 = 420.
  EXPECT_EQ(phaseSeconds(TimerPhase::work, settings), 1800);
  EXPECT_EQ(phaseSeconds(TimerPhase::rest, settings), 420);
  EXPECT_EQ(phaseSeconds(TimerPhase::longRest, settings), 1200);
  EXPECT_EQ(phaseMinutes(TimerPhase::longRest, settings), 20);
}

TEST(TimerEndAtTest, WritesLocalTimeWithMillisecondsInEveryZone) {
  // The written text is local wall-clock time, so repeating the checks in three zones makes any
  // result that depended on the zone differ between iterations.
  for (const char* tz : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    test::ScopedTimeZone zone(tz);
    const QDateTime local(QDate(2026, 3, 7), QTime(14, 5, 9, 120));
    EXPECT_EQ(formatTimerEndAt(local), "2026-03-07T14:05:09.120") << tz;
    // Milliseconds are written with three digits even when they are zero.
    EXPECT_EQ(formatTimerEndAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), "2026-01-02T03:04:05.000") << tz;
    // The same instant given in UTC is written as the local wall clock.
    EXPECT_EQ(formatTimerEndAt(local.toUTC()), "2026-03-07T14:05:09.120") << tz;
    // Reading the written text back yields the same local QDateTime, so the format keeps
    // everything down to the millisecond.
    EXPECT_EQ(parseTimerEndAt(formatTimerEndAt(local)), local) << tz;
  }
}

TEST(TimerEndAtTest, ReadsTheFormsOtherWritersUsed) {
  test::ScopedTimeZone zone("Asia/Shanghai");
  const QDateTime local(QDate(2026, 3, 7), QTime(14, 5, 9, 123));
  struct Case {
    const char* text;
    QDateTime expected;
  };
  // Missing parts count as zero: ".1" is 100 ms, 23 ms before the .123 reference, and a text
  // without seconds is 9 s 123 ms before it. Zoned texts are converted to local time: 06:05Z is
  // 14:05 in Shanghai (UTC+8), and 08:05+02:00 is that same 06:05Z.
  const Case cases[] = {
      {"2026-03-07T14:05:09.123", local},
      {"2026-03-07T14:05:09.123456", local},  // microseconds beyond what is kept
      {"2026-03-07 14:05:09.123", local},
      {"2026-03-07T14:05:09.1", local.addMSecs(-23)},
      {"2026-03-07T14:05:09", local.addMSecs(-123)},
      {"2026-03-07T14:05", local.addMSecs(-9123)},
      {"2026-03-07T06:05:09.123Z", local},
      {"2026-03-07T08:05:09.123+02:00", local},
  };
  for (const Case& c : cases) {
    const auto parsed = parseTimerEndAt(QString::fromLatin1(c.text));
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
  // Out-of-range fields (month 13, the 30th of February, hour 25), seven fractional digits and a
  // bare number are all refused rather than read as some nearby time.
  for (const char* bad : {"", "garbage", "2026-13-07T14:05:09.000", "2026-02-30T10:00:00.000",
                          "2026-03-07T25:00:00.000", "2026-03-07T14:05:09.1234567", "1741356309"}) {
    EXPECT_EQ(parseTimerEndAt(QString::fromLatin1(bad)), std::nullopt) << bad;
  }
}

// Which stored end a restart believes: the UTC key when it agrees with the wall-clock key, else the
// wall-clock key (stores of older releases, or a UTC key an older release left behind).
TEST(TimerEndAtTest, TheInstantKeyWinsWhenItAgreesWithTheWallClockKey) {
  test::ScopedTimeZone zone("America/Los_Angeles");
  // 01:30 on 2 November 2025 happens twice in Los Angeles; this is the second one (PST, UTC-8).
  const QDateTime secondHalfPast = QDateTime(QDate(2025, 11, 2), QTime(9, 30), Qt::UTC);
  const QDateTime inBerlin = QDateTime(QDate(2026, 3, 7), QTime(18, 10), Qt::UTC);  // 19:10 in Berlin
  struct Case {
    const char* name;
    std::optional<QString> endAt;
    std::optional<QString> endAtUtcMs;
    std::optional<QDateTime> expected;
  };
  // Agreement is looser than equality. 19:10 read in Los Angeles (UTC-8 here) is 03:10 UTC the
  // next day, nine hours from the 18:10 UTC key, yet the key wins. The stale key, over three days
  // off, loses to the wall clock. In the repeated hour the wall clock alone cannot say which 01:30
  // is meant, and the key picks the later one. An unreadable wall clock yields nothing even beside
  // a good key, while an unreadable key falls back to the wall clock.
  const Case cases[] = {
      {"repeated hour", QStringLiteral("2025-11-02T01:30:00.000"), endAtUtcMsText(secondHalfPast), secondHalfPast},
      {"written in another zone", QStringLiteral("2026-03-07T19:10:00.000"), endAtUtcMsText(inBerlin), inBerlin},
      {"older release: wall clock only", QStringLiteral("2026-03-07T19:10:00.000"), std::nullopt,
       QDateTime(QDate(2026, 3, 7), QTime(19, 10), Qt::LocalTime)},
      {"stale instant key", QStringLiteral("2026-03-07T19:10:00.000"), endAtUtcMsText(inBerlin.addSecs(-3 * 86400 - 7)),
       QDateTime(QDate(2026, 3, 7), QTime(19, 10), Qt::LocalTime)},
      {"instant key alone", std::nullopt, endAtUtcMsText(inBerlin), inBerlin},
      {"unreadable wall clock", QStringLiteral("soon"), endAtUtcMsText(inBerlin), std::nullopt},
      {"unreadable instant", QStringLiteral("2026-03-07T19:10:00.000"), QStringLiteral("x"),
       QDateTime(QDate(2026, 3, 7), QTime(19, 10), Qt::LocalTime)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PersistedTimer stored;
    stored.endAt = c.endAt;
    stored.endAtUtcMs = c.endAtUtcMs;
    const std::optional<QDateTime> end = stored.endInstant();
    ASSERT_EQ(end.has_value(), c.expected.has_value());
    if (end) {
      // Comparing milliseconds since the epoch makes a UTC and a local QDateTime for the same
      // moment equal.
      EXPECT_EQ(end->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch());
    }
  }
}

TEST(PhaseEndNoticeTest, TextsByLanguageModeAndCustomCopy) {
  // Only the notify mode is set here, so this base keeps the default locale, whose texts are the
  // ones the "zh" rows expect.
  AppSettings system;
  system.pomodoroNotifyMode = "system";

  struct Case {
    const char* name;
    AppSettings settings;
    bool wasWork;
    std::optional<PhaseEndNotice> expected;
  };
  AppSettings en = system;
  en.locale = "en";
  AppSettings unknownLanguage = system;
  unknownLanguage.locale = "";
  AppSettings custom = en;
  custom.workCompleteTitle = "Done";
  custom.workCompleteBody = "";  // empty counts as absent
  custom.breakCompleteBody = "Back to it";
  // Default settings announce in the window, so neither phase yields a system notice.
  AppSettings foreground;
  AppSettings splitSystem;  // work announced in the window, breaks by the system
  splitSystem.splitNotifyMode = true;
  splitSystem.breakNotifyMode = "system";
  AppSettings splitIgnored = splitSystem;  // the break's own mode counts only when split is on
  splitIgnored.splitNotifyMode = false;
  AppSettings splitForeground = system;
  splitForeground.splitNotifyMode = true;
  splitForeground.breakNotifyMode = "foreground";

  // The rows expect a notice only when the ending phase's mode is "system". With split on, a break
  // uses breakNotifyMode and work keeps pomodoroNotifyMode; with split off, both use
  // pomodoroNotifyMode. An empty locale falls back to the English texts. A custom title or body
  // replaces only its own field, and an empty one leaves the built-in text.
  const Case cases[] = {
      {"zh work", system, true, PhaseEndNotice{"番茄成熟了 🍅", "休息一下吧"}},
      {"zh break", system, false, PhaseEndNotice{"休息结束", "开始下一个番茄吧！"}},
      {"en work", en, true, PhaseEndNotice{"Tomato's ripe! 🍅", "Time for a break"}},
      {"en break", en, false, PhaseEndNotice{"Break's over", "Start your next pomodoro!"}},
      {"unknown language", unknownLanguage, true, PhaseEndNotice{"Tomato's ripe! 🍅", "Time for a break"}},
      {"custom work", custom, true, PhaseEndNotice{"Done", "Time for a break"}},
      {"custom break", custom, false, PhaseEndNotice{"Break's over", "Back to it"}},
      {"foreground work", foreground, true, std::nullopt},
      {"foreground break", foreground, false, std::nullopt},
      {"split: work", splitSystem, true, std::nullopt},
      {"split: break", splitSystem, false, PhaseEndNotice{"休息结束", "开始下一个番茄吧！"}},
      {"split off", splitIgnored, false, std::nullopt},
      {"split foreground", splitForeground, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto notice = phaseEndNotice(c.wasWork, c.settings);
    // Presence is checked first, so a missing or unexpected notice fails with the case name before
    // any field is compared.
    EXPECT_EQ(notice.has_value(), c.expected.has_value()) << c.name;
    if (notice && c.expected) {
      EXPECT_EQ(notice->title, c.expected->title) << c.name;
      EXPECT_EQ(notice->body, c.expected->body) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm
