/*
 * Integration tests for HistoryLoader over the fixture's database. Rows are inserted through it, a
 * load is started, and the result comes back asynchronously as a loaded or failed signal tagged
 * with that load's number. The fixture appends every delivery and failure to a list. waitFor
 * blocks until one arrives, then drains pending events so a later delivery is seen too. The tests
 * check which sessions and tasks a load returns, that a counted load yields the same page figures
 * as a row load, that a newer load supersedes an older one, and that a failing query is reported.
 */
#include "data/local/sql.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "features/history/logic/history_loader.h"
#include "support/await.h"
#include "support/fakes.h"
#include "support/session_store.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace qm::history {
namespace {

class HistoryLoaderTest : public test::SessionStoreTest {
 protected:
  HistoryLoaderTest() {
    // The loader is the connection context, so both handlers disconnect with it; they only append,
    // leaving all assertions to the tests.
    QObject::connect(&loader, &HistoryLoader::loaded, &loader,
                     [this](quint64 n, const HistoryData& d) { delivered.append({n, d}); });
    QObject::connect(&loader, &HistoryLoader::failed, &loader,
                     [this](quint64 n, const QString& m) { failures.append({n, m}); });
  }

  // Inserts all rows in one database operation and blocks until it finishes, so a load started
  // afterwards sees them.
  void insertTasks(const QList<TaskPatch>& rows) {
    auto op = db_.run(
        [rows](SQLite::Database& c) {
          // The same bound() list builds the INSERT statement and supplies its values, so columns
          // and values stay in step.
          for (const auto& p : rows) sql::execute(c, sql::insertSql(TaskPatch::table, p.bound()), sql::values(p.bound()));
        },
        tables::Tasks);
    test::await(asTask(std::move(op)));
  }

  // Waits for the delivery of load `n` and returns its data.
  HistoryData waitFor(quint64 n) {
    // If the wait ends with a failure or times out, an empty HistoryData is returned and the
    // failed EXPECT marks the timeout.
    EXPECT_TRUE(test::waitUntil([&] { return !delivered.isEmpty() || !failures.isEmpty(); }));
    // Draining after the first signal lets any further queued delivery arrive, so last() is the
    // final one; it must carry the number of load n.
    test::drainEvents();
    if (delivered.isEmpty()) return {};
    EXPECT_EQ(delivered.last().first, n);
    return delivered.last().second;
  }

