/*
 * Tests TaskDao queries and writes against a real AppDatabase driven by a FakeClock, so every
 * stamp the DAO writes is predictable. The fixture inserts rows through upsert, reads them back by
 * id and counts them with direct SQL. The cases cover owner filtering, list and range ordering,
 * the highest sort order per group, missed reminders, soft-deleting children and repeat-instance
 * lookups. They also cover one transaction with one change signal per batch, refusal of rows
 * missing a required column, and lookups by long id lists.
 */
#include "data/local/daos/task_dao.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/env.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using test::await;
using test::taskRow;

QStringList idsOf(const QList<Task>& tasks) {
  QStringList ids;
  for (const auto& t : tasks) ids << t.id;
  return ids;
}

class TaskDaoTest : public ::testing::Test {
 protected:
  QDateTime at(qint64 secondsAfterStart) const { return start.addSecs(secondsAfterStart); }
  void put(const TaskPatch& p) { await(dao.upsert(p)); }
  // value() throws when the row is missing, so a test reading an absent id fails right there.
  Task row(const QString& id) { return await(dao.getById(id)).value(); }
  int rowCount() {
    return int(await(
        test::asTask(db.run([](SQLite::Database& c) { return c.execAndGet("SELECT COUNT(*) FROM tasks").getInt(); }))));
  }

  // The database gets the same clock, so the time set with clock.set is the one stamped by
  // markReminded, softDeleteChildren and updateSortOrders.
  const QDateTime start = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
  test::TempDataDir dir;
  FakeClock clock{start};
  AppDatabase db{dir.file(QStringLiteral("quillmere_db.sqlite")), clock};
  TaskDao dao{db};
};

// With no owner, only rows without a user are returned; with an owner, only that owner's rows.
// getAllActive leaves out completed, deleted and template rows, and watchAll also leaves out
// deleted and template rows but keeps completed ones.
TEST_F(TaskDaoTest, OwnerFilterSelectsSignedOutRowsOrTheOwnersRows) {
  auto add = [this](const char* id, std::optional<QString> user, std::function<void(TaskPatch&)> tweak = {}) {
    TaskPatch p = taskRow(QString::fromLatin1(id));
    p.userId = user;
    if (tweak) tweak(p);
    put(p);
  };
  add("mine", std::nullopt);
  add("u1", QStringLiteral("u1"));
  add("u2", QStringLiteral("u2"));
  add("done", std::nullopt, [](TaskPatch& p) { p.isCompleted = true; });
  add("gone", std::nullopt, [this](TaskPatch& p) { p.deletedAt = start; });
  add("template", std::nullopt, [](TaskPatch& p) { p.isTemplate = true; });
  add("u1done", QStringLiteral("u1"), [](TaskPatch& p) { p.isCompleted = true; });

  struct Case {
    std::optional<QString> owner;
    QStringList active;
    QStringList watched;  // completed rows included
  };
  const Case cases[] = {
      {std::nullopt, {"mine"}, {"done", "mine"}},
      {QStringLiteral("u1"), {"u1"}, {"u1", "u1done"}},
      {QStringLiteral("nobody"), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner.value_or(QStringLiteral("<none>")).toStdString());
    EXPECT_EQ(idsOf(await(dao.getAllActive(c.owner))), c.active);

    QObject context;
    std::optional<QStringList> seen;
    // Ids are sorted here because the watched list is checked for content, not order. The
    // subscription stays alive until the end of the iteration.
    auto sub = dao.watchAll(c.owner).listen(&context, [&seen](const QList<Task>& tasks) {
      QStringList ids = idsOf(tasks);
      ids.sort();
      seen = ids;
    });
    ASSERT_TRUE(test::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, c.watched);
  }
}

