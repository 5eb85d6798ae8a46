/*
 * Tests the repeat rules for recurring tasks: the JSON text form, equality and hashing of
 * RepeatConfig, which type names repeat, name-based ids for instances and subtask copies, and the
 * date arithmetic that places each occurrence. Calendar tests run once per time zone through a
 * parameterised fixture. This matters because initialDeadline reads the local date and
 * nextDeadline keeps local wall-clock time, while nextOccurrence works on UTC fields. Expected
 * values are built with date, utc and local, each fixing a different kind of instant.
 */
#include "data/models/repeat_rules.h"
#include "data/local/encoding.h"
#include "data/models/repeat_config.h"
#include "support/env.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// A date as the instant used for date-only values; the initial-deadline test requires these to sit
// at 00:00 UTC.
QDateTime date(int y, int m, int d) {
  return encoding::dateToInstant(QDate(y, m, d));
}
QDateTime utc(int y, int m, int d, int h, int mi) {
  return QDateTime(QDate(y, m, d), QTime(h, mi), Qt::UTC);
}
// Wall-clock time in the zone the running test has set, unlike utc.
QDateTime local(int y, int m, int d, int h, int mi) {
  return QDateTime(QDate(y, m, d), QTime(h, mi), Qt::LocalTime);
}

// A config with only a day list and neither lunar field.
std::optional<RepeatConfig> days(QList<int> list) {
  return RepeatConfig{std::move(list), std::nullopt, std::nullopt};
}

// Compared as text so that a failure prints readable instants.
std::string show(const std::optional<QDateTime>& t) {
  // Absent values print as none, so an absent result cannot print like an instant.
  return t ? t->toUTC().toString(Qt::ISODate).toStdString() : std::string("none");
}

}  // namespace

// ---- RepeatConfig text form ----

TEST(RepeatConfig, ReadsWellFormedAndRejectsMalformedText) {
  // Parsing ignores key order, spacing, missing keys and extra keys, and reads null days as
  // absent. Any of the following gives nullopt for the whole config: empty or absent text, a
  // non-object, a days value that is not a list, a list entry that is not a whole number or is as
  // large as 1e12, or a lunar field that is not a whole number.
  const RepeatConfig weekdays{QList<int>{1, 3, 5}, std::nullopt, std::nullopt};
  const RepeatConfig none{};
  const RepeatConfig lunar{std::nullopt, 8, 15};
  struct Case {
    std::optional<QString> text;
    std::optional<RepeatConfig> expected;
  };
  const Case cases[] = {
      {QString("{\"days\":[1,3,5],\"lunarMonth\":null,\"lunarDay\":null}"), weekdays},
      {QString("{\"lunarDay\":null,\"days\":[1,3,5]}"), weekdays},  // key order and missing keys do not matter
      {QString(" { \"days\" : [ 1 , 3 , 5 ] } "), weekdays},
      {QString("{}"), none},
      {QString("{\"days\":null}"), none},
      {QString("{\"days\":[]}"), RepeatConfig{QList<int>{}, std::nullopt, std::nullopt}},
      {QString("{\"days\":null,\"lunarMonth\":8,\"lunarDay\":15}"), lunar},
      {QString("{\"days\":[1],\"extra\":\"ignored\"}"), days({1})},
      {std::nullopt, std::nullopt},
      {QString(""), std::nullopt},
      {QString("not json"), std::nullopt},
      {QString("{\"days\":[1,3"), std::nullopt},
      {QString("[1,3,5]"), std::nullopt},
      {QString("null"), std::nullopt},
      {QString("\"weekly\""), std::nullopt},
      {QString("{\"days\":\"1,3,5\"}"), std::nullopt},
      {QString("{\"days\":5}"), std::nullopt},
      {QString("{\"days\":[1,\"3\"]}"), std::nullopt},
      {QString("{\"days\":[1,2.5]}"), std::nullopt},
      {QString("{\"days\":[1,null]}"), std::nullopt},
      {QString("{\"days\":[1e12]}"), std::nullopt},
      {QString("{\"days\":[1],\"lunarMonth\":\"8\"}"), std::nullopt},
      {QString("{\"days\":[1],\"lunarDay\":1.5}"), std::nullopt},
      {QString("{\"days\":[1],\"lunarDay\":{}}"), std::nullopt},
  };
  for (const Case& c : cases) {
    // Absent text prints as <absent> so it is not confused with the empty-string case in a trace.
    SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
    EXPECT_EQ(RepeatConfig::fromJsonString(c.text), c.expected);
  }
}

