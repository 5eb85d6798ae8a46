/*
 * Tests the pure helpers behind the history page's custom-range picker and its detail sheet,
 * against a fixed today so no result depends on the clock. The picker checks cover the first
 * values per grain, the years and months offered, month clamping, pick validity and the
 * CustomRange a pick becomes. The sheet checks build sessions and tasks with the local builders,
 * call detailLookupIds and then assembleDetail with the tasks found, and check the joined names,
 * the month sections and select-all toggling.
 */
#include "features/history/logic/custom_range_logic.h"
#include "features/history/logic/detail_logic.h"

#include <gtest/gtest.h>

namespace qm::history {
namespace {

const QDate kToday(2026, 5, 14);

TEST(CustomRangePick, FirstValuesAndOfferedMonths) {
  // Year grain starts two years back (2024 to 2026) with month fixed at 1; month grain runs from
  // January of this year to this month.
  EXPECT_EQ(initialPick(CustomGrain::Year, kToday), (YearMonthPick{2024, 1, 2026, 1}));
  EXPECT_EQ(initialPick(CustomGrain::Month, kToday), (YearMonthPick{2026, 1, 2026, 5}));
  EXPECT_EQ(yearsOffered(kToday).first(), 2000);
  EXPECT_EQ(yearsOffered(kToday).last(), 2026);
  EXPECT_EQ(monthsOffered(2025, kToday).size(), 12);
  // A past year offers all 12 months; the current year only up to the current month, here 1 to 5.
  EXPECT_EQ(monthsOffered(2026, kToday), (QList<int>{1, 2, 3, 4, 5}));
  // Choosing this year for a row whose month is later than this month moves it to this month.
  EXPECT_EQ(clampMonth(2026, 11, kToday), 5);
  EXPECT_EQ(clampMonth(2026, 3, kToday), 3);
  // The default day range is eight days, today included: 14 minus 7 gives 7 May as the start.
  const CustomRange day = initialDayRange(kToday);
  EXPECT_EQ(day.start, QDate(2026, 5, 7));
  EXPECT_EQ(day.end, kToday);
}

TEST(CustomRangePick, ValidityAndResult) {
  struct Case {
    CustomGrain grain;
    YearMonthPick pick;
    bool valid;
  } cases[] = {
      {CustomGrain::Month, {2025, 11, 2025, 3}, false},
      {CustomGrain::Month, {2025, 11, 2025, 11}, true},  // one bucket
      {CustomGrain::Month, {2025, 11, 2026, 2}, true},
      {CustomGrain::Year, {2026, 1, 2025, 12}, false},
      {CustomGrain::Year, {2000, 1, 2026, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidPick(c.grain, c.pick), c.valid) << c.pick.fromY << "/" << c.pick.fromM;
  // Month grain maps each end to the first of its month, so November 2025 to February 2026 covers
  // 4 buckets: Nov, Dec, Jan, Feb.
  const CustomRange months = rangeOf(CustomGrain::Month, {2025, 11, 2026, 2});
  EXPECT_EQ(months.start, QDate(2025, 11, 1));
  EXPECT_EQ(months.end, QDate(2026, 2, 1));
  EXPECT_EQ(months.bucketCount(), 4);
  // Year grain ignores the months picked: 2000 through 2026 is 26 + 1 = 27 yearly buckets.
  EXPECT_EQ(rangeOf(CustomGrain::Year, {2000, 7, 2026, 3}).bucketCount(), 27);
}

// A 25-minute session with an optional task id of its own; every other field keeps its default.
PomodoroSession session(const QString& id, const QDateTime& at, std::optional<QString> taskId = std::nullopt) {
  PomodoroSession s;
  s.id = id;
  s.startedAt = at;
  s.durationMinutes = 25;
  s.taskId = std::move(taskId);
  return s;
}

// The title equals the id, so joined names can be checked by id; tags is a comma-separated string.
Task task(const QString& id, std::optional<QString> tags = std::nullopt, std::optional<QString> parent = std::nullopt) {
  Task t;
  t.id = id;
  t.title = id;
  t.tags = std::move(tags);
  t.parentId = std::move(parent);
  return t;
}

TEST(DetailSheet, TasksOfTomatoesParentsAndNames) {
  DetailSheetData sheet;
  const QDateTime at(QDate(2026, 3, 2), QTime(9, 0));
  // three has three attributed tasks, own only its own task a, none no task at all, and gone an
  // own task that will not be found.
  sheet.tomatoes = {session("three", at), session("own", at, QStringLiteral("a")), session("none", at),
                    session("gone", at, QStringLiteral("missing"))};
  Task sub = task("sub", std::nullopt, QStringLiteral("a"));
  Task orphan = task("orphan", std::nullopt, QStringLiteral("lost"));
  sheet.potatoes = {sub, orphan};
  const QHash<QString, QList<QString>> attributions{{"three", {"a", "b", "c"}}};
  // Every attributed id, every own task id and each potato's parent id, with duplicates merged: a
  // appears both as own's task and as sub's parent.
  const QSet<QString> ids = detailLookupIds(sheet.tomatoes, sheet.potatoes, attributions);
  EXPECT_EQ(ids, (QSet<QString>{"a", "b", "c", "missing", "lost"}));
  const QHash<QString, Task> found{{"a", task("a", QStringLiteral("work,deep"))}, {"b", task("b")}, {"c", task("c")}};
  // Only ids present in found are used: gone gets no entry, and orphan's parent lost does not
  // reach parents.
  assembleDetail(sheet, attributions, found);
  // Three tasks show as the first task's tags and name plus a count of the rest: a, then +2 for b
  // and c.
  EXPECT_EQ(potatoNames(sheet.tasksOf.value("three")), "#work #deep a +2");
  EXPECT_EQ(potatoNames(sheet.tasksOf.value("own")), "#work #deep a");
  EXPECT_FALSE(sheet.tasksOf.contains("none"));
  EXPECT_FALSE(sheet.tasksOf.contains("gone"));
  EXPECT_EQ(sheet.parents.keys(), (QList<QString>{"a"}));
  // Two tasks are joined with a comma rather than collapsed into a count, and only the first
  // task's tags lead.
  EXPECT_EQ(potatoNames({task("x", QStringLiteral("t")), task("y", std::nullopt, QStringLiteral("x"))}), "#t x, y");
  // Tags are pieces of their own (drawn in the accent colour); a subtask's own tags are not shown.
  const QList<NameSpan> spans =
      potatoNameSpans({task("x", QStringLiteral("t,u")), task("y", QStringLiteral("v"), QStringLiteral("x"))});
  EXPECT_EQ(spans, (QList<NameSpan>{{"#t ", true}, {"#u ", true}, {"x", false}, {", ", false}, {"y", false}}));
}

TEST(DetailSheet, MonthSectionsAndSelectAll) {
  const QList<PomodoroSession> tomatoes{session("mar2", QDateTime(QDate(2026, 3, 2), QTime(9, 0))),
                                        session("jan", QDateTime(QDate(2026, 1, 31), QTime(23, 0))),
                                        session("mar1", QDateTime(QDate(2026, 3, 1), QTime(0, 0))),
                                        session("dec", QDateTime(QDate(2025, 12, 1), QTime(9, 0)))};
  // Four tomatoes in three months: March holds mar2 and mar1, then January, then December last.
  const auto sections = groupTomatoesByMonth(tomatoes);
  ASSERT_EQ(sections.size(), 3);
  EXPECT_EQ(sections[0].month, QDate(2026, 3, 1));
  EXPECT_EQ(sections[0].items.size(), 2);
  EXPECT_EQ(sections[0].items[1].id, "mar1");
  EXPECT_EQ(sections[2].month, QDate(2025, 12, 1));
  EXPECT_TRUE(groupTomatoesByMonth({}).isEmpty());

  const QList<QString> shown{"a", "b"};
  // A selection that is not exactly the shown items becomes them, dropping a hidden x; one that
  // equals them is cleared; with nothing shown the result is empty.
  EXPECT_EQ(toggledSelection({}, shown), (QSet<QString>{"a", "b"}));
  EXPECT_EQ(toggledSelection({"a", "x"}, shown), (QSet<QString>{"a", "b"})) << "exactly the shown items";
  EXPECT_TRUE(toggledSelection({"a", "b"}, shown).isEmpty());
  EXPECT_TRUE(toggledSelection({}, {}).isEmpty());
}

}  // namespace
}  // namespace qm::history
