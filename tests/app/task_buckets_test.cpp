// Deadline buckets, deadline colours and reminder texts of the task list, in several time zones and
// across the nights the clocks change.

#include "features/tasks/task_groups.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"
#include "support/env.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Builds a local wall-clock time with no explicit zone, so the instant it names depends on the
// zone in effect. The DST tests therefore rebuild these values after switching zones.
QDateTime local(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// A task whose deadline is an exact instant; only the id and the deadline are set.
Task timed(const char* id, QDateTime deadline) {
  Task t;
  t.id = id;
  t.deadline = deadline;
  return t;
}

// A date-only deadline is stored as 00:00 UTC of its date.
Task dateOnly(const char* id, QDate d) {
  Task t;
  t.id = id;
  // Converting to local time can move the instant off its date: 2025-06-18 00:00 UTC is 17:00 on
  // the 17th in Los Angeles. The date-today case still expects Today there, so a date-only
  // deadline has to be bucketed by its own date, not by the local date of this instant.
  t.deadline = QDateTime(d, QTime(0, 0), Qt::UTC).toLocalTime();
  t.deadlineIsDateOnly = true;
  return t;
}

Task noDeadline(const char* id) {
  Task t;
  t.id = id;
  return t;
}

// Today and None both come from the now list and differ only in whether the task has a deadline.
// Overdue comes from overdueIds and Later from later.
enum class Bucket { Overdue, Today, None, Later };

// Order matters: overdue tasks also sit in the now list (see the next test). overdueIds is checked
// before the now scan, or an overdue task would read as Today.
Bucket bucketOf(const DeadlineSplit& s, const QString& id) {
  for (const Task& t : s.later)
    if (t.id == id) return Bucket::Later;
  if (s.overdueIds.contains(id)) return Bucket::Overdue;
  for (const Task& t : s.now)
    if (t.id == id) return t.deadline ? Bucket::Today : Bucket::None;
  // A task found nowhere is a failure of its own; returning None lets the loop go on to the
  // remaining cases.
  ADD_FAILURE() << "task " << id.toStdString() << " in no bucket";
  return Bucket::None;
}

// Names let EXPECT_STREQ print both the bucket got and the bucket expected.
const char* name(Bucket b) {
  switch (b) {
    case Bucket::Overdue:
      return "overdue";
    case Bucket::Today:
      return "today";
    case Bucket::None:
      return "none";
    case Bucket::Later:
      return "later";
  }
  return "?";
}

// Each test runs with the zone named by its parameter, set when the fixture is built and before
// the body makes any local times.
class TaskBuckets : public ::testing::TestWithParam<const char*> {
 protected:
  test::ScopedTimeZone tz_{GetParam()};
};

// Three zones: UTC, one behind (Los Angeles, UTC−7 in June) and one ahead (Shanghai, UTC+8). A
// date-only deadline's midnight UTC then lands at 00:00, at 17:00 the day before, or at 08:00 the
// same day.
INSTANTIATE_TEST_SUITE_P(Zones, TaskBuckets, ::testing::Values("UTC", "America/Los_Angeles", "Asia/Shanghai"));

TEST_P(TaskBuckets, SplitsByLocalCalendarDay) {
  const QDateTime now = local(2025, 6, 18, 10, 0);
  struct Case {
    Task task;
    Bucket expected;
  };
  // Boundaries of today: a time already past earlier today stays Today, and so do 00:00 and 23:59
  // of today. 23:59 yesterday is Overdue and 00:00 tomorrow is Later.
  const Case cases[] = {
      {dateOnly("date-today", QDate(2025, 6, 18)), Bucket::Today},
      {dateOnly("date-yesterday", QDate(2025, 6, 17)), Bucket::Overdue},
      {dateOnly("date-tomorrow", QDate(2025, 6, 19)), Bucket::Later},
      {timed("timed-0800", local(2025, 6, 18, 8, 0)), Bucket::Today},  // past, but today: not overdue
      {timed("timed-midnight", local(2025, 6, 18, 0, 0)), Bucket::Today},
      {timed("timed-before-midnight", local(2025, 6, 17, 23, 59)), Bucket::Overdue},
      {timed("timed-2359", local(2025, 6, 18, 23, 59)), Bucket::Today},
      {timed("timed-next-midnight", local(2025, 6, 19, 0, 0)), Bucket::Later},
      {noDeadline("none"), Bucket::None},
  };
  QList<Task> tasks;
  for (const auto& c : cases) tasks << c.task;
  const DeadlineSplit split = splitByDeadline(tasks, now);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task.id.toStdString());
    EXPECT_STREQ(name(bucketOf(split, c.task.id)), name(c.expected));
  }
}

