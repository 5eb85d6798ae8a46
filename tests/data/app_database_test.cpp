/*
 * Tests the app database, which runs closures on a worker against an SQLite connection in the
 * order they are submitted. Each write names the table it touches, and watchers re-run their query
 * once per committed batch on that table. Instants are stored as whole epoch seconds and read back
 * as local time, while date-only deadlines keep their calendar date through UTC. Errors thrown on
 * the worker reach the awaiting caller, and the worker keeps serving later calls.
 */
#include "data/local/app_database.h"
#include "data/local/encoding.h"
#include "data/local/records.h"
#include "data/local/sql.h"
#include "support/await.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::asTask;
using test::await;

class AppDatabaseTest : public ::testing::Test {
 protected:
  // db_ is declared after dir_ and clock_, and members initialise in declaration order, so the
  // folder and the clock exist before the database opens.
  AppDatabaseTest() : db_(dir_.file(QString::fromLatin1(AppDatabase::fileName)), clock_) {}

  // Inserts only the fields the patch sets, and names the tasks table so that task watchers see
  // the write.
  void insertTask(TaskPatch p) {
    await(asTask(db_.run(
        [p](SQLite::Database& c) {
          return sql::execute(c, sql::insertSql(Task::table, p.bound()), sql::values(p.bound()));
        },
        tables::Tasks)));
  }
  // Dereferences the lookup, so the id must exist.
  Task readTask(const QString& id) {
    return *await(asTask(
        db_.run([id](SQLite::Database& c) { return sql::selectOne<Task>(c, QStringLiteral("WHERE id = ?"), {id}); })));
  }
  // Sets exactly the four columns that an empty patch reports as missing.
  static TaskPatch minimal(const QString& id, const QDateTime& at) {
    TaskPatch p;
    p.id = id;
    p.title = QStringLiteral("t ") + id;
    p.createdAt = at;
    p.updatedAt = at;
    return p;
  }

  test::TempDataDir dir_;
  FakeClock clock_;
  AppDatabase db_;
};

