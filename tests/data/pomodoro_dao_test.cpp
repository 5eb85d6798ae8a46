/*
 * Runs the pomodoro session DAO against a session store fixture that supplies the database, a
 * settable clock and helpers to insert and read raw session rows. A tomato is a live, completed
 * work session. The tests check which rows count as one, that today is bounded by local midnights
 * across time zones and clock-change days, range queries and the owner filter. Further tests check
 * how upsert and updateEntry treat present and absent columns, and which writes stamp rows and
 * clear synced_at so they are pending upload.
 */
#include "data/local/daos/pomodoro_dao.h"
#include "data/local/store_error.h"
#include "support/await.h"
#include "support/session_store.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// Wall-clock time in whatever zone is current, so the same numbers denote different instants under
// different zones.
QDateTime local(int y, int m, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::LocalTime);
}

// Keeps the order of the query, so tests can check newest-first sorting.
QStringList idsOf(const QList<PomodoroSession>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.id;
  return out;
}

class PomodoroDaoTest : public test::SessionStoreTest {
 protected:
  PomodoroDao dao_{db_};
};

// Only the completed, live work row counts. The running, abandoned, break and deleted rows do not.
// Setting the clock to the same day makes the today count match the total.
TEST_F(PomodoroDaoTest, OnlyLiveCompletedWorkIsATomato) {
  clock_.set(local(2025, 3, 5, 15, 0));
  const QDateTime at = local(2025, 3, 5, 10, 0);
  auto deleted = session("deleted", "work", "completed", at);
  deleted.deletedAt = at;
  insertSessions({session("tomato", "work", "completed", at), session("running", "work", "running", at),
                  session("abandoned", "work", "abandoned", at), session("break", "break", "completed", at), deleted});

  EXPECT_EQ(await(dao_.countCompletedWork()), 1);
  EXPECT_EQ(await(dao_.countCompletedWorkToday()), 1);
  EXPECT_EQ(idsOf(await(dao_.getCompletedWorkByDateRange(at.addDays(-1), at.addDays(1)))), QStringList{"tomato"});
  // getById sees any row, deleted ones included.
  EXPECT_TRUE(await(dao_.getById("deleted")).has_value());
  EXPECT_FALSE(await(dao_.getById("missing")).has_value());
}

class PomodoroTodayTest : public PomodoroDaoTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The zone holds for the test body. The base fixture is built before this member, so its own
  // setup runs under the zone that was current before.
  test::ScopedTimeZone tz_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Zones, PomodoroTodayTest, ::testing::Values("UTC", "America/Los_Angeles", "Asia/Shanghai"));

TEST_P(PomodoroTodayTest, TodayRunsFromLocalMidnightToTheNext) {
  clock_.set(local(2025, 3, 5, 15, 0));
  insertSessions({
      session("at-midnight", "work", "completed", local(2025, 3, 5, 0, 0, 0)),
      session("last-second", "work", "completed", local(2025, 3, 5, 23, 59, 59)),
      session("yesterday", "work", "completed", local(2025, 3, 4, 23, 59, 59)),
      session("tomorrow", "work", "completed", local(2025, 3, 6, 0, 0, 0)),
  });
  // at-midnight and last-second count; yesterday and the next midnight do not. The window includes
  // its starting midnight and excludes the next one.
  EXPECT_EQ(await(dao_.countCompletedWorkToday()), 2);
}