TEST_P(TaskBuckets, NowListIsOverdueThenTodayThenNoneEachInInputOrder) {
  const QDateTime now = local(2025, 6, 18, 10, 0);
  // The input mixes the buckets. The expected now list takes overdue o1 (index 2) and o2 (index
  // 6), then t1 and t2, then n1 and n2, keeping input order within each group. l1 goes only to
  // later.
  const QList<Task> tasks = {noDeadline("n1"),
                             dateOnly("t1", QDate(2025, 6, 18)),
                             dateOnly("o1", QDate(2025, 6, 1)),
                             noDeadline("n2"),
                             dateOnly("l1", QDate(2025, 7, 1)),
                             timed("t2", local(2025, 6, 18, 9, 0)),
                             dateOnly("o2", QDate(2025, 6, 17))};
  const DeadlineSplit split = splitByDeadline(tasks, now);
  QStringList order;
  for (const Task& t : split.now) order << t.id;
  EXPECT_EQ(order, (QStringList{"o1", "o2", "t1", "t2", "n1", "n2"}));
  ASSERT_EQ(split.later.size(), 1);
  EXPECT_EQ(split.later[0].id, "l1");
  // overdueIds names exactly the overdue tasks, which also stay at the head of now.
  EXPECT_EQ(split.overdueIds, (QSet<QString>{"o1", "o2"}));
}

TEST(TaskBucketsDst, TomorrowStartsAtTheNextLocalMidnight) {
  // Nights of 23 and 25 hours: a fixed 24 hours after today's midnight would be 01:00 or 23:00.
  struct Case {
    const char* zone;
    QDateTime now;       // local wall-clock time in the zone
    QDate date;          // a date-only deadline, or
    QDateTime deadline;  // a timed one (local wall-clock time in the zone)
    Bucket expected;
  };
  // In 2025 Berlin's clocks change on 30 March (a 23-hour day) and 26 October (25 hours), and Los
  // Angeles's on 9 March and 2 November. In Berlin, 24 hours after midnight on 30 March is 01:00
  // on the 31st, so 00:30 on the 31st would wrongly count as Today. On 26 October it is 23:00, so
  // 23:30 would wrongly count as Later.
  const Case cases[] = {
      {"Europe/Berlin", local(2025, 3, 30, 12, 0), QDate(2025, 3, 31), {}, Bucket::Later},
      {"Europe/Berlin", local(2025, 3, 30, 12, 0), {}, local(2025, 3, 31, 0, 30), Bucket::Later},
      {"Europe/Berlin", local(2025, 10, 26, 12, 0), {}, local(2025, 10, 26, 23, 30), Bucket::Today},
      {"Europe/Berlin", local(2025, 10, 26, 12, 0), QDate(2025, 10, 27), {}, Bucket::Later},
      {"Europe/Berlin", local(2025, 10, 26, 12, 0), QDate(2025, 10, 26), {}, Bucket::Today},
      {"America/Los_Angeles", local(2025, 3, 9, 12, 0), {}, local(2025, 3, 10, 0, 30), Bucket::Later},
      {"America/Los_Angeles", local(2025, 11, 2, 12, 0), {}, local(2025, 11, 2, 23, 30), Bucket::Today},
      {"America/Los_Angeles", local(2025, 11, 3, 0, 30), {}, local(2025, 11, 2, 23, 30), Bucket::Overdue},
  };
  for (const auto& c : cases) {
    // Set per case, so each case's local times are read in its own zone.
    test::ScopedTimeZone tz(c.zone);
    // Instants are made inside the zone: a local time means the zone's wall clock.
    const QDateTime now(c.now.date(), c.now.time());
    // The timed deadline is rebuilt inside the zone like now; the date-only one goes through
    // dateOnly, which converts inside the zone.
    const Task task =
        c.date.isValid() ? dateOnly("t", c.date) : timed("t", QDateTime(c.deadline.date(), c.deadline.time()));
    SCOPED_TRACE(std::string(c.zone) + " now " + now.toString(Qt::ISODate).toStdString() + " deadline " +
                 (c.date.isValid() ? c.date.toString(Qt::ISODate) : c.deadline.toString(Qt::ISODate)).toStdString());
    // The last case shows the other side: at 00:30 on 3 November, 23:30 the night before is
    // already Overdue.
    EXPECT_STREQ(name(bucketOf(splitByDeadline({task}, now), task.id)), name(c.expected));
  }
}