// Pinned rows come first, then ascending sortOrder, then newest created first. So pinned5000 leads
// despite its high order, unpinned0-new (60 s) precedes unpinned0-old (0 s), and unpinned1000 is
// last.
TEST_F(TaskDaoTest, ListOrderIsPinnedThenSortOrderThenNewestFirst) {
  auto add = [this](const char* id, bool pinned, qint64 order, qint64 created) {
    TaskPatch p = taskRow(QString::fromLatin1(id), at(created));
    p.isPinned = pinned;
    p.sortOrder = order;
    put(p);
  };
  add("unpinned0-old", false, 0, 0);
  add("unpinned0-new", false, 0, 60);
  add("pinned5000", true, 5000, 0);
  add("unpinned1000", false, 1000, 120);
  EXPECT_EQ(idsOf(await(dao.getAllActive())),
            (QStringList{"pinned5000", "unpinned0-new", "unpinned0-old", "unpinned1000"}));
}

// Completion times -1 s to 61 s against the range [0, 60]: both ends are included, -1 and 61 are
// not, and the latest comes first.
TEST_F(TaskDaoTest, CompletedRangeIncludesBothEndsLatestFirst) {
  const qint64 offsets[] = {-1, 0, 30, 60, 61};
  for (qint64 s : offsets) {
    TaskPatch p = taskRow(QStringLiteral("t%1").arg(s));
    p.isCompleted = true;
    p.completedAt = at(s);
    put(p);
  }
  EXPECT_EQ(idsOf(await(dao.getCompletedByDateRange(at(0), at(60)))), (QStringList{"t60", "t30", "t0"}));
}