// Today ends at the next local midnight, whatever the length of the day: the history counts by date.
TEST_F(PomodoroDaoTest, TodayEndsAtTheNextLocalMidnightOnClockChangeDays) {
  struct Case {
    const char* zone;
    QDateTime now;
    QDateTime startedAt;
    bool counted;
  };
  const Case cases[] = {
      // 9 March 2025 in New York has 23 hours; 2 November 2025 has 25.
      {"America/New_York", local(2025, 3, 9, 12, 0), local(2025, 3, 9, 23, 30), true},
      {"America/New_York", local(2025, 3, 9, 12, 0), local(2025, 3, 10, 0, 30), false},
      {"America/New_York", local(2025, 11, 2, 12, 0), local(2025, 11, 2, 23, 30), true},
      {"America/New_York", local(2025, 11, 2, 12, 0), local(2025, 11, 3, 0, 0), false},
      // 26 October 2025 in Berlin has 25 hours: its last hour is still today.
      {"Europe/Berlin", local(2025, 10, 26, 9, 0), local(2025, 10, 26, 23, 59, 59), true},
      {"Europe/Berlin", local(2025, 10, 26, 9, 0), local(2025, 10, 27, 0, 0), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    test::ScopedTimeZone tz(c.zone);
    // Local times are read under the case's zone.
    const QDateTime now(c.now.date(), c.now.time(), Qt::LocalTime);
    const QDateTime startedAt(c.startedAt.date(), c.startedAt.time(), Qt::LocalTime);
    SCOPED_TRACE(std::string(c.zone) + " " + startedAt.toString(Qt::ISODate).toStdString());
    // Each case inserts a row under a fresh id and soft-deletes it at the end, so rows from
    // earlier cases never count in later ones.
    const QString id = QString::number(++n);
    insertSessions({session(id, "work", "completed", startedAt)});
    clock_.set(now);
    EXPECT_EQ(await(dao_.countCompletedWorkToday()), c.counted ? 1 : 0);
    await(dao_.softDeleteMany({id}));
  }
}

TEST_F(PomodoroDaoTest, RangeIncludesBothEndsNewestFirst) {
  const QDateTime start = local(2025, 3, 1, 0, 0);
  const QDateTime end = local(2025, 3, 31, 23, 59, 59);
  insertSessions({
      session("start", "work", "completed", start),
      session("middle", "work", "completed", local(2025, 3, 15, 9, 0)),
      session("end", "work", "completed", end),
      session("before", "work", "completed", start.addSecs(-1)),
      session("after", "work", "completed", end.addSecs(1)),
  });
  // Both bounds are inclusive, one second outside either end is excluded, and the newest session
  // comes first.
  EXPECT_EQ(idsOf(await(dao_.getCompletedWorkByDateRange(start, end))), (QStringList{"end", "middle", "start"}));
  // A bound with milliseconds compares by its whole second.
  EXPECT_EQ(idsOf(await(dao_.getCompletedWorkByDateRange(start, end.addMSecs(999)))),
            (QStringList{"end", "middle", "start"}));
  // An invalid start is rejected with StoreError; it is not treated as an open bound.
  EXPECT_THROW(await(dao_.getCompletedWorkByDateRange(QDateTime(), end)), StoreError);
}

TEST_F(PomodoroDaoTest, OwnerFilterSelectsExactlyThatOwner) {
  clock_.set(local(2025, 3, 5, 15, 0));
  const QDateTime at = local(2025, 3, 5, 10, 0);
  insertSessions({
      session("mine-1", "work", "completed", at, "u1"),
      session("mine-2", "work", "completed", at.addSecs(60), "u1"),
      session("nobody", "work", "completed", at),
      session("other", "work", "completed", at, "u2"),
  });
  struct Case {
    std::optional<QString> owner;
    qint64 count;
    QStringList range;
  };
  // No owner selects only rows without an owner, not all rows. mine-2 comes first because it
  // started 60 seconds later, and an unknown owner matches nothing.
  const Case cases[] = {
      {std::nullopt, 1, {"nobody"}},
      {QString("u1"), 2, {"mine-2", "mine-1"}},
      {QString("u3"), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner.value_or("<none>").toStdString());
    EXPECT_EQ(await(dao_.countCompletedWork(c.owner)), c.count);
    EXPECT_EQ(await(dao_.countCompletedWorkToday(c.owner)), c.count);
    EXPECT_EQ(idsOf(await(dao_.getCompletedWorkByDateRange(at.addDays(-1), at.addDays(1), c.owner))), c.range);
  }
}

TEST_F(PomodoroDaoTest, UpsertNeedsTheRequiredColumnsAndUpdatesOnlyPresentOnes) {
  PomodoroSessionPatch incomplete;
  incomplete.id = QString("s");
  incomplete.type = QString("work");
  try {
    await(dao_.upsert(incomplete));
    FAIL() << "expected a rejection";
  } catch (const StoreError& e) {
    // The rejection names every missing required column, not just the first, and inserts nothing.
    for (const char* column : {"started_at", "duration_minutes", "status", "created_at", "updated_at"})
      EXPECT_TRUE(e.message().contains(column)) << e.what();
  }
  EXPECT_EQ(count("pomodoro_sessions"), 0);

  const QDateTime at = local(2025, 3, 5, 10, 0);
  auto row = session("s", "work", "running", at);
  row.note = QString("focus");
  EXPECT_EQ(await(dao_.upsert(row)), 1);
  auto again = session("s", "work", "completed", at.addSecs(1500));
  EXPECT_EQ(await(dao_.upsert(again)), 1);
  const auto stored = readSession("s");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "completed");
  // A second upsert of the same id updates the row, and both calls report one affected row.
  EXPECT_EQ(stored->note, QString("focus"));  // absent from the second patch: kept
}