  // Noon by default, keeping test times clear of day boundaries.
  static QDateTime at(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

  // Members are built in declaration order, so reminders and the repositories exist before the
  // task repository and the loader that take them.
  test::RecordingReminders reminders;
  PomodoroRepository sessions{db_, auth_};
  SessionAttributionRepository attributions{db_, auth_};
  TaskRepository tasks{db_, auth_, reminders};
  HistoryLoader loader{sessions, attributions, tasks};
  QList<std::pair<quint64, HistoryData>> delivered;
  QList<std::pair<quint64, QString>> failures;
};

// All time: every live completed work session counts once, whatever it is attributed to; running,
// abandoned, break and deleted sessions do not. Deleted tasks are looked up (their tomatoes keep
// counting) but are not among the completed potatoes.
TEST_F(HistoryLoaderTest, AllTimeTotalsAndLookups) {
  TaskPatch parent = test::taskRow("parent");
  parent.tags = QStringLiteral("work");
  TaskPatch sub = test::taskRow("sub");
  sub.parentId = QStringLiteral("parent");
  TaskPatch done = test::taskRow("done");
  done.isCompleted = true;
  done.completedAt = at(2025, 5, 1);
  // A soft-deleted copy of the completed task: new is attributed to it, so it must be fetched for
  // lookups, yet it must not appear among the completed potatoes.
  TaskPatch doneGone = done;
  doneGone.id = QStringLiteral("doneGone");
  doneGone.deletedAt = at(2025, 6, 1);
  insertTasks({parent, sub, done, doneGone});

  // Completed work, but soft-deleted a month later, so it must not count.
  auto deleted = session("deleted", "work", "completed", at(2024, 2, 1));
  deleted.deletedAt = at(2024, 3, 1);
  insertSessions({session("old", "work", "completed", at(2019, 1, 1)), session("new", "work", "completed", at(2025, 12, 1)),
                  session("running", "work", "running", at(2025, 12, 2)),
                  session("abandoned", "work", "abandoned", at(2025, 12, 3)),
                  session("break", "break", "completed", at(2025, 12, 4)), deleted});
  insertAttributions({attribution("new", "sub", at(2025, 12, 1)), attribution("new", "doneGone", at(2025, 12, 1))});

  // The fixture clock and now are the same instant, so the loader and the window helpers agree on
  // the present.
  clock_.set(at(2026, 1, 10));
  const QDateTime now = at(2026, 1, 10);
  const quint64 n = loader.load(queryWindow(RangeMode::All, std::nullopt, now), currentPeriod(RangeMode::All, std::nullopt, now));
  const HistoryData data = waitFor(n);
  ASSERT_TRUE(failures.isEmpty());
  ASSERT_EQ(data.tomatoes.size(), 2);
  // Only old (2019) and new remain after the exclusions; All mode keeps the 2019 one, with new
  // first.
  EXPECT_EQ(data.tomatoes[0].id, "new");  // newest first
  ASSERT_EQ(data.potatoes.size(), 1);
  EXPECT_EQ(data.potatoes[0].id, "done");
  // The attributed ids come back in the order their rows were inserted.
  EXPECT_EQ(data.attributions.value("new"), (QList<QString>{"sub", "doneGone"}));
  // The subtask's parent is fetched too, one level up.
  EXPECT_TRUE(data.tasks.contains("parent"));
  EXPECT_TRUE(data.tasks.contains("doneGone"));
  const Window period = currentPeriod(RangeMode::All, std::nullopt, now);
  // Two counted tomatoes give two tag counts: work, reached through sub's parent, and one
  // untagged.
  EXPECT_EQ(tagSlices(data, period), (QList<TagSlice>{{QStringLiteral("work"), 1}, {std::nullopt, 1}}));
}

// A counted load reads start times and per-task tallies instead of rows, and the page's counts come
// out the same as from the rows: a tomato attributed to two tasks counts once for each, one without
// attributions counts for its own task, a deleted attribution, a deleted tomato and another owner's
// tomato count for nothing.
TEST_F(HistoryLoaderTest, CountedLoadMatchesRows) {
  TaskPatch parent = test::taskRow("parent");
  parent.tags = QStringLiteral("work");
  TaskPatch sub = test::taskRow("sub");
  sub.parentId = QStringLiteral("parent");
  TaskPatch gone = test::taskRow("gone");
  gone.deletedAt = at(2025, 6, 1);
  insertTasks({parent, sub, gone, test::taskRow("plain")});

  // own has no attribution rows, so it counts for its own task plain.
  auto own = session("own", "work", "completed", at(2026, 1, 3));
  own.taskId = QStringLiteral("plain");
  // Its own task is plain too, but a deleted tomato counts for nothing.
  auto deleted = session("deleted", "work", "completed", at(2026, 1, 4));
  deleted.deletedAt = at(2026, 1, 5);
  deleted.taskId = QStringLiteral("plain");
  // The last argument gives other a different owner, so neither it nor its attribution to sub may
  // count.
  insertSessions({session("old", "work", "completed", at(2019, 1, 1)), session("both", "work", "completed", at(2026, 1, 2)),
                  session("late", "work", "completed", at(2026, 1, 9)), own, deleted,
                  session("other", "work", "completed", at(2026, 1, 6), QStringLiteral("someone"))});
  // The extra time on the late-to-plain row deletes that attribution an hour later, so late counts
  // for gone alone and plain's tally comes only from own.
  insertAttributions({attribution("old", "sub", at(2019, 1, 1)), attribution("both", "sub", at(2026, 1, 2)),
                      attribution("both", "gone", at(2026, 1, 2)), attribution("late", "gone", at(2026, 1, 9)),
                      attribution("late", "plain", at(2026, 1, 9), at(2026, 1, 9, 13)),
                      attribution("other", "sub", at(2026, 1, 6))});

  const QDateTime now = at(2026, 1, 10);
  clock_.set(now);
  // Tallies cover the current period while start times cover the query window: in Year mode old
  // (2019) is among the starts but outside the period that begins in 2026, so sub tallies 1; in
  // All mode the period includes it and sub tallies 2.
  for (const RangeMode mode : {RangeMode::Year, RangeMode::All}) {
    SCOPED_TRACE(int(mode));
    const Window window = queryWindow(mode, std::nullopt, now);
    const Window period = currentPeriod(mode, std::nullopt, now);
    // Clearing first makes waitFor read this load's delivery rather than the previous one.
    const auto loadOnce = [&](bool counted) {
      delivered.clear();
      return waitFor(loader.load(window, period, counted));
    };
    const HistoryData rows = loadOnce(false);
    const HistoryData counted = loadOnce(true);
    ASSERT_TRUE(failures.isEmpty());
    ASSERT_TRUE(counted.tomatoStarts.has_value());
    EXPECT_TRUE(counted.tomatoes.isEmpty());
    // The starts of the four live tomatoes of this owner, ascending: old, both, own and late;
    // deleted and other are absent.
    EXPECT_EQ(*counted.tomatoStarts, (QList<qint64>{at(2019, 1, 1).toSecsSinceEpoch(), at(2026, 1, 2).toSecsSinceEpoch(),
                                                    at(2026, 1, 3).toSecsSinceEpoch(), at(2026, 1, 9).toSecsSinceEpoch()}));
    EXPECT_EQ(tomatoTotal(counted), tomatoTotal(rows));
    // Each tally is task id, count and the latest start among its tomatoes: gone gets both and
    // late, and sub's time stays at both even in All mode, where old also counts.
    const QList<TaskTally> expected =
        mode == RangeMode::Year
            ? QList<TaskTally>{{"gone", 2, at(2026, 1, 9).toSecsSinceEpoch()},
                               {"plain", 1, at(2026, 1, 3).toSecsSinceEpoch()},
                               {"sub", 1, at(2026, 1, 2).toSecsSinceEpoch()}}
            : QList<TaskTally>{{"gone", 2, at(2026, 1, 9).toSecsSinceEpoch()},
                               {"plain", 1, at(2026, 1, 3).toSecsSinceEpoch()},
                               {"sub", 2, at(2026, 1, 2).toSecsSinceEpoch()}};
    EXPECT_EQ(counted.tallies, expected);
    // sub's parent is fetched for the counted load just as for rows.
    EXPECT_TRUE(counted.tasks.contains("parent"));

    // Buckets, tag slices and the ranking must come out the same from both shapes of data; the
    // ranking lists gone, plain and sub.
    QList<int> rowBuckets, countedBuckets;
    for (const Bucket& b : computeBuckets(mode, std::nullopt, rows, now)) rowBuckets.append(b.tomatoes);
    for (const Bucket& b : computeBuckets(mode, std::nullopt, counted, now)) countedBuckets.append(b.tomatoes);
    EXPECT_EQ(countedBuckets, rowBuckets);
    EXPECT_EQ(tagSlices(counted, period), tagSlices(rows, period));
    QList<std::pair<QString, int>> rowRanks, countedRanks;
    for (const RankRow& r : topPotatoes(rows, period)) rowRanks.append({r.taskId, r.tomatoes});
    for (const RankRow& r : topPotatoes(counted, period)) countedRanks.append({r.taskId, r.tomatoes});
    EXPECT_EQ(countedRanks, rowRanks);
    EXPECT_EQ(countedRanks.size(), 3);
  }
}

// A newer load supersedes an older one still under way: only the newest result is delivered.
TEST_F(HistoryLoaderTest, NewerLoadSupersedesOlder) {
  insertSessions({session("lastYear", "work", "completed", at(2025, 3, 1)),
                  session("today", "work", "completed", at(2026, 1, 10, 9))});
  const QDateTime now = at(2026, 1, 10);
  // The second load starts before the first can deliver, and load numbers increase.
  const quint64 first = loader.load(queryWindow(RangeMode::Year, std::nullopt, now),
                                    currentPeriod(RangeMode::Year, std::nullopt, now));
  const quint64 second = loader.load(queryWindow(RangeMode::Day, std::nullopt, now),
                                     currentPeriod(RangeMode::Day, std::nullopt, now));
  EXPECT_GT(second, first);
  // Still busy right after both loads are started.
  EXPECT_TRUE(loader.isLoading());
  const HistoryData data = waitFor(second);
  // Extra draining gives a late result of the first load time to show up, so the single-delivery
  // check below means something.
  test::drainEvents(20);
  ASSERT_EQ(delivered.size(), 1);
  EXPECT_EQ(delivered[0].first, second);
  // Day mode loads only this week, so today alone proves the data came from the second load; the
  // Year load would also have held lastYear.
  ASSERT_EQ(data.tomatoes.size(), 1);
  EXPECT_EQ(data.tomatoes[0].id, "today");
  EXPECT_FALSE(loader.isLoading());
}

// A failing query reaches the page as a failure of that load (the page keeps its last data).
TEST_F(HistoryLoaderTest, FailureIsReportedForTheNewestLoad) {
  // Default-constructed windows; the test expects the load to end in failed, under its own number,
  // with a non-empty message and no delivery.
  const quint64 n = loader.load(Window{}, Window{});
  ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); }));
  EXPECT_EQ(failures[0].first, n);
  EXPECT_FALSE(failures[0].second.isEmpty());
  EXPECT_TRUE(delivered.isEmpty());
}

}  // namespace
}  // namespace qm::history