// Output has no spaces, all three keys in the order days, lunarMonth, lunarDay, and null for
// absent values. Numbers are written without range checks, so 0 and -1 round-trip unchanged.
TEST(RepeatConfig, WritesCompactTextInFixedKeyOrderAndReadsItBack) {
  struct Case {
    RepeatConfig config;
    QString text;
  };
  const Case cases[] = {
      {RepeatConfig{QList<int>{1, 3, 5}, std::nullopt, std::nullopt},
       QString("{\"days\":[1,3,5],\"lunarMonth\":null,\"lunarDay\":null}")},
      {RepeatConfig{}, QString("{\"days\":null,\"lunarMonth\":null,\"lunarDay\":null}")},
      {RepeatConfig{QList<int>{}, 1, 30}, QString("{\"days\":[],\"lunarMonth\":1,\"lunarDay\":30}")},
      {RepeatConfig{QList<int>{31}, 0, -1}, QString("{\"days\":[31],\"lunarMonth\":0,\"lunarDay\":-1}")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.config.toJsonString(), c.text);
    EXPECT_EQ(RepeatConfig::fromJsonString(c.text), c.config) << c.text.toStdString();
  }
}

// Absent days differ from an empty list and list order matters, so the six-element set holds five
// configs. Only a and sameAsA merge, and they also hash alike.
TEST(RepeatConfig, EqualityAndHashTellAbsentDaysFromEmptyOnes) {
  const RepeatConfig absent{};
  const RepeatConfig empty{QList<int>{}, std::nullopt, std::nullopt};
  const RepeatConfig a{QList<int>{1, 3}, 2, 4};
  const RepeatConfig sameAsA{QList<int>{1, 3}, 2, 4};
  const RepeatConfig otherOrder{QList<int>{3, 1}, 2, 4};
  const RepeatConfig otherLunar{QList<int>{1, 3}, 2, std::nullopt};

  EXPECT_EQ(absent, RepeatConfig{});
  EXPECT_EQ(a, sameAsA);
  EXPECT_EQ(qHash(a), qHash(sameAsA));
  EXPECT_NE(absent, empty);
  EXPECT_NE(a, otherOrder);
  EXPECT_NE(a, otherLunar);

  const QSet<RepeatConfig> set{absent, empty, a, sameAsA, otherOrder, otherLunar};
  EXPECT_EQ(set.size(), 5);
}

// ---- Types and ids ----

TEST(RepeatRules, TellsRepeatingTypes) {
  // daily and yearly_lunar repeat; none, empty text and an absent type do not.
  EXPECT_TRUE(repeat::isRepeating(QString("daily")));
  EXPECT_TRUE(repeat::isRepeating(QString("yearly_lunar")));
  EXPECT_FALSE(repeat::isRepeating(QString("none")));
  EXPECT_FALSE(repeat::isRepeating(QString("")));
  EXPECT_FALSE(repeat::isRepeating(std::nullopt));
}

// An instance id depends only on the template id and the instant. The same midnight, whether made
// from a date, as a UTC time or moved to another zone, gives one id, while another day or template
// gives another. Subtask copy ids likewise change with the instance id.
TEST(RepeatRules, DerivesNameBasedIdsThatMatchRfc4122) {
  test::ScopedTimeZone tz("Asia/Shanghai");
  // Reference values computed independently (RFC 4122 v5, SHA-1, URL namespace).
  EXPECT_EQ(repeat::instanceId("tpl-1", date(2025, 3, 6)), "60a3a5a1-cc77-521d-ba1c-6b17364fe4fd");
  EXPECT_EQ(repeat::instanceId("tpl-1", utc(2025, 3, 6, 0, 0)), "60a3a5a1-cc77-521d-ba1c-6b17364fe4fd");
  EXPECT_EQ(repeat::subtaskCopyId("inst-1", "sub-1"), "d4f4acf0-cc57-50b4-993f-a3cabe7efcec");

  // The id depends on the instant, not on how the value is zoned; other instants give other ids.
  EXPECT_EQ(repeat::instanceId("tpl-1", date(2025, 3, 6).toTimeZone(QTimeZone("America/Los_Angeles"))),
            repeat::instanceId("tpl-1", date(2025, 3, 6)));
  EXPECT_NE(repeat::instanceId("tpl-1", date(2025, 3, 7)), repeat::instanceId("tpl-1", date(2025, 3, 6)));
  EXPECT_NE(repeat::instanceId("tpl-2", date(2025, 3, 6)), repeat::instanceId("tpl-1", date(2025, 3, 6)));
  EXPECT_NE(repeat::subtaskCopyId("inst-2", "sub-1"), repeat::subtaskCopyId("inst-1", "sub-1"));
}

