// The head of the task list (the first screen read without the whole list) against the grouping of
// the whole list: the same tasks in the same order, the same subtasks and the sizes of both groups,
// in several time zones and at every cut.

#include "data/local/app_database.h"
#include "data/local/daos/task_dao.h"
#include "features/tasks/task_groups.h"
#include "support/await.h"
#include "support/env.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using test::await;
using test::calendarDate;
using test::localTime;

template <typename Tasks>
QStringList idsOf(const Tasks& tasks) {
  QStringList ids;
  for (const Task& t : tasks) ids << t.id;
  return ids;
}

// Each test runs once per time-zone name, given as the parameter.
class TaskListHeadTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Starts from taskRow's defaults for the id, sets the sort order, lets the tweak change anything
  // else, then upserts the row.
  void add(const char* id, qint64 order, std::function<void(TaskPatch&)> tweak = {}) {
    TaskPatch p = test::taskRow(QString::fromLatin1(id));
    p.sortOrder = order;
    if (tweak) tweak(p);
    await(dao.upsert(p));
  }
  // Subscribes to the whole-list stream and keeps its first emission. The subscription ends when
  // sub and context leave scope. If nothing arrives, the test fails and an empty list is returned.
  QList<Task> wholeList() {
    QObject context;
    std::optional<QList<Task>> seen;
    auto sub = dao.watchAll().listen(&context, [&seen](const QList<Task>& tasks) { seen = tasks; });
    EXPECT_TRUE(test::waitUntil([&] { return seen.has_value(); }));
    return seen.value_or(QList<Task>{});
  }

  // Declared first, so the zone is in force before the database and the DAO below are built;
  // members are initialised in declaration order.
  test::ScopedTimeZone tz_{GetParam()};
  test::TempDataDir dir;
  FakeClock clock;
  AppDatabase db{dir.file(QStringLiteral("quillmere_db.sqlite")), clock};
  TaskDao dao{db};
};

INSTANTIATE_TEST_SUITE_P(Zones, TaskListHeadTest,
                         ::testing::Values("UTC", "America/Los_Angeles", "Asia/Shanghai", "Pacific/Kiritimati"));

TEST_P(TaskListHeadTest, HeadIsTheFirstScreenOfTheWholeGrouping) {
  // "Now" is 10:00 local on the 18th, so the 17th is overdue, the 18th is today, and the 19th
  // onward is later.
  const QDateTime now = localTime(2025, 6, 18, 10);
  auto due = [](QDateTime at, bool dateOnly = false) {
    return [at, dateOnly](TaskPatch& p) {
      p.deadline = at;
      p.deadlineIsDateOnly = dateOnly;
    };
  };
  add("none-b", 2000);
  add("none-a", 1000);
  add("pinned", 9000, [](TaskPatch& p) { p.isPinned = true; });
  // Equal in every order column: the id decides.
  add("tie-y", 3000);
  add("tie-x", 3000);
  add("overdue-date", 5000, due(calendarDate(2025, 6, 17), true));
  add("today-date", 4000, due(calendarDate(2025, 6, 18), true));
  add("later-date", 100, due(calendarDate(2025, 6, 19), true));
  add("overdue-timed", 6000, due(localTime(2025, 6, 17, 23, 30)));
  add("today-early", 7000, due(localTime(2025, 6, 18, 8)));  // passed, still today
  add("today-late", 8000, due(localTime(2025, 6, 18, 23, 59)));
  // Local midnight at the start of the 19th, the earliest instant that is no longer today.
  add("later-midnight", 200, due(QDate(2025, 6, 19).startOfDay()));
  add("later-timed", 300, due(localTime(2025, 6, 21, 9)));
  // Completed, deleted, template and other-owner rows never enter the list, which leaves the 13
  // top-level tasks counted below.
  add("done", 10, [](TaskPatch& p) { p.isCompleted = true; });
  add("gone", 20, [this](TaskPatch& p) { p.deletedAt = clock.now(); });
  add("template", 30, [](TaskPatch& p) { p.isTemplate = true; });
  add("theirs", 40, [](TaskPatch& p) { p.userId = QStringLiteral("u1"); });
  auto childOf = [](const char* parent, bool done = false) {
    return [parent, done](TaskPatch& p) {
      p.parentId = QString::fromLatin1(parent);
      p.isCompleted = done;
    };
  };
  add("sub-2", 2, childOf("none-a"));
  add("sub-1", 1, childOf("none-a", true));
  add("sub-later", 1, childOf("later-timed"));
  // A deleted subtask under none-a, next to one open and one completed subtask.
  add("sub-gone", 3, [&](TaskPatch& p) {
    childOf("none-a")(p);
    p.deletedAt = clock.now();
  });

  const TaskGroups whole = groupTasks(wholeList(), now);
  const QStringList order = idsOf(whole.now) + idsOf(whole.later);
  // 13 is every top-level row added above, minus the four excluded ones.
  ASSERT_EQ(order.size(), 13);
  // The cuts fall inside the now group, at its edges and past the end: 64 exceeds the 13 rows, so
  // the head must then equal the whole list.
  for (const int limit : {1, 5, 10, 12, 13, 64}) {
    SCOPED_TRACE(limit);
    const TaskGroups head = groupTaskListHead(await(dao.getListHead(now, limit)), now);
    // The head's rows are exactly the first limit rows of the whole order, across both groups.
    EXPECT_EQ(idsOf(head.now) + idsOf(head.later), order.mid(0, limit));
    // The sizes reported by the head count every task in each group, not just the rows it read.
    EXPECT_EQ(head.nowSize(), whole.now.size());
    EXPECT_EQ(head.laterSize(), whole.later.size());
    for (const Task& t : head.now.toList() + head.later.toList()) {
      SCOPED_TRACE(t.id.toStdString());
      // Every task in the head carries the same subtasks as in the whole grouping, and the same
      // overdue mark.
      EXPECT_EQ(idsOf(head.subtasksByParent.value(t.id)), idsOf(whole.subtasksByParent.value(t.id)));
      EXPECT_EQ(head.overdueIds.contains(t.id), whole.overdueIds.contains(t.id));
    }
  }
}

TEST_P(TaskListHeadTest, EmptyStoreAndOtherOwner) {
  const QDateTime now = localTime(2025, 6, 18, 10);
  TaskListHead head = await(dao.getListHead(now, 10));
  EXPECT_TRUE(head.tasks.isEmpty());
  EXPECT_EQ(head.nowCount, 0);
  EXPECT_EQ(head.laterCount, 0);

  add("mine", 1);
  add("theirs", 2, [](TaskPatch& p) { p.userId = QStringLiteral("u1"); });
  // Read for owner u1, so only the row with that user id is listed and counted.
  head = await(dao.getListHead(now, 10, QStringLiteral("u1")));
  EXPECT_EQ(idsOf(head.tasks), QStringList{"theirs"});
  EXPECT_EQ(head.nowCount, 1);
}

}  // namespace
}  // namespace qm