TEST(TaskBucketsDst, NextLocalMidnightFollowsTheCalendar) {
  test::ScopedTimeZone tz("Europe/Berlin");
  EXPECT_EQ(nextLocalMidnight(local(2025, 3, 30, 12, 0)), local(2025, 3, 31, 0, 0));
  // From midnight to the next local midnight is 23 hours on the spring-forward day and 25 on the
  // fall-back day. From noon, the result is still 00:00 of the next date.
  EXPECT_EQ(local(2025, 3, 30, 0, 0).secsTo(nextLocalMidnight(local(2025, 3, 30, 0, 0))), 23 * 3600);
  EXPECT_EQ(local(2025, 10, 26, 0, 0).secsTo(nextLocalMidnight(local(2025, 10, 26, 0, 0))), 25 * 3600);
}

// Deleted tasks are dropped at every level, but completed ones only at top level: sub2 stays under
// open and subGone does not. The orphan is still filed under its absent parent's id and does not
// join now.
TEST(TaskGrouping, DropsDeletedAndCompletedTopLevelAndKeepsSubtasksByParent) {
  test::ScopedTimeZone tz("UTC");
  Task open = noDeadline("open");
  Task done = noDeadline("done");
  done.isCompleted = true;
  Task gone = noDeadline("gone");
  gone.deletedAt = local(2025, 1, 1, 0, 0);
  Task sub1 = noDeadline("sub1");
  sub1.parentId = "open";
  Task sub2 = noDeadline("sub2");
  sub2.parentId = "open";
  sub2.isCompleted = true;
  Task subGone = noDeadline("subGone");
  subGone.parentId = "open";
  subGone.deletedAt = local(2025, 1, 1, 0, 0);
  Task orphan = noDeadline("orphan");
  orphan.parentId = "missing";
  const TaskGroups g = groupTasks({open, done, gone, sub1, sub2, subGone, orphan}, local(2025, 6, 18, 10, 0));
  ASSERT_EQ(g.now.size(), 1);
  EXPECT_EQ(g.now[0].id, "open");
  ASSERT_EQ(g.subtasksByParent.value("open").size(), 2);
  EXPECT_EQ(g.subtasksByParent.value("open")[0].id, "sub1");
  EXPECT_EQ(g.subtasksByParent.value("open")[1].id, "sub2");
  EXPECT_EQ(g.subtasksByParent.value("missing").size(), 1);
}

// ---- Deadline colours and reminder texts ----

class TaskTexts : public ::testing::TestWithParam<const char*> {
 protected:
  // The same zone parameter as TaskBuckets, used here for the tone and text tests.
  test::ScopedTimeZone tz_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Zones, TaskTexts, ::testing::Values("UTC", "America/Los_Angeles", "Asia/Shanghai"));

const char* toneName(DeadlineTone t) {
  switch (t) {
    case DeadlineTone::Hint:
      return "hint";
    case DeadlineTone::Warning:
      return "warning";
    case DeadlineTone::Error:
      return "error";
  }
  return "?";
}

// Error from the deadline instant on, including a time already past earlier today. Warning when
// the deadline is less than 24 hours ahead, and Hint from exactly 24 hours. A completed task is
// Hint even with yesterday's deadline.
TEST_P(TaskTexts, DeadlineColour) {
  const QDateTime now = local(2025, 6, 18, 10, 0);
  Task done = timed("done", local(2025, 6, 17, 8, 0));
  done.isCompleted = true;
  struct Case {
    Task task;
    DeadlineTone expected;
  };
  const Case cases[] = {
      {timed("0800-seen-at-1000", local(2025, 6, 18, 8, 0)), DeadlineTone::Error},
      {timed("exactly-now", now), DeadlineTone::Error},
      {timed("23h59-ahead", now.addSecs(23 * 3600 + 59 * 60)), DeadlineTone::Warning},
      {timed("24h-ahead", now.addSecs(24 * 3600)), DeadlineTone::Hint},
      {dateOnly("date-today", QDate(2025, 6, 18)), DeadlineTone::Warning},  // ends at midnight, 14 h away
      {dateOnly("date-yesterday", QDate(2025, 6, 17)), DeadlineTone::Error},
      {dateOnly("date-in-two-days", QDate(2025, 6, 20)), DeadlineTone::Hint},
      {done, DeadlineTone::Hint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task.id.toStdString());
    EXPECT_STREQ(toneName(deadlineTone(c.task, now)), toneName(c.expected));
  }
}