// ---- Calendar arithmetic, in several zones ----

class RepeatDates : public ::testing::TestWithParam<const char*> {
 protected:
  // Built with each test object and kept for the whole test, so every case runs under the zone
  // named by the parameter.
  test::ScopedTimeZone tz_{GetParam()};
};

// Zero offset, a zone west of UTC with daylight saving, and one east of UTC, so a date slipping
// either way shows up.
INSTANTIATE_TEST_SUITE_P(Zones, RepeatDates, ::testing::Values("UTC", "America/Los_Angeles", "Asia/Shanghai"));

// initialDeadline takes the local date of now, so 00:30 and 23:30 both stay on that local day. It
// then moves forward to the first listed day on or after it: weekdays 1 for Monday to 7 for
// Sunday, or days of the month. No list, an empty list or only unusable entries keep today. Day 31
// seen on 10 April skips April and lands on 31 May, while day 30 seen on 31 January clamps to 28
// February.
TEST_P(RepeatDates, InitialDeadlineCountsFromTheLocalDateOfNow) {
  struct Case {
    const char* type;
    std::optional<RepeatConfig> cfg;
    QDateTime now;  // local wall-clock time
    QDateTime expected;
  };
  // 5 March 2025 is a Wednesday.
  const Case cases[] = {
      {"daily", std::nullopt, local(2025, 3, 5, 10, 0), date(2025, 3, 5)},
      {"daily", std::nullopt, local(2025, 3, 5, 23, 30), date(2025, 3, 5)},
      {"daily", std::nullopt, local(2025, 3, 5, 0, 30), date(2025, 3, 5)},
      {"yearly", std::nullopt, local(2024, 2, 29, 12, 0), date(2024, 2, 29)},
      {"yearly_lunar", RepeatConfig{std::nullopt, 8, 15}, local(2025, 3, 5, 12, 0), date(2025, 3, 5)},
      {"weekly", std::nullopt, local(2025, 3, 5, 12, 0), date(2025, 3, 5)},
      {"weekly", days({}), local(2025, 3, 5, 12, 0), date(2025, 3, 5)},
      {"weekly", days({1, 3, 5}), local(2025, 3, 5, 23, 30), date(2025, 3, 5)},
      {"weekly", days({1, 3, 5}), local(2025, 3, 6, 0, 30), date(2025, 3, 7)},
      {"weekly", days({1, 3, 5}), local(2025, 3, 8, 12, 0), date(2025, 3, 10)},
      {"weekly", days({5, 1, 3}), local(2025, 3, 6, 12, 0), date(2025, 3, 7)},
      {"weekly", days({1, 2}), local(2025, 3, 9, 12, 0), date(2025, 3, 10)},
      {"weekly", days({7}), local(2025, 3, 9, 12, 0), date(2025, 3, 9)},
      {"weekly", days({0, 9}), local(2025, 3, 6, 12, 0), date(2025, 3, 6)},  // no usable day: same weekday
      {"monthly", std::nullopt, local(2025, 4, 10, 12, 0), date(2025, 4, 10)},
      {"monthly", days({31}), local(2025, 4, 10, 12, 0), date(2025, 5, 31)},
      {"monthly", days({15}), local(2025, 4, 10, 12, 0), date(2025, 4, 15)},
      {"monthly", days({10}), local(2025, 4, 10, 23, 30), date(2025, 4, 10)},
      {"monthly", days({5}), local(2025, 4, 10, 12, 0), date(2025, 5, 5)},
      {"monthly", days({20, 5}), local(2025, 4, 10, 12, 0), date(2025, 4, 20)},
      {"monthly", days({30}), local(2025, 1, 31, 12, 0), date(2025, 2, 28)},
      {"monthly", days({29}), local(2024, 2, 10, 12, 0), date(2024, 2, 29)},
      {"monthly", days({3}), local(2025, 12, 31, 12, 0), date(2026, 1, 3)},
      {"monthly", days({0, 45}), local(2025, 4, 10, 12, 0), date(2025, 4, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " at " + c.now.toString(Qt::ISODate).toStdString());
    const QDateTime got = repeat::initialDeadline(QString(c.type), c.cfg, c.now);
    EXPECT_EQ(show(got), show(c.expected));
    // Results must be midnight UTC like date values, whatever the zone, so a result built at local
    // midnight fails here under the two non-UTC zones.
    EXPECT_EQ(got.toUTC().time(), QTime(0, 0));
  }
}

// nextOccurrence steps from base's UTC date, so all three zones must agree. Daily and weekly keep
// base's UTC time of day, adding exactly 24 hours per day even across a clock change; monthly and
// yearly return midnight dates. Without a list, monthly keeps the day number clamped to the
// month's end: 31 January gives 28 February, which then gives 28 March. Yearly from 29 February
// rolls on to 1 March.
TEST_P(RepeatDates, NextOccurrenceWorksOnUtcFields) {
  struct Case {
    const char* type;
    std::optional<RepeatConfig> cfg;
    QDateTime base;
    std::optional<QDateTime> expected;
  };
  // With a list, the result is the first listed day strictly after base, wrapping into the next
  // week or month, and list order does not matter. Weekdays 0 and 8 fall back to plain weekly.
  // Monthly day 31 clamps to 30 June yet returns to 31 in July, and days 30 and 31 from 28
  // February give 30 March. Non-repeating or unknown types and an invalid base give nullopt.
  const Case cases[] = {
      {"daily", std::nullopt, date(2025, 3, 5), date(2025, 3, 6)},
      {"daily", std::nullopt, date(2025, 12, 31), date(2026, 1, 1)},
      {"daily", std::nullopt, utc(2025, 3, 5, 17, 30), utc(2025, 3, 6, 17, 30)},
      {"daily", std::nullopt, utc(2025, 3, 8, 17, 0), utc(2025, 3, 9, 17, 0)},  // exact 24 hours over a clock change
      {"weekly", std::nullopt, date(2025, 3, 5), date(2025, 3, 12)},
      {"weekly", days({}), date(2025, 3, 5), date(2025, 3, 12)},
      {"weekly", days({1, 3, 5}), date(2025, 3, 5), date(2025, 3, 7)},
      {"weekly", days({1, 3, 5}), date(2025, 3, 7), date(2025, 3, 10)},
      {"weekly", days({1, 3, 5}), date(2025, 3, 9), date(2025, 3, 10)},
      {"weekly", days({1, 3, 5}), date(2025, 3, 10), date(2025, 3, 12)},
      {"weekly", days({1, 3, 5}), utc(2025, 3, 7, 17, 30), utc(2025, 3, 10, 17, 30)},
      {"weekly", days({3}), date(2025, 3, 5), date(2025, 3, 12)},
      {"weekly", days({5, 1, 3}), date(2025, 3, 7), date(2025, 3, 10)},  // unsorted list skips no day
      {"weekly", days({0, 8}), date(2025, 3, 5), date(2025, 3, 12)},
      {"monthly", std::nullopt, date(2025, 1, 31), date(2025, 2, 28)},
      {"monthly", std::nullopt, date(2024, 1, 31), date(2024, 2, 29)},
      {"monthly", std::nullopt, date(2025, 2, 28), date(2025, 3, 28)},
      {"monthly", std::nullopt, date(2025, 12, 15), date(2026, 1, 15)},
      {"monthly", std::nullopt, utc(2025, 3, 5, 17, 30), date(2025, 4, 5)},
      {"monthly", days({31}), date(2025, 5, 31), date(2025, 6, 30)},
      {"monthly", days({31}), date(2025, 6, 30), date(2025, 7, 31)},
      {"monthly", days({31}), date(2025, 1, 31), date(2025, 2, 28)},
      {"monthly", days({1, 15}), date(2025, 3, 10), date(2025, 3, 15)},
      {"monthly", days({1, 15}), date(2025, 3, 15), date(2025, 4, 1)},
      {"monthly", days({15, 1}), date(2025, 3, 20), date(2025, 4, 1)},  // unsorted list skips no day
      {"monthly", days({30, 31}), date(2025, 1, 31), date(2025, 2, 28)},
      {"monthly", days({30, 31}), date(2025, 2, 28), date(2025, 3, 30)},
      {"monthly", days({5}), date(2025, 12, 5), date(2026, 1, 5)},
      {"yearly", std::nullopt, date(2024, 2, 29), date(2025, 3, 1)},
      {"yearly", std::nullopt, date(2023, 2, 28), date(2024, 2, 28)},
      {"yearly", std::nullopt, date(2025, 3, 5), date(2026, 3, 5)},
      {"yearly", std::nullopt, utc(2025, 3, 5, 17, 30), date(2026, 3, 5)},
      {"yearly_lunar", RepeatConfig{std::nullopt, 8, 15}, date(2024, 2, 29), date(2025, 3, 1)},
      {"none", std::nullopt, date(2025, 3, 5), std::nullopt},
      {"", std::nullopt, date(2025, 3, 5), std::nullopt},
      {"hourly", std::nullopt, date(2025, 3, 5), std::nullopt},
      {"daily", std::nullopt, QDateTime(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " from " + show(c.base) + " days " +
                 (c.cfg ? c.cfg->toJsonString().toStdString() : "none"));
    EXPECT_EQ(show(repeat::nextOccurrence(QString(c.type), c.cfg, c.base)), show(c.expected));
  }
}

// Chains initialDeadline and nextOccurrence, feeding each result back in. In the monthly series,
// day 31 clamps to 30 June and returns to 31 in July rather than drifting to the 30th.
TEST_P(RepeatDates, SeriesFromTheCalendarExamples) {
  struct Case {
    const char* type;
    std::optional<RepeatConfig> cfg;
    QDateTime now;
    QList<QDateTime> dates;  // the first due date, then each next one
  };
  const Case cases[] = {
      {"daily", std::nullopt, local(2025, 3, 5, 9, 0), {date(2025, 3, 5), date(2025, 3, 6), date(2025, 3, 7)}},
      {"weekly", days({1, 3, 5}), local(2025, 3, 5, 9, 0), {date(2025, 3, 5), date(2025, 3, 7), date(2025, 3, 10)}},
      {"monthly",
       days({31}),
       local(2025, 4, 10, 9, 0),
       {date(2025, 5, 31), date(2025, 6, 30), date(2025, 7, 31), date(2025, 8, 31)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    QDateTime d = repeat::initialDeadline(QString(c.type), c.cfg, c.now);
    EXPECT_EQ(show(d), show(c.dates.first()));
    for (qsizetype i = 1; i < c.dates.size(); ++i) {
      // An absent result becomes an invalid time, so the loop shows a mismatch rather than
      // dereferencing an empty optional.
      d = repeat::nextOccurrence(QString(c.type), c.cfg, d).value_or(QDateTime());
      EXPECT_EQ(show(d), show(c.dates[i]));
    }
  }
}

// nextDeadline moves a timed deadline to the next date at the same local wall-clock time, so
// across a daylight-saving change its UTC offset shifts. Date-only or missing deadlines become the
// next date itself. The expected values hold whichever form repeatInstanceDate takes.
TEST_P(RepeatDates, NextDeadlineKeepsTheLocalTimeOfDay) {
  // The forms a task's repeatInstanceDate may take: the midnight instant of the deadline's
  // calendar date, the timed deadline itself, or nothing.
  enum class Own { CalendarDate, SameAsDeadline, None };
  struct Case {
    const char* type;
    std::optional<QDateTime> deadline;
    bool dateOnly;
    Own own;  // what the instance's repeat_instance_date holds
    QDateTime expected;
  };
  const Case cases[] = {
      // Date-only or missing deadline: the next date itself.
      {"daily", date(2025, 3, 5), true, Own::CalendarDate, date(2025, 3, 6)},
      {"monthly", date(2025, 1, 31), true, Own::CalendarDate, date(2025, 2, 28)},
      {"daily", std::nullopt, false, Own::CalendarDate, date(2025, 3, 6)},
      // Timed deadline on its instance's date, morning and evening (which fall on other UTC dates in
      // zones east and west of UTC).
      {"daily", local(2025, 3, 5, 9, 0), false, Own::CalendarDate, local(2025, 3, 6, 9, 0)},
      {"daily", local(2025, 3, 5, 7, 0), false, Own::CalendarDate, local(2025, 3, 6, 7, 0)},
      {"daily", local(2025, 3, 5, 20, 0), false, Own::CalendarDate, local(2025, 3, 6, 20, 0)},
      {"monthly", local(2025, 1, 31, 20, 0), false, Own::CalendarDate, local(2025, 2, 28, 20, 0)},
      {"yearly", local(2024, 2, 29, 7, 0), false, Own::CalendarDate, local(2025, 3, 1, 7, 0)},
      // The same wall-clock time after a daylight-saving change (US clocks moved on 9 March 2025).
      {"weekly", local(2025, 3, 7, 9, 0), false, Own::CalendarDate, local(2025, 3, 14, 9, 0)},
      {"daily", local(2025, 11, 1, 23, 30), false, Own::CalendarDate, local(2025, 11, 2, 23, 30)},
      // Rows whose instance date is the timed deadline itself, or that have none (older rows).
      {"daily", local(2025, 1, 10, 20, 0), false, Own::SameAsDeadline, local(2025, 1, 11, 20, 0)},
      {"monthly", local(2025, 1, 10, 20, 0), false, Own::SameAsDeadline, local(2025, 2, 10, 20, 0)},
      {"monthly", local(2025, 1, 10, 7, 0), false, Own::None, local(2025, 2, 10, 7, 0)},
      {"yearly", local(2025, 1, 10, 20, 0), false, Own::None, local(2026, 1, 10, 20, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " deadline " + show(c.deadline));
    Task t;
    t.deadline = c.deadline;
    t.deadlineIsDateOnly = c.dateOnly;
    if (c.own == Own::CalendarDate) {
      // A fixed day when there is no deadline, the stored date for a date-only one, and otherwise
      // the deadline's local date rather than its UTC date.
      const QDate d = !c.deadline  ? QDate(2025, 3, 5)
                      : c.dateOnly ? encoding::instantToDate(*c.deadline)
                                   : c.deadline->toLocalTime().date();
      t.repeatInstanceDate = encoding::dateToInstant(d);
    } else if (c.own == Own::SameAsDeadline) {
      t.repeatInstanceDate = c.deadline;
    }
    // repeatInstanceDate comes first and then the deadline, so the None cases step from the timed
    // deadline itself.
    const QDateTime base = t.repeatInstanceDate.value_or(t.deadline.value_or(QDateTime()));
    const auto next = repeat::nextOccurrence(QString(c.type), std::nullopt, base);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(show(repeat::nextDeadline(t, *next)), show(c.expected));
  }
}

// shiftedReminder keeps the signed gap between reminder and deadline. A reminder at 8:45 before a
// 9:00 deadline becomes 8:45 on the new day, one at 9:30 stays 30 minutes after, and a date-only
// deadline with a reminder 15 hours earlier keeps the 15 hours. Without a deadline or a reminder,
// the result is absent.
TEST_P(RepeatDates, ShiftedReminderKeepsItsLeadTime) {
  struct Case {
    std::optional<QDateTime> deadline;
    std::optional<QDateTime> reminder;
    QDateTime newDeadline;
    std::optional<QDateTime> expected;
  };
  const Case cases[] = {
      {date(2025, 3, 5), date(2025, 3, 5).addSecs(-15 * 3600), date(2025, 3, 6), date(2025, 3, 6).addSecs(-15 * 3600)},
      {local(2025, 3, 5, 9, 0), local(2025, 3, 5, 8, 45), local(2025, 3, 12, 9, 0), local(2025, 3, 12, 8, 45)},
      {local(2025, 3, 5, 9, 0), local(2025, 3, 5, 9, 30), local(2025, 3, 6, 9, 0), local(2025, 3, 6, 9, 30)},
      {std::nullopt, local(2025, 3, 5, 8, 45), local(2025, 3, 12, 9, 0), std::nullopt},
      {local(2025, 3, 5, 9, 0), std::nullopt, local(2025, 3, 12, 9, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.deadline));
    const auto got = repeat::shiftedReminder(c.deadline, c.reminder, c.newDeadline);
    EXPECT_EQ(show(got), show(c.expected));
    if (got) {
      // Checks the gap itself in milliseconds, not just the printed instant.
      EXPECT_EQ(got->msecsTo(c.newDeadline), c.reminder->msecsTo(*c.deadline));
    }
  }
}
