/*
 * Tests the pure history logic and chart helpers: calendar buckets per range mode, query windows
 * and current periods, filtering of detail items, tag slices and the task ranking, localized
 * labels, and chart scale, label stride and readouts. The bucket tests repeat every case in
 * several time zones under ScopedTimeZone and rebuild each QDateTime inside the zone, so the
 * wall-clock times are what is tested. Small builders make completed 25-minute work tomatoes,
 * tasks with a fixed creation time and completed potatoes. HistoryCounting supplies a shared task
 * table and a one-day period for the counting tests.
 */
#include "features/history/logic/chart_logic.h"
#include "features/history/logic/history_logic.h"
#include "l10n/app_localizations.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace qm::history {
namespace {

using test::ScopedTimeZone;

// Built in the local zone current at the call, noon by default.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// A completed work session of 25 minutes whose created and updated times equal its start.
PomodoroSession tomato(const QString& id, const QDateTime& start, std::optional<QString> taskId = std::nullopt) {
  PomodoroSession s;
  s.id = id;
  s.type = QStringLiteral("work");
  s.status = QStringLiteral("completed");
  s.startedAt = start;
  s.createdAt = start;
  s.updatedAt = start;
  s.durationMinutes = 25;
  s.taskId = std::move(taskId);
  return s;
}

Task task(const QString& id, std::optional<QString> tags = std::nullopt, std::optional<QString> parent = std::nullopt) {
  Task t;
  t.id = id;
  t.title = id;
  t.tags = std::move(tags);
  t.parentId = std::move(parent);
  // Every task shares one creation time, noon on 1 January 2026, so added-time labels stay fixed.
  t.createdAt = at(2026, 1, 1);
  t.updatedAt = t.createdAt;
  return t;
}

// A task marked completed at the given time.
Task potato(const QString& id, const QDateTime& completed) {
  Task t = task(id);
  t.isCompleted = true;
  t.completedAt = completed;
  return t;
}

// Collects labels in bucket order so the whole sequence can be compared at once.
QStringList labels(const QList<Bucket>& buckets) {
  QStringList out;
  for (const Bucket& b : buckets) out << b.label;
  return out;
}

// Collects the tomato counts in bucket order, matching labels().
QList<int> tomatoCounts(const QList<Bucket>& buckets) {
  QList<int> out;
  for (const Bucket& b : buckets) out << b.tomatoes;
  return out;
}

// Zones with and without daylight-saving time, on both sides of UTC. The United States change on
// 2026-03-08 and 2026-11-01, Berlin on 2026-03-29 and 2026-10-25.
const char* const kZones[] = {"UTC", "America/Los_Angeles", "Asia/Shanghai", "America/New_York", "Europe/Berlin"};

// One table row: mode, present time, optional custom range, tomato start times, and the labels and
// counts the buckets must have.
struct BucketCase {
  const char* name;
  RangeMode mode;
  QDateTime now;
  std::optional<CustomRange> custom;
  QList<QDateTime> tomatoes;
  QStringList labels;
  QList<int> counts;
};

QList<BucketCase> bucketCases() {
  // Eight days over Berlin's spring change on the 29th: 23:30 on the 31st must still count for the
  // last day, while 00:00 on 1 April lies past it.
  const CustomRange berlinSpring{CustomGrain::Day, QDate(2026, 3, 24), QDate(2026, 3, 31)};
  // Eleven days over both autumn changes: each date appears once, 00:00 on the 26th counts there,
  // and 00:30 on 2 November counts for the last day.
  const CustomRange autumn{CustomGrain::Day, QDate(2026, 10, 23), QDate(2026, 11, 2)};
  // Four months across the new year; labels carry two-digit years, from 25/11 to 26/2, and 23:59
  // on 28 February counts for February.
  const CustomRange acrossYears{CustomGrain::Month, QDate(2025, 11, 1), QDate(2026, 2, 1)};
  // Three months in one year keep the plain month labels, and with no tomatoes every count is
  // zero.
  const CustomRange oneYear{CustomGrain::Month, QDate(2026, 1, 1), QDate(2026, 3, 1)};
  // Day: now is Sunday the 8th, so the week runs 2 to 8 March; 23:59:59 on the 1st is outside, and
  // both ends of the 8th count there. Week: four weeks ending 22 March; 23:30 on the 8th belongs
  // to the week ending that day, and 23:00 on 22 February lies before the first week. Month: the
  // twelve months of 2026, excluding 31 December 2025. Year: 2023, the year before the 2024
  // tomato, through 2026.
  return {
      {"day: the week from Monday, a clock change on its Sunday",
       RangeMode::Day,
       at(2026, 3, 8, 15),
       std::nullopt,
       {at(2026, 3, 2, 0, 0), at(2026, 3, 1, 23, 59, 59), at(2026, 3, 8, 0, 0), at(2026, 3, 8, 23, 59, 59)},
       {"3/2", "3/3", "3/4", "3/5", "3/6", "3/7", "3/8"},
       {1, 0, 0, 0, 0, 0, 2}},
      {"week: four Monday-to-Sunday weeks across a clock change",
       RangeMode::Week,
       at(2026, 3, 20),
       std::nullopt,
       {at(2026, 3, 9, 0, 30), at(2026, 3, 8, 23, 30), at(2026, 3, 22, 23, 59), at(2026, 2, 22, 23, 0)},
       {QStringLiteral("2/23\n\u2212\n3/1"), QStringLiteral("3/2\n\u2212\n3/8"), QStringLiteral("3/9\n\u2212\n3/15"),
        QStringLiteral("3/16\n\u2212\n3/22")},
       {0, 1, 1, 1}},
      {"month: twelve months of 28 to 31 days",
       RangeMode::Month,
       at(2026, 2, 15),
       std::nullopt,
       {at(2026, 2, 28, 23, 59), at(2026, 3, 1, 0, 0), at(2026, 12, 31, 23, 0), at(2025, 12, 31, 23, 0)},
       {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
       {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"year: from the year before the first record to this year",
       RangeMode::Year,
       at(2026, 6, 1),
       std::nullopt,
       {at(2024, 1, 1, 0, 0), at(2026, 5, 1)},
       {"2023", "2024", "2025", "2026"},
       {0, 1, 0, 1}},
      {"custom days keep the last day across a spring change",
       RangeMode::Custom,
       at(2026, 4, 2),
       berlinSpring,
       {at(2026, 3, 31, 23, 30), at(2026, 3, 29, 12, 0), at(2026, 4, 1, 0, 0)},
       {"3/24", "3/25", "3/26", "3/27", "3/28", "3/29", "3/30", "3/31"},
       {0, 0, 0, 0, 0, 1, 0, 1}},
      {"custom days show each date once across an autumn change",
       RangeMode::Custom,
       at(2026, 11, 5),
       autumn,
       {at(2026, 10, 26, 0, 0), at(2026, 11, 2, 0, 30)},
       {"10/23", "10/24", "10/25", "10/26", "10/27", "10/28", "10/29", "10/30", "10/31", "11/1", "11/2"},
       {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {"custom months across a new year carry the year",
       RangeMode::Custom,
       at(2026, 3, 1),
       acrossYears,
       {at(2025, 11, 1, 0, 0), at(2026, 2, 28, 23, 59)},
       {"25/11", "25/12", "26/1", "26/2"},
       {1, 0, 0, 1}},
      {"custom months within one year",
       RangeMode::Custom,
       at(2026, 3, 10),
       oneYear,
       {},
       {"1月", "2月", "3月"},
       {0, 0, 0}},
  };
}

TEST(HistoryBuckets, CalendarBoundariesInEveryZone) {
  for (const char* zone : kZones) {
    ScopedTimeZone tz(zone);
    for (const BucketCase& c : bucketCases()) {
      SCOPED_TRACE(std::string(zone) + ": " + c.name);
      // Times are built inside the zone: the case's wall-clock times.
      HistoryData data;
      // Ids are just running numbers; only the counts are checked.
      int n = 0;
      for (const QDateTime& t : c.tomatoes) {
        data.tomatoes.append(tomato(QString::number(n++), QDateTime(t.date(), t.time())));
      }
      // now is rebuilt in the zone the same way as the tomatoes.
      const QDateTime now(c.now.date(), c.now.time());
      const QList<Bucket> buckets = computeBuckets(c.mode, c.custom, data, now);
      EXPECT_EQ(labels(buckets), c.labels);
      EXPECT_EQ(tomatoCounts(buckets), c.counts);
      // Each bucket starts at midnight and at the previous bucket's end, so buckets tile the range
      // with no gap or overlap, even on 23- or 25-hour days.
      for (qsizetype i = 0; i < buckets.size(); ++i) {
        EXPECT_EQ(buckets[i].start.time(), QTime(0, 0)) << "bucket " << i;
        if (i > 0) {
          EXPECT_EQ(buckets[i].start, buckets[i - 1].end) << "bucket " << i;
        }
      }
      if (c.custom) {
        EXPECT_EQ(buckets.size(), c.custom->bucketCount());
        // The query window ends at the last second of the final day, the day before dayAfterLast.
        EXPECT_EQ(queryWindow(c.mode, c.custom, now).end, lastSecondOf(c.custom->dayAfterLast().addDays(-1)));
      }
    }
  }
}

TEST(HistoryBuckets, YearGrainFrom2000HasOneBucketPerYear) {
  const CustomRange r{CustomGrain::Year, QDate(2000, 1, 1), QDate(2026, 1, 1)};
  // A year grain from 2000 to 2026 gives 27 buckets; Year mode with no tomatoes shows just last
  // year and this year; All mode has no buckets.
  EXPECT_EQ(r.bucketCount(), 27);
  EXPECT_EQ(computeBuckets(RangeMode::Custom, r, {}, at(2026, 5, 1)).size(), 27);
  EXPECT_EQ(computeBuckets(RangeMode::Year, std::nullopt, {}, at(2026, 5, 1)).size(), 2);
  EXPECT_TRUE(computeBuckets(RangeMode::All, std::nullopt, {}, at(2026, 5, 1)).isEmpty());
}

TEST(HistoryBuckets, DailyAveragesCountCalendarDays) {
  for (const char* zone : kZones) {
    // The zone governs every at() below, including now.
    ScopedTimeZone tz(zone);
    SCOPED_TRACE(zone);
    HistoryData data;
    // One tomato at noon on every day of March (a clock change inside it in three of the zones) and
    // three on April 1.
    for (int d = 1; d <= 31; ++d) data.tomatoes.append(tomato(QStringLiteral("m%1").arg(d), at(2026, 3, d)));
    for (int i = 0; i < 3; ++i) data.tomatoes.append(tomato(QStringLiteral("a%1").arg(i), at(2026, 4, 1, 9 + i)));
    // With now at 08:00 on 2 April, April's divisor is the 2 days so far, today counted whatever
    // the hour, and months from May on are future.
    const QDateTime now = at(2026, 4, 2, 8);
    // Averages divide by calendar days, not 24-hour spans, so March gives 31 / 31 = 1.0 even where
    // it holds a 23-hour day.
    const QList<ChartBucket> avg = dailyAverages(computeBuckets(RangeMode::Month, std::nullopt, data, now), now);
    ASSERT_EQ(avg.size(), 12);
    EXPECT_DOUBLE_EQ(avg[2].value, 1.0);      // March over 31 days
    EXPECT_DOUBLE_EQ(avg[3].value, 1.5);      // April so far: two days, today included
    EXPECT_DOUBLE_EQ(avg[1].value, 0.0);      // February, finished and empty
    EXPECT_FALSE(avg[3].isFuture);
    EXPECT_TRUE(avg[4].isFuture);
    EXPECT_EQ(avg[4].value, 0.0);
  }
}

TEST(HistoryWindows, PeriodsAndQueryWindows) {
  ScopedTimeZone tz("America/Los_Angeles");
  const QDateTime now = at(2026, 3, 11, 10);  // a Wednesday
  struct Case {
    RangeMode mode;
    QDate queryStart, periodStart;
  } cases[] = {
      {RangeMode::Day, QDate(2026, 3, 9), QDate(2026, 3, 11)},
      {RangeMode::Week, QDate(2026, 2, 16), QDate(2026, 3, 9)},
      {RangeMode::Month, QDate(2026, 1, 1), QDate(2026, 3, 1)},
      {RangeMode::Year, QDate(2000, 1, 1), QDate(2026, 1, 1)},
      {RangeMode::All, QDate(2000, 1, 1), QDate(2000, 1, 1)},
  };
  // The query window reaches back further than the period for the chart: Day loads the week from
  // Monday the 9th, Week four weeks from Monday 16 February, Month the whole year, Year and All
  // from 2000; every period ends at 23:59:59 today.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    EXPECT_EQ(queryWindow(c.mode, std::nullopt, now).start, c.queryStart.startOfDay());
    EXPECT_EQ(currentPeriod(c.mode, std::nullopt, now).start, c.periodStart.startOfDay());
    EXPECT_EQ(currentPeriod(c.mode, std::nullopt, now).end, QDateTime(QDate(2026, 3, 11), QTime(23, 59, 59)));
  }
  // Custom with no range gives an invalid window start.
  EXPECT_FALSE(queryWindow(RangeMode::Custom, std::nullopt, now).start.isValid());
}

// The range sheet of a period lists that period only, not the wider window loaded for the chart:
// "Select all" then "Delete" must not reach records the title does not name.
TEST(HistoryDetails, RangeSheetListsOnlyTheCurrentPeriod) {
  const QDateTime now = at(2026, 3, 11, 10);
  HistoryData data;
  data.tomatoes = {tomato("today", at(2026, 3, 11, 9)), tomato("monday", at(2026, 3, 9, 9)),
                   tomato("lastYear", at(2025, 6, 1))};
  data.potatoes = {potato("doneToday", at(2026, 3, 11, 8)), potato("doneMonday", at(2026, 3, 9, 8))};
  struct Case {
    RangeMode mode;
    QStringList tomatoes;
    QStringList potatoes;
  } cases[] = {
      {RangeMode::Day, {"today"}, {"doneToday"}},
      {RangeMode::Week, {"today", "monday"}, {"doneToday", "doneMonday"}},
      {RangeMode::Year, {"today", "monday"}, {"doneToday", "doneMonday"}},
  };
  // Filtering uses the current period, not the wider query window: Day keeps today only, Week adds
  // Monday, and Year drops lastYear because its period starts 1 January 2026.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    const DetailItems items = itemsIn(data, currentPeriod(c.mode, std::nullopt, now));
    QStringList t, p;
    for (const auto& s : items.tomatoes) t << s.id;
    for (const auto& k : items.potatoes) p << k.id;
    EXPECT_EQ(t, c.tomatoes);
    EXPECT_EQ(p, c.potatoes);
  }
  // A single date selects only monday's tomato.
  EXPECT_EQ(itemsOn(data, QDate(2026, 3, 9)).tomatoes.size(), 1);
}

class HistoryCounting : public ::testing::Test {
 protected:
  // a has two tags, b one, plain none; sub is a's child, orphanSub's parent is absent from the
  // table, and gone is deleted but still tagged home.
  HistoryCounting() {
    data.tasks.insert("a", task("a", QStringLiteral("work,deep")));
    data.tasks.insert("b", task("b", QStringLiteral("home")));
    data.tasks.insert("plain", task("plain"));
    data.tasks.insert("sub", task("sub", std::nullopt, QStringLiteral("a")));
    data.tasks.insert("orphanSub", task("orphanSub", std::nullopt, QStringLiteral("missing")));
    Task gone = task("gone", QStringLiteral("home"));
    gone.deletedAt = at(2026, 3, 10);
    data.tasks.insert("gone", gone);
  }
  HistoryData data;
  // The whole of 11 March; tomatoes at any other time fall outside.
  Window period{at(2026, 3, 11, 0, 0), at(2026, 3, 11, 23, 59, 59)};
};

TEST_F(HistoryCounting, TomatoOfTwoTasksCountsOnceForEach) {
  data.tomatoes = {tomato("t1", at(2026, 3, 11, 10)), tomato("old", at(2026, 3, 10, 10))};
  data.attributions["t1"] = {"a", "b"};
  data.attributions["old"] = {"a"};
  // t1 lies in the period and is attributed to a and b, so each gets 1; old, on the 10th, is
  // outside. Each tag of each attributed task then counts the tomato once: work and deep from a,
  // home from b.
  const QList<RankRow> rank = topPotatoes(data, period);
  ASSERT_EQ(rank.size(), 2);
  EXPECT_EQ(rank[0].taskId, "a");
  EXPECT_EQ(rank[0].tomatoes, 1);
  EXPECT_EQ(rank[1].taskId, "b");
  EXPECT_EQ(rank[1].tomatoes, 1);
  EXPECT_EQ(tagSlices(data, period),
            (QList<TagSlice>{{QStringLiteral("work"), 1}, {QStringLiteral("deep"), 1}, {QStringLiteral("home"), 1}}));
}

TEST_F(HistoryCounting, TagsUntaggedSubtasksAndOwnTaskId) {
  data.tomatoes = {
      tomato("t1", at(2026, 3, 11, 9), QStringLiteral("plain")),  // no attribution rows: its own task
      tomato("t2", at(2026, 3, 11, 10), QStringLiteral("plain")),
      tomato("t3", at(2026, 3, 11, 11)),                            // belongs to nothing
      tomato("t4", at(2026, 3, 11, 12)),
      tomato("t5", at(2026, 3, 11, 13)),
      tomato("t6", at(2026, 3, 11, 14), QStringLiteral("unknown")),  // a task not in the store
  };
  // t4 counts for sub and so under a's tags work and deep; t5 counts for orphanSub and for b,
  // which gives home.
  data.attributions["t4"] = {"sub"};
  data.attributions["t5"] = {"orphanSub", "b"};
  // The untagged slice comes last even when it is the largest; a subtask counts under its parent's
  // tags, and one whose parent is unknown drops out of the tags.
  EXPECT_EQ(tagSlices(data, period), (QList<TagSlice>{{QStringLiteral("work"), 1},
                                                      {QStringLiteral("deep"), 1},
                                                      {QStringLiteral("home"), 1},
                                                      {std::nullopt, 2}}));
  // Four rows: plain with t1 and t2, then sub, orphanSub and b with one each; t3 has no task and
  // t6's task is not in the table, so neither ranks.
  const QList<RankRow> rank = topPotatoes(data, period);
  ASSERT_EQ(rank.size(), 4);
  EXPECT_EQ(rank[0].taskId, "plain");
  EXPECT_EQ(rank[0].tomatoes, 2);
  // Equal counts keep the order in which the tasks were first met.
  EXPECT_EQ(rank[1].taskId, "sub");
  // The parent's title and tags come from a, while sub has no tags of its own.
  EXPECT_EQ(rank[1].parentTitle, std::optional<QString>("a"));
  EXPECT_EQ(rank[1].parentTags, (QStringList{"work", "deep"}));
  EXPECT_TRUE(rank[1].tags.isEmpty());
  EXPECT_EQ(rank[2].taskId, "orphanSub");
  // orphanSub's parent is not in the table, so no parent title is set.
  EXPECT_FALSE(rank[2].parentTitle);
}

// A deleted task keeps the tomatoes it earned: they still count under its tags and rank it, marked
// as deleted rather than open.
TEST_F(HistoryCounting, DeletedTaskStillCountsAndIsMarked) {
  data.tomatoes = {tomato("t1", at(2026, 3, 11, 9))};
  data.attributions["t1"] = {"gone"};
  EXPECT_EQ(tagSlices(data, period), (QList<TagSlice>{{QStringLiteral("home"), 1}}));
  const QList<RankRow> rank = topPotatoes(data, period);
  ASSERT_EQ(rank.size(), 1);
  // The row is marked deleted, and it is not completed because gone never was.
  EXPECT_TRUE(rank[0].isDeleted);
  EXPECT_FALSE(rank[0].isCompleted);
}

TEST_F(HistoryCounting, RankingKeepsTenInFirstMetOrder) {
  // k0 to k11 each get one tomato, at 20:00 minus i minutes.
  for (int i = 0; i < 12; ++i) {
    const QString id = QStringLiteral("k%1").arg(i);
    data.tasks.insert(id, task(id));
    data.tomatoes.append(tomato(QStringLiteral("t%1").arg(i), at(2026, 3, 11, 20).addSecs(-60 * i), id));
  }
  // k11's extra tomato makes it the only task with 2, so it ranks first; the rest tie at 1 in
  // first-met order k0, k1, ..., and the cut at ten ends with k8 ranked 10, dropping k9 and k10.
  data.tomatoes.append(tomato("extra", at(2026, 3, 11, 1), QStringLiteral("k11")));
  const QList<RankRow> rank = topPotatoes(data, period);
  ASSERT_EQ(rank.size(), 10);
  EXPECT_EQ(rank[0].taskId, "k11");
  EXPECT_EQ(rank[1].taskId, "k0");
  EXPECT_EQ(rank[9].taskId, "k8");
  EXPECT_EQ(rank[9].rank, 10);
}

// The ranking row's second line: the status (none for a deleted task), when it was added and, only
// for a done potato with a completion time, when it was completed.
TEST(HistoryLabels, RankingMetaLine) {
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  const QDateTime added = at(2026, 3, 2, 8, 5);
  const QDateTime done = at(2026, 3, 11, 21, 40);
  struct Case {
    const char* what;
    bool completed;
    std::optional<QDateTime> completedAt;
    bool deleted;
    QStringList en;
  };
  // The reopened row keeps a completion time but is not completed, so it has no Completed piece;
  // the deleted row has no status piece yet keeps its Completed piece.
  const Case cases[] = {
      {"open", false, std::nullopt, false, {"○ Open", "Added 3/2 08:05"}},
      {"done", true, done, false, {"✓ Done", "Added 3/2 08:05", "Completed 3/11 21:40"}},
      {"done without a time", true, std::nullopt, false, {"✓ Done", "Added 3/2 08:05"}},
      {"reopened, time kept", false, done, false, {"○ Open", "Added 3/2 08:05"}},
      {"deleted", true, done, true, {"Added 3/2 08:05", "Completed 3/11 21:40"}},
  };
  for (const Case& c : cases) {
    RankRow r;
    r.createdAt = added;
    r.isCompleted = c.completed;
    r.completedAt = c.completedAt;
    r.isDeleted = c.deleted;
    EXPECT_EQ(rankMetaPieces(r, *en), c.en) << c.what;
  }
  // The same done row under zh keeps the M/d HH:mm formats; only the words change.
  RankRow r;
  r.createdAt = added;
  r.isCompleted = true;
  r.completedAt = done;
  EXPECT_EQ(rankMetaPieces(r, *zh), (QStringList{"✓ 已完成", "添加 3/2 08:05", "完成 3/11 21:40"}));
}

TEST(HistoryLabels, PeriodTextsInBothLanguages) {
  const QDateTime now = at(2026, 3, 11, 10);
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  // Day shows the full date; Week names the Monday-to-Sunday span around now, 9 to 15 March; Year
  // in English is the bare year.
  EXPECT_EQ(periodDisplayLabel(RangeMode::Day, std::nullopt, now, *en), "3/11/2026");
  EXPECT_EQ(periodDisplayLabel(RangeMode::Week, std::nullopt, now, *en), QStringLiteral("This week (3/9 \u2013 3/15)"));
  EXPECT_EQ(periodDisplayLabel(RangeMode::Month, std::nullopt, now, *zh), "2026年3月");
  EXPECT_EQ(periodDisplayLabel(RangeMode::Year, std::nullopt, now, *zh), "2026年");
  EXPECT_EQ(periodDisplayLabel(RangeMode::Year, std::nullopt, now, *en), "2026");
  const CustomRange months{CustomGrain::Month, QDate(2025, 11, 1), QDate(2026, 2, 1)};
  // Custom ranges read start → end, as year/month for month grain and year/month/day for day
  // grain; Custom with no range falls back to a general phrase.
  EXPECT_EQ(periodDisplayLabel(RangeMode::Custom, months, now, *en), QStringLiteral("2025/11 \u2192 2026/2"));
  const CustomRange days{CustomGrain::Day, QDate(2026, 3, 1), QDate(2026, 3, 7)};
  EXPECT_EQ(customRangeText(days, *zh), QStringLiteral("2026/3/1 \u2192 2026/3/7"));
  EXPECT_EQ(periodDisplayLabel(RangeMode::Custom, std::nullopt, now, *zh), "这段时间");
  EXPECT_EQ(periodLabel(RangeMode::Day, *zh), "今天");
}

TEST(HistoryChart, ScaleStrideAndReadout) {
  // The given values as past buckets, then the requested number of future buckets with value 0.
  auto values = [](std::initializer_list<double> v, int future = 0) {
    QList<ChartBucket> out;
    for (double x : v) out.append({QStringLiteral("b"), x, false});
    for (int i = 0; i < future; ++i) out.append({QStringLiteral("f"), 0, true});
    return out;
  };
  struct Case {
    QList<ChartBucket> buckets;
    int top, interval;
  } cases[] = {
      {values({0, 1, 3}), 4, 1}, {values({4}), 4, 1},   {values({7, 2}), 8, 2},
      {values({23}), 25, 5},     {values({}, 3), 4, 1}, {values({1}, 0), 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chartScale(c.buckets).top, c.top);
    EXPECT_EQ(chartScale(c.buckets).interval, c.interval);
  }
  // A future bucket ends the line even when later ones are not future, and its value is not scaled.
  QList<ChartBucket> march = values({2, 3, 1}, 9);
  // Index 5 is one of the nine future buckets; its 40 must not raise the top, which stays at 4 for
  // the plotted maximum of 3.
  march[5].value = 40;
  EXPECT_EQ(plottedCount(march), 3);
  EXPECT_EQ(chartScale(march).top, 4);

  // A custom range of 23 days labels days 0, 5, 10, 15, 20 and 22.
  const auto stride = labelStride(RangeMode::Custom, CustomRange{CustomGrain::Day, QDate(2026, 1, 1), QDate(2026, 1, 23)});
  ASSERT_EQ(stride, 5);
  QList<int> shown;
  for (int i = 0; i < 23; ++i) {
    if (labelShown(i, 23, stride)) shown << i;
  }
  // Index 22 is labeled although it is not a multiple of 5, being the last bucket.
  EXPECT_EQ(shown, (QList<int>{0, 5, 10, 15, 20, 22}));
  // Twelve days give a stride of 3; five days, and Week mode, give nullopt.
  EXPECT_EQ(labelStride(RangeMode::Custom, CustomRange{CustomGrain::Day, QDate(2026, 1, 1), QDate(2026, 1, 12)}), 3);
  EXPECT_EQ(labelStride(RangeMode::Custom, CustomRange{CustomGrain::Day, QDate(2026, 1, 1), QDate(2026, 1, 5)}),
            std::nullopt);
  EXPECT_EQ(labelStride(RangeMode::Week, std::nullopt), std::nullopt);

  struct Avg {
    double value;
    const char* text;
  } averages[] = {{2.0, "2"}, {2.25, "2.3"}, {0.15, "0.2"}, {1.04, "1.0"}, {0, "0"}, {12.5, "12.5"}};
  // One decimal unless the value is whole: 2.25 gives 2.3, 0.15 gives 0.2, 1.04 keeps 1.0, while
  // 2.0 gives 2.
  for (const Avg& a : averages) EXPECT_EQ(formatAverage(a.value), QString::fromLatin1(a.text)) << a.value;

  const QList<ChartBucket> week{{QStringLiteral("3/2\n\u2212\n3/8"), 5, false}, {QStringLiteral("3/9"), 0, true}};
  // At index 0, the label's line breaks become spaces, the count 5 gets the tomato prefix, and the
  // average is taken from the second list at the same index and formatted as 2.3.
  const Readout r = readoutFor(week, {{QString(), 2.25, false}}, 0);
  EXPECT_EQ(r.label, QStringLiteral("3/2 \u2212 3/8"));
  EXPECT_EQ(r.count, QStringLiteral("🍅  5"));
  EXPECT_EQ(r.average, QStringLiteral("日均🍅  2.3"));
  // A day still to come names itself and counts nothing, even where an average (0) was given.
  const Readout future = readoutFor(week, {{QString(), 2.25, false}, {QString(), 0, true}}, 1);
  EXPECT_EQ(future.label, QStringLiteral("3/9"));
  EXPECT_TRUE(future.count.isEmpty());
  EXPECT_TRUE(future.average.isEmpty());
}

TEST(HistoryChart, TagScaleOfZeroSlicesShowsNothing) {
  // The largest slice count: 5 for counts 3 and 5; with no slices, or only zeros, it is 0.
  EXPECT_EQ(tagScale({}), 0);
  EXPECT_EQ(tagScale({{QStringLiteral("a"), 0}, {std::nullopt, 0}}), 0);
  EXPECT_EQ(tagScale({{QStringLiteral("a"), 3}, {std::nullopt, 5}}), 5);
}

}  // namespace
}  // namespace qm::history