// The first field selects the 12-hour clock: false gives 09:05 and true gives 9:05 PM. The second
// field is the language.
const TimeOfDayFormat kEn24{false, QStringLiteral("en")};

// A date-only deadline prints as MM/dd whatever the clock, and a timed one adds the time. The
// Chinese 12-hour form puts 下午 before the time, and no deadline gives an empty string.
TEST_P(TaskTexts, DeadlineText) {
  const TimeOfDayFormat en12{true, QStringLiteral("en")};
  const TimeOfDayFormat zh12{true, QStringLiteral("zh")};
  for (const TimeOfDayFormat& clock : {kEn24, en12, zh12})
    EXPECT_EQ(deadlineText(dateOnly("d", QDate(2025, 3, 7)), clock), "03/07");
  EXPECT_EQ(deadlineText(timed("t", local(2025, 12, 31, 9, 5)), kEn24), "12/31 09:05");
  EXPECT_EQ(deadlineText(timed("t", local(2025, 12, 31, 21, 5)), en12), "12/31 9:05 PM");
  EXPECT_EQ(deadlineText(timed("t", local(2025, 12, 31, 21, 5)), zh12), "12/31 下午 9:05");
  EXPECT_EQ(deadlineText(noDeadline("n"), kEn24), "");
}

// Only same day, 1 day before and 1 week before, counted against the deadline's date, get a label.
// Any other gap falls back to the reminder's own date and time, shortened to just the time when
// the reminder is today, with or without a deadline.
TEST_P(TaskTexts, ReminderText) {
  const auto en = appStringsFor("en");
  const auto zh = appStringsFor("zh");
  const QDateTime now = local(2025, 6, 18, 10, 0);
  // Takes the task by value and returns a copy carrying the reminder.
  auto with = [](Task t, QDateTime reminder) {
    t.reminderAt = reminder;
    return t;
  };
  // Each text in English and Chinese on the 24-hour clock, then on the 12-hour clock.
  struct Case {
    const char* name;
    Task task;
    const char* en;
    const char* zh;
    const char* en12;
    const char* zh12;
  };
  const Case cases[] = {
      {"same day", with(timed("a", local(2025, 6, 20, 18, 0)), local(2025, 6, 20, 9, 0)), "Same day 09:00",
       "当天 09:00", "Same day 9:00 AM", "当天 上午 9:00"},
      {"day before", with(dateOnly("b", QDate(2025, 6, 20)), local(2025, 6, 19, 21, 30)), "1 day before 21:30",
       "前一天 21:30", "1 day before 9:30 PM", "前一天 下午 9:30"},
      {"week before", with(dateOnly("c", QDate(2025, 6, 27)), local(2025, 6, 20, 8, 0)), "1 week before 08:00",
       "提前一周 08:00", "1 week before 8:00 AM", "提前一周 上午 8:00"},
      {"two days before", with(dateOnly("d", QDate(2025, 6, 22)), local(2025, 6, 20, 8, 0)), "06/20 08:00",
       "06/20 08:00", "06/20 8:00 AM", "06/20 上午 8:00"},
      {"two days before, today", with(dateOnly("e", QDate(2025, 6, 20)), local(2025, 6, 18, 17, 0)), "17:00", "17:00",
       "5:00 PM", "下午 5:00"},
      {"no deadline, today", with(noDeadline("f"), local(2025, 6, 18, 23, 15)), "23:15", "23:15", "11:15 PM",
       "下午 11:15"},
      {"no deadline, tomorrow", with(noDeadline("g"), local(2025, 6, 19, 0, 5)), "06/19 00:05", "06/19 00:05",
       "06/19 12:05 AM", "06/19 上午 12:05"},
      {"after the deadline", with(dateOnly("h", QDate(2025, 6, 18)), local(2025, 6, 19, 7, 0)), "06/19 07:00",
       "06/19 07:00", "06/19 7:00 AM", "06/19 上午 7:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // value_or("-") makes a missing text fail as a visible "-" rather than an empty string.
    EXPECT_EQ(reminderText(c.task, now, *en, kEn24).value_or("-"), QString::fromUtf8(c.en));
    EXPECT_EQ(reminderText(c.task, now, *zh, {false, "zh"}).value_or("-"), QString::fromUtf8(c.zh));
    EXPECT_EQ(reminderText(c.task, now, *en, {true, "en"}).value_or("-"), QString::fromUtf8(c.en12));
    EXPECT_EQ(reminderText(c.task, now, *zh, {true, "zh"}).value_or("-"), QString::fromUtf8(c.zh12));
  }
  // A task with neither a reminder nor a deadline has no reminder text at all.
  EXPECT_FALSE(reminderText(noDeadline("none"), now, *en, kEn24).has_value());
}

TEST(TaskTextsDst, ReminderDaysAreCalendarDays) {
  // Across the spring-forward night a day is 23 hours: rounding whole days toward zero would give
  // "Same day" for a reminder the evening before and 6 days for one a week before.
  const auto en = appStringsFor("en");
  for (const char* zone : {"Europe/Berlin", "America/Los_Angeles"}) {
    test::ScopedTimeZone tz(zone);
    SCOPED_TRACE(zone);
    // The spring-forward date of each zone in 2025.
    const QDate change = QString(zone) == "Europe/Berlin" ? QDate(2025, 3, 30) : QDate(2025, 3, 9);
    // Noon ten days before the change, so neither reminder below falls on today's date.
    const QDateTime now = QDateTime(change.addDays(-10), QTime(12, 0));
    // The day of the change has 23 hours.
    Task dayBefore = timed("a", QDateTime(change.addDays(1), QTime(0, 30)));
    // The reminder is 45 minutes before the deadline but on the previous calendar date, so the
    // label must come from dates, not elapsed time.
    dayBefore.reminderAt = QDateTime(change, QTime(23, 45));
    EXPECT_EQ(reminderText(dayBefore, now, *en, kEn24).value_or("-"), "1 day before 23:45");
    Task weekBefore = dateOnly("b", change.addDays(3));
    // Seven calendar dates before the deadline date, but less than 7 × 24 hours before the
    // deadline's stored 00:00 UTC instant. Truncating the elapsed time to whole days would give 6.
    weekBefore.reminderAt = QDateTime(change.addDays(-4), QTime(9, 0));
    EXPECT_EQ(reminderText(weekBefore, now, *en, kEn24).value_or("-"), "1 week before 09:00");
  }
}

TEST(TaskTexts, RepeatLabelsCountsAndDialogText) {
  // repeatLabel returns Chinese labels without a strings object; "none" and no value both give an
  // empty label.
  EXPECT_EQ(repeatLabel(QString("daily")), "每天");
  EXPECT_EQ(repeatLabel(QString("yearly_lunar")), "每年（农历）");
  EXPECT_EQ(repeatLabel(QString("none")), "");
  EXPECT_EQ(repeatLabel(std::nullopt), "");

  Task t;
  // A default task gives an empty count. With an estimate the text is completed/estimated, and
  // without one it is just the completed count.
  EXPECT_EQ(tomatoCountText(t), "");
  t.estimatedPomodoros = 4;
  t.completedPomodoros = 1;
  EXPECT_EQ(tomatoCountText(t), "1/4");
  t.estimatedPomodoros.reset();
  t.completedPomodoros = 3;
  EXPECT_EQ(tomatoCountText(t), "3");

  const auto en = appStringsFor("en");
  const auto zh = appStringsFor("zh");
  EXPECT_EQ(subtaskProgressText(1, 3, *en), "1/3 sub-todos");
  EXPECT_EQ(subtaskProgressText(1, 3, *zh), "1/3 小土豆");
  EXPECT_EQ(openSubtasksText(1, *en), "This todo has 1 unfinished sub-todo. Mark it complete too?");
  EXPECT_EQ(openSubtasksText(2, *en), "This todo has 2 unfinished sub-todos. Mark them complete too?");
  EXPECT_EQ(openSubtasksText(2, *zh), "这个土豆下还有 2 个子土豆未完成，是否一起标记完成？");
}

}  // namespace
}  // namespace qm