TEST_F(PomodoroDaoTest, UpdateEntryWritesExactlyThePresentColumns) {
  const QDateTime at = local(2025, 3, 5, 10, 0);
  auto row = session("s", "work", "running", at);
  row.syncedAt = at;
  insertSessions({row});
  clock_.set(at.addSecs(3600));

  PomodoroSessionPatch p;
  p.note = QString("written");
  EXPECT_EQ(await(dao_.updateEntry("s", p)), 1);
  auto stored = readSession("s");
  EXPECT_EQ(stored->note, QString("written"));
  // updateEntry stamps nothing: updated_at and synced_at keep their values, unlike after
  // softDeleteMany or claimOrphans.
  EXPECT_EQ(stored->updatedAt, at);  // no stamps of its own
  EXPECT_EQ(stored->syncedAt, at);

  EXPECT_EQ(await(dao_.updateEntry("missing", p)), 0);
  // A missing id and an empty patch both affect zero rows and raise no error.
  EXPECT_EQ(await(dao_.updateEntry("s", PomodoroSessionPatch{})), 0);

  PomodoroSessionPatch emptiesStatus;
  emptiesStatus.status = std::nullopt;
  // Setting status to nullopt is rejected while an empty patch is not, so the patch tells a column
  // set to null from one left out. Changing the id is rejected too, and neither rejection changes
  // the row.
  EXPECT_THROW(await(dao_.updateEntry("s", emptiesStatus)), ValidationError);
  PomodoroSessionPatch otherId;
  otherId.id = QString("t");
  EXPECT_THROW(await(dao_.updateEntry("s", otherId)), ValidationError);
  stored = readSession("s");
  EXPECT_EQ(stored->status, "running");
  EXPECT_EQ(stored->note, QString("written"));
}

TEST_F(PomodoroDaoTest, SoftDeleteAndClaimStampAndEmptySyncedAt) {
  const QDateTime at = local(2025, 3, 5, 10, 0);
  auto synced = [&](const QString& id, std::optional<QString> owner) {
    auto p = session(id, "work", "completed", at, owner);
    p.syncedAt = at;
    return p;
  };
  auto deletedOrphan = synced("deleted-orphan", std::nullopt);
  deletedOrphan.deletedAt = at;
  insertSessions({synced("a", std::nullopt), synced("b", "u2"), synced("c", std::nullopt), deletedOrphan});
  EXPECT_TRUE(await(dao_.getPendingSync()).isEmpty());

  const QDateTime later = at.addSecs(600);
  clock_.set(later);
  EXPECT_EQ(await(dao_.softDeleteMany({})), 0);
  // Duplicate and unknown ids are ignored, so one row is affected. The row gets the clock's time
  // as deleted_at and updated_at, and its synced_at is cleared.
  EXPECT_EQ(await(dao_.softDeleteMany({"a", "a", "missing"})), 1);
  const auto a = readSession("a");
  EXPECT_EQ(a->deletedAt, later);
  EXPECT_EQ(a->updatedAt, later);
  EXPECT_EQ(a->syncedAt, std::nullopt);

  // Every row without an owner, deleted ones included.
  EXPECT_EQ(await(dao_.claimOrphans("u1")), 3);
  for (const char* id : {"a", "c", "deleted-orphan"}) {
    const auto row = readSession(id);
    EXPECT_EQ(row->userId, QString("u1")) << id;
    EXPECT_EQ(row->updatedAt, later) << id;
    EXPECT_EQ(row->syncedAt, std::nullopt) << id;
  }
  EXPECT_EQ(readSession("b")->userId, QString("u2"));
  EXPECT_EQ(await(dao_.claimOrphans("u1")), 0);
  EXPECT_THROW(await(dao_.claimOrphans("")), ValidationError);

  QStringList pending = idsOf(await(dao_.getPendingSync()));
  pending.sort();
  // At first every row had synced_at set, so nothing was pending. Now exactly the rows that were
  // soft-deleted or claimed are.
  EXPECT_EQ(pending, (QStringList{"a", "c", "deleted-orphan"}));
}

}  // namespace
}  // namespace qm