// The maximum counts only rows that are not deleted, with the same pinned flag and the same
// parent. Completed and template rows count, and nullopt means no row qualifies.
TEST_F(TaskDaoTest, MaxSortOrderPerGroup) {
  struct Row {
    const char* id;
    std::optional<QString> parent;
    bool pinned;
    qint64 order;
    bool deleted;
    bool completed;
    bool isTemplate;
  };
  struct Case {
    const char* name;
    QList<Row> rows;
    bool pinned;
    std::optional<QString> parent;
    std::optional<qint64> expected;
  };
  const QString p = QStringLiteral("parent");
  const Case cases[] = {
      {"empty table", {}, false, std::nullopt, std::nullopt},
      {"only row deleted", {{"a", std::nullopt, false, 2000, true, false, false}}, false, std::nullopt, std::nullopt},
      {"completed row counts", {{"a", std::nullopt, false, 3000, false, true, false}}, false, std::nullopt, 3000},
      {"template counts", {{"a", std::nullopt, false, 4000, false, false, true}}, false, std::nullopt, 4000},
      {"pinned group is separate",
       {{"a", std::nullopt, true, 9000, false, false, false}, {"b", std::nullopt, false, 1000, false, false, false}},
       false,
       std::nullopt,
       1000},
      {"subtasks are their parent's group",
       {{"a", p, false, 7000, false, false, false}, {"b", std::nullopt, false, 1000, false, false, false}},
       false,
       p,
       7000},
      {"top level ignores subtasks", {{"a", p, false, 7000, false, false, false}}, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty tasks table.
    await(test::asTask(db.run([](SQLite::Database& conn) { conn.exec("DELETE FROM tasks"); }, tables::Tasks)));
    for (const auto& r : c.rows) {
      TaskPatch row = taskRow(QString::fromLatin1(r.id));
      row.parentId = r.parent;
      row.isPinned = r.pinned;
      row.sortOrder = r.order;
      if (r.deleted) row.deletedAt = start;
      row.isCompleted = r.completed;
      row.isTemplate = r.isTemplate;
      put(row);
    }
    EXPECT_EQ(await(dao.getMaxSortOrder(c.pinned, c.parent)), c.expected);
  }
}

// A reminder is missed when it is before now (the clock is at start), the task is open, and it
// never fired or last fired before the reminder time. A fire at exactly the reminder time counts
// as done. The list runs earliest reminder first: -120 s before -60 s.
TEST_F(TaskDaoTest, MissedRemindersAreDueAndNotYetFired) {
  struct Case {
    const char* id;
    qint64 reminder;
    std::optional<qint64> lastReminded;
    bool completed;
  };
  const Case cases[] = {
      {"fired-before-reminder", -60, -3600, false},  // due
      {"never-fired", -120, std::nullopt, false},    // due, earliest
      {"fired-at-reminder", -60, -60, false},        // already fired
      {"future", 60, std::nullopt, false},          {"completed", -60, std::nullopt, true},
  };
  for (const auto& c : cases) {
    TaskPatch p = taskRow(QString::fromLatin1(c.id));
    p.reminderAt = at(c.reminder);
    if (c.lastReminded) p.lastRemindedAt = at(*c.lastReminded);
    p.isCompleted = c.completed;
    put(p);
  }
  EXPECT_EQ(idsOf(await(dao.getMissedReminders())), (QStringList{"never-fired", "fired-before-reminder"}));
}

TEST_F(TaskDaoTest, MarkRemindedWritesOnlyTheReminderColumn) {
  TaskPatch p = taskRow(QStringLiteral("a"));
  p.syncedAt = at(-10);
  put(p);
  clock.set(at(100));
  // The duplicate id is written once and the unknown id is skipped, so one row is reported. An
  // empty list reports zero.
  EXPECT_EQ(await(dao.markReminded({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("missing")})), 1);
  const Task t = row(QStringLiteral("a"));
  EXPECT_EQ(t.lastRemindedAt, at(100));
  EXPECT_EQ(t.updatedAt, p.updatedAt.value());  // a reminder must not outrank a change from another device
  EXPECT_EQ(t.syncedAt, at(-10));
  EXPECT_EQ(await(dao.markReminded({})), 0);
}

// softDeleteChildren stamps each direct child with the current time, even one already deleted (-50
// s becomes 30 s), and clears its syncedAt. The grandchild and the parent are untouched.
TEST_F(TaskDaoTest, SoftDeleteChildrenTouchesOnlyDirectChildren) {
  TaskPatch child = taskRow(QStringLiteral("child"));
  child.parentId = QStringLiteral("p");
  TaskPatch deletedChild = taskRow(QStringLiteral("deleted-child"));
  deletedChild.parentId = QStringLiteral("p");
  deletedChild.deletedAt = at(-50);
  TaskPatch grandchild = taskRow(QStringLiteral("grandchild"));
  grandchild.parentId = QStringLiteral("child");
  for (const auto& r : {taskRow(QStringLiteral("p")), child, deletedChild, grandchild}) put(r);

  clock.set(at(30));
  EXPECT_EQ(await(dao.softDeleteChildren(QStringLiteral("p"))), 2);
  EXPECT_EQ(row(QStringLiteral("child")).deletedAt, at(30));
  EXPECT_EQ(row(QStringLiteral("deleted-child")).deletedAt, at(30));
  EXPECT_FALSE(row(QStringLiteral("child")).syncedAt);
  EXPECT_FALSE(row(QStringLiteral("grandchild")).deletedAt);
  EXPECT_FALSE(row(QStringLiteral("p")).deletedAt);
}

TEST_F(TaskDaoTest, RepeatInstanceLookups) {
  const QString tpl = QStringLiteral("tpl");
  const QDateTime d5 = test::calendarDate(2025, 3, 5);
  const QDateTime d6 = test::calendarDate(2025, 3, 6);
  auto instance = [&](const char* id, const QDateTime& date, std::optional<QString> parent = std::nullopt) {
    TaskPatch p = taskRow(QString::fromLatin1(id));
    p.repeatTemplateId = tpl;
    p.repeatInstanceDate = date;
    p.parentId = parent;
    put(p);
  };
  instance("i5", d5);
  instance("i6", d6);
  instance("i6-copy", d6, QStringLiteral("i6"));

  // Only instances dated strictly after the given date are returned, so i5 is left out at d5 but
  // included one second earlier.
  EXPECT_EQ(idsOf(await(dao.getFutureRepeatInstances(tpl, d5))), (QStringList{"i6", "i6-copy"}));
  EXPECT_EQ(idsOf(await(dao.getFutureRepeatInstances(tpl, d5.addSecs(-1)))).first(), QStringLiteral("i5"));
  EXPECT_EQ(await(dao.getByRepeatTemplateAndDate(tpl, d5))->id, QStringLiteral("i5"));
  EXPECT_FALSE(await(dao.getByRepeatTemplateAndDate(tpl, d5.addSecs(1))));
  // The instance and the subtask copied into it share the date: the plain lookup refuses to pick.
  EXPECT_THROW(await(dao.getByRepeatTemplateAndDate(tpl, d6)), StoreError);
  // Ignoring rows that have a parent leaves a single match at d6. The counts likewise differ by
  // the one subtask copy.
  EXPECT_EQ(await(dao.getTopLevelByRepeatTemplateAndDate(tpl, d6))->id, QStringLiteral("i6"));
  EXPECT_EQ(await(dao.countRepeatInstances(tpl)), 3);
  EXPECT_EQ(await(dao.countTopLevelRepeatInstances(tpl)), 2);
}

// A completed parent is listed once even with two open children. A deleted open child does not
// count, and an open parent is never listed.
TEST_F(TaskDaoTest, CompletedParentsWithOpenChildrenListedOnce) {
  auto add = [this](const char* id, const char* parent, bool completed, bool deleted = false) {
    TaskPatch p = taskRow(QString::fromLatin1(id));
    if (parent) p.parentId = QString::fromLatin1(parent);
    p.isCompleted = completed;
    if (deleted) p.deletedAt = start;
    put(p);
  };
  add("done-two-open", nullptr, true);
  add("c1", "done-two-open", false);
  add("c2", "done-two-open", false);
  add("done-all-closed", nullptr, true);
  add("c3", "done-all-closed", true);
  add("c4", "done-all-closed", false, true);
  add("open-parent", nullptr, false);
  add("c5", "open-parent", false);
  EXPECT_EQ(idsOf(await(dao.findCompletedParentsWithActiveChildren())), (QStringList{"done-two-open"}));
}

// syncedAt is cleared for templates and for rows with a repeat type other than "none". A missing
// type or "none" on a normal row keeps its stamp.
TEST_F(TaskDaoTest, ClearSyncedAtWhereRepeatPresent) {
  struct Case {
    const char* id;
    std::optional<QString> type;
    bool isTemplate;
    bool cleared;
  };
  const Case cases[] = {
      {"template-none", QStringLiteral("none"), true, true},
      {"daily", QStringLiteral("daily"), false, true},
      {"none", QStringLiteral("none"), false, false},
      {"plain", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    TaskPatch p = taskRow(QString::fromLatin1(c.id));
    p.repeatType = c.type;
    p.isTemplate = c.isTemplate;
    p.syncedAt = start;
    put(p);
  }
  EXPECT_EQ(await(dao.clearSyncedAtWhereRepeatPresent()), 2);
  for (const auto& c : cases) EXPECT_EQ(!row(QString::fromLatin1(c.id)).syncedAt, c.cleared) << c.id;
}

// For each missing column, upsert throws a StoreError naming it. upsertMany fails too, even with a
// valid row ahead of the bad one, and the table stays empty.
TEST_F(TaskDaoTest, WritesMissingARequiredColumnAreRejectedBeforeAnySql) {
  struct Case {
    const char* missing;
    std::function<void(TaskPatch&)> drop;
  };
  const Case cases[] = {
      {"id", [](TaskPatch& p) { p.id = Field<QString>(); }},
      {"title", [](TaskPatch& p) { p.title = std::nullopt; }},
      {"created_at", [](TaskPatch& p) { p.createdAt = Field<QDateTime>(); }},
      {"updated_at", [](TaskPatch& p) { p.updatedAt = Field<QDateTime>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    TaskPatch bad = taskRow(QStringLiteral("bad"));
    c.drop(bad);
    try {
      await(dao.upsert(bad));
      ADD_FAILURE() << "upsert accepted a row without " << c.missing;
    } catch (const StoreError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.missing))) << e.what();
    }
    EXPECT_THROW(await(dao.upsertMany({taskRow(QStringLiteral("good")), bad})), StoreError);
    EXPECT_EQ(rowCount(), 0);
  }
}

// Rows with different column sets in one batch, plus one replacing an existing row, give four rows
// and a single tablesChanged. The replaced row loses its notes, so it is overwritten whole, not
// merged.
TEST_F(TaskDaoTest, UpsertManyIsOneTransactionAndOneChange) {
  int changes = 0;
  QObject::connect(&db, &AppDatabase::tablesChanged, &db, [&changes](unsigned) { ++changes; });

  // Rows with different column sets in one batch, and a replaced row.
  put(taskRow(QStringLiteral("old")));
  await(dao.partialUpdate(QStringLiteral("old"), [] {
    TaskPatch p;
    p.notes = QStringLiteral("to be replaced");
    return p;
  }()));
  // Pending signals from the setup writes are delivered first, so they are not counted against the
  // batch.
  test::drainEvents();
  changes = 0;
  TaskPatch pinned = taskRow(QStringLiteral("b"));
  pinned.isPinned = true;
  EXPECT_EQ(await(dao.upsertMany(
                {taskRow(QStringLiteral("a")), pinned, taskRow(QStringLiteral("c")), taskRow(QStringLiteral("old"))})),
            4);
  test::drainEvents();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(rowCount(), 4);
  EXPECT_TRUE(row(QStringLiteral("b")).isPinned);
  EXPECT_FALSE(row(QStringLiteral("old")).notes);  // replaced whole

  // A statement failing half-way rolls the whole batch back.
  await(test::asTask(db.run([](SQLite::Database& c) {
    c.exec(
        "CREATE TEMP TRIGGER refuse_e BEFORE INSERT ON tasks WHEN NEW.id = 'e' BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
  })));
  changes = 0;
  EXPECT_THROW(await(dao.upsertMany({taskRow(QStringLiteral("d")), taskRow(QStringLiteral("e"))})), StoreError);
  test::drainEvents();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(rowCount(), 4);
  EXPECT_FALSE(await(dao.getById(QStringLiteral("d"))));

  EXPECT_EQ(await(dao.upsertMany({})), 0);
}

TEST_F(TaskDaoTest, UpdateSortOrdersIsOneBatchThatStamps) {
  for (const char* id : {"a", "b"}) {
    TaskPatch p = taskRow(QString::fromLatin1(id));
    p.syncedAt = start;
    put(p);
  }
  int changes = 0;
  // Events from the inserts are drained before connecting, so only the batch's own signal is
  // counted.
  test::drainEvents();
  QObject::connect(&db, &AppDatabase::tablesChanged, &db, [&changes](unsigned) { ++changes; });
  clock.set(at(5));
  // The unknown id x is skipped, so two rows are reported. Each updated row gets updatedAt from
  // the clock and loses its syncedAt, all under one change signal.
  EXPECT_EQ(
      await(dao.updateSortOrders({{QStringLiteral("a"), 2000}, {QStringLiteral("b"), 0}, {QStringLiteral("x"), 1}})),
      2);
  test::drainEvents();
  EXPECT_EQ(changes, 1);
  const Task a = row(QStringLiteral("a"));
  EXPECT_EQ(a.sortOrder, 2000);
  EXPECT_EQ(a.updatedAt, at(5));
  EXPECT_FALSE(a.syncedAt);
}

// A set of 1200 existing ids plus one unknown id must return exactly the 1200 rows, and an empty
// set returns an empty list.
TEST_F(TaskDaoTest, GetByIdsSpansLongLists) {
  QList<TaskPatch> rows;
  QSet<QString> ids;
  for (int i = 0; i < 1200; ++i) {
    rows << taskRow(QStringLiteral("t%1").arg(i));
    ids << QStringLiteral("t%1").arg(i);
  }
  await(dao.upsertMany(rows));
  ids << QStringLiteral("missing");
  EXPECT_EQ(await(dao.getByIds(ids)).size(), 1200);
  EXPECT_TRUE(await(dao.getByIds({})).isEmpty());
}

}  // namespace
}  // namespace qm