TEST_F(AppDatabaseTest, InstantsKeepWholeSecondsAndReadBackAsLocalTime) {
  // 1 741 132 800 999 ms is stored as 1 741 132 800 s: the fractional 999 ms is dropped, not
  // rounded.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'741'132'800'999);  // ...:00.999
  insertTask(minimal(QStringLiteral("a"), at));
  const qint64 raw = await(asTask(db_.run([](SQLite::Database& c) {
    return *sql::selectInt(c, QStringLiteral("SELECT created_at FROM tasks WHERE id = 'a'"));
  })));
  EXPECT_EQ(raw, 1'741'132'800);
  // Text is stored as TEXT, not as a blob, so SQL comparisons with text literals match.
  EXPECT_EQ(await(asTask(db_.run([](SQLite::Database& c) {
              return QString::fromStdString(c.execAndGet("SELECT typeof(id) || typeof(title) FROM tasks").getString());
            }))),
            QStringLiteral("texttext"));
  const Task t = readTask(QStringLiteral("a"));
  EXPECT_EQ(t.createdAt, QDateTime::fromSecsSinceEpoch(1'741'132'800));
  EXPECT_EQ(t.createdAt.timeSpec(), Qt::LocalTime);
}

TEST_F(AppDatabaseTest, DateOnlyDeadlineReadsAsTheSameCalendarDateInEveryZone) {
  // Each zone inserts its own row, with the zone's name as its id, so the rows never collide.
  for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    const QString id = QString::fromLatin1(zone);
    TaskPatch p = minimal(id, clock_.now());
    p.deadline = encoding::dateToInstant(QDate(2025, 3, 5));
    p.deadlineIsDateOnly = true;
    insertTask(p);
    const Task t = readTask(id);
    EXPECT_EQ(encoding::toSeconds(*t.deadline), 1'741'132'800);  // 2025-03-05T00:00:00Z
    EXPECT_EQ(encoding::instantToDate(*t.deadline), QDate(2025, 3, 5));
    if (qstrcmp(zone, "America/Los_Angeles") == 0) {
      EXPECT_EQ(t.deadline->date(), QDate(2025, 3, 4));  // why the UTC fields must be used
      EXPECT_EQ(t.deadline->time().hour(), 16);
    }
  }
}

TEST_F(AppDatabaseTest, RecordsRoundTripThroughPatchesAndJson) {
  TaskPatch p = minimal(QStringLiteral("r"), clock_.now());
  // The unset notes come out as JSON null, and createdAt comes out in milliseconds, the stored
  // whole seconds times 1000.
  p.notes = std::nullopt;
  p.estimatedPomodoros = 3;
  p.isPinned = true;
  p.tags = QStringLiteral("home,工作");
  insertTask(p);
  const Task t = readTask(QStringLiteral("r"));
  EXPECT_EQ(TaskPatch::from(t).title, p.title);
  EXPECT_TRUE(t.isPinned);
  EXPECT_EQ(t.completedPomodoros, 0);  // default
  const QJsonObject json = t.toJson();
  EXPECT_EQ(json.value(QStringLiteral("tags")).toString(), QStringLiteral("home,工作"));
  EXPECT_EQ(json.value(QStringLiteral("createdAt")).toDouble(), double(clock_.now().toSecsSinceEpoch()) * 1000);
  EXPECT_TRUE(json.value(QStringLiteral("notes")).isNull());
  EXPECT_EQ(TaskPatch{}.missingRequired(), (QStringList{"id", "title", "created_at", "updated_at"}));
}

TEST_F(AppDatabaseTest, WatchersGetTheResultAtOnceAndOncePerCommittedBatch) {
  QObject context;
  QList<qint64> seen;
  // The watcher re-runs COUNT(*) and delivers its first result before any write happens.
  auto count = db_.watch<qint64>(tables::Tasks, [](SQLite::Database& c) {
    return *sql::selectInt(c, QStringLiteral("SELECT COUNT(*) FROM tasks"));
  });
  Subscription sub = count.listen(&context, [&](const qint64& n) { seen << n; });
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen, QList<qint64>{0});

  // Three rows in one transaction: one delivery.
  await(asTask(db_.transaction(
      [now = clock_.now()](SQLite::Database& c) {
        for (const char* id : {"x", "y", "z"}) {
          const auto b = minimal(QString::fromLatin1(id), now).bound();
          sql::execute(c, sql::insertSql(Task::table, b), sql::values(b));
        }
      },
      tables::Tasks)));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
  // Writes elsewhere, writes that change nothing, and failed batches deliver nothing.
  await(
      asTask(db_.run([](SQLite::Database& c) { c.exec("INSERT INTO settings VALUES ('k', 'v')"); }, tables::Settings)));
  await(asTask(
      db_.run([](SQLite::Database& c) { c.exec("UPDATE tasks SET title = 'q' WHERE id = 'none'"); }, tables::Tasks)));
  // The update succeeds and then the insert without a title fails, so the whole transaction is
  // undone and x keeps its title.
  EXPECT_THROW(await(asTask(db_.transaction(
                   [](SQLite::Database& c) {
                     c.exec("UPDATE tasks SET title = 'changed'");
                     c.exec("INSERT INTO tasks (id) VALUES ('missing-title')");
                   },
                   tables::Tasks))),
               SQLite::Exception);
  test::drainEvents();
  EXPECT_EQ(seen, (QList<qint64>{0, 3}));
  EXPECT_EQ(readTask(QStringLiteral("x")).title, QStringLiteral("t x"));  // the failed batch rolled back

  // Once the subscription is cancelled, the listener gets nothing, even for a real insert.
  sub.cancel();
  insertTask(minimal(QStringLiteral("w"), clock_.now()));
  test::drainEvents();
  EXPECT_EQ(seen, (QList<qint64>{0, 3}));
}

TEST_F(AppDatabaseTest, AWatcherEndsWithItsContextObject) {
  auto* context = new QObject;
  int deliveries = 0;
  Subscription sub =
      db_.watch<int>(tables::Tasks, [](SQLite::Database&) { return 1; }).listen(context, [&](const int&) {
        ++deliveries;
      });
  ASSERT_TRUE(test::waitUntil([&] { return deliveries == 1; }));
  // Deleting the context object ends the subscription without any call to cancel.
  delete context;
  EXPECT_FALSE(sub.active());
  insertTask(minimal(QStringLiteral("a"), clock_.now()));
  test::drainEvents();
  EXPECT_EQ(deliveries, 1);
}

TEST_F(AppDatabaseTest, ErrorsReachTheCallerAndTheWorkerCarriesOn) {
  EXPECT_THROW(await(asTask(db_.run([](SQLite::Database& c) { c.exec("SELECT * FROM no_such_table"); }))),
               SQLite::Exception);
  EXPECT_THROW(await(asTask(db_.run([](SQLite::Database&) -> int { throw StoreError(QStringLiteral("boom")); }))),
               StoreError);
  // After both failures the same worker still answers.
  EXPECT_EQ(await(asTask(db_.run([](SQLite::Database&) { return 42; }))), 42);
}

TEST_F(AppDatabaseTest, StatementsRunInSubmissionOrder) {
  QList<int> order;
  auto step = [](AppDatabase* db, int i, QList<int>* out) -> QCoro::Task<> {
    co_await db->run(
        [i](SQLite::Database& c) {
          sql::execute(c, QStringLiteral("INSERT OR REPLACE INTO settings VALUES ('last', ?)"), {QString::number(i)});
        },
        tables::Settings);
    out->append(i);
  };
  // Twenty steps are started without waiting for one another. Each step appends its number only
  // after its write completes, so the list records completion order and the stored value is the
  // last one, 19.
  for (int i = 0; i < 20; ++i) [[maybe_unused]] auto t = step(&db_, i, &order);
  ASSERT_TRUE(test::waitUntil([&] { return order.size() == 20; }));
  QList<int> expected;
  for (int i = 0; i < 20; ++i) expected << i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(await(asTask(db_.run([](SQLite::Database& c) {
              return QString::fromStdString(c.execAndGet("SELECT value FROM settings WHERE key = 'last'").getString());
            }))),
            QStringLiteral("19"));
}

}  // namespace
}  // namespace qm
