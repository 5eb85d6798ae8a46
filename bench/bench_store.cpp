// Store benchmarks: each Quillmere operation beside the same work done with raw SQLite on the calling
// thread (the floor), over a store of 10,000 tasks and 100,000 sessions.

#include "data/local/app_database.h"
#include "data/local/daos/pomodoro_dao.h"
#include "data/local/daos/task_dao.h"
#include "data/local/encoding.h"
#include "data/local/sql.h"
#include "support/bench_support.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>

namespace qm::bench {
namespace {

// Sizes of the seeded store. Every benchmark in this file reads the same rows. Sessions take
// task_id from i % kTasks, so each task ends up with 10 sessions.
constexpr int kTasks = 10'000;
constexpr int kSessions = 100'000;
const qint64 kBase = 1'735'689'600;  // 2025-01-01T00:00:00Z

// State shared by every benchmark. The temporary directory keeps the SQLite file as long as the
// Store lives, and the Store is never deleted, so the file lasts for the whole process. db is the
// app's wrapper, and raw is a second connection onto the same file.
struct Store {
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<SQLite::Database> raw;  // the floor's own connection, used on this thread
};

// Builds the store on the first call. The language runs a function-local static's initialiser
// once. Seeding goes through the app's connection and finishes before the raw connection is
// opened, so that connection sees committed rows.
Store& store() {
  static Store* s = [] {
    auto* st = new Store;
    st->path = st->dir.filePath(QStringLiteral("quillmere_db.sqlite"));
    st->db = std::make_unique<AppDatabase>(st->path);
    runSync(asTask(st->db->run([](SQLite::Database& c) {
      // All 110,000 inserts share one explicit transaction, so the seed commits once rather than
      // once per row. Each statement is prepared once and reset after every row.
      c.exec("BEGIN");
      SQLite::Statement t(c,
                          "INSERT INTO tasks (id, title, notes, is_completed, completed_at, is_pinned, sort_order, "
                          "created_at, updated_at, tags) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (int i = 0; i < kTasks; ++i) {
        t.bind(1, "task-" + std::to_string(i));
        t.bind(2, "Task number " + std::to_string(i));
        t.bind(3, "Some notes about task " + std::to_string(i));
        // Every fifth task is completed and gets a completed_at, giving 2,000 completed and 8,000
        // open tasks. The others bind NULL to completed_at.
        t.bind(4, i % 5 == 0 ? 1 : 0);
        if (i % 5 == 0)
          t.bind(5, static_cast<int64_t>(kBase + i * 600));
        else
          t.bind(5);
        // Pinned tasks are the multiples of 50, which are also multiples of 5. So all 200 pinned
        // tasks are completed, and none of them matches the is_completed = 0 filter of the active
        // query.
        t.bind(6, i % 50 == 0 ? 1 : 0);
        // sort_order repeats every 1,000 tasks: task 1 and task 1001 both get 1000. Ties in the
        // list order then fall to created_at DESC, so task 1001 comes before task 1.
        t.bind(7, static_cast<int64_t>((i % 1000) * 1000));
        t.bind(8, static_cast<int64_t>(kBase + i));
        t.bind(9, static_cast<int64_t>(kBase + i));
        t.bind(10, i % 3 == 0 ? "home,work" : "study");
        t.exec();
        t.reset();
      }
      SQLite::Statement s(c,
                          "INSERT INTO pomodoro_sessions (id, task_id, type, started_at, ended_at, duration_minutes, "
                          "status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 25, ?, ?, ?)");
      for (int i = 0; i < kSessions; ++i) {
        const int64_t at = kBase + int64_t(i) * 900;  // ~2.6 years of sessions
        s.bind(1, "session-" + std::to_string(i));
        s.bind(2, "task-" + std::to_string(i % kTasks));
        // The fourth of every four sessions is a break, and the tenth of every ten is abandoned.
        // For example, session 9 is an abandoned work session, and session 39 is an abandoned
        // break.
        s.bind(3, i % 4 == 3 ? "break" : "work");
        s.bind(4, at);
        // ended_at is 1,500 s after the start, which agrees with the 25 written into
        // duration_minutes.
        s.bind(5, at + 1500);
        s.bind(6, i % 10 == 9 ? "abandoned" : "completed");
        s.bind(7, at);
        s.bind(8, at);
        s.exec();
        s.reset();
      }
      c.exec("COMMIT");
    })));
    // Opened with OPEN_NOMUTEX, so only the benchmark thread may use this connection. The 5,000 ms
    // busy timeout makes it wait on locks held by the app's connection instead of failing at once.
    st->raw =
        std::make_unique<SQLite::Database>(st->path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, 5000);
    return st;
  }();
  return *s;
}

// The active-task query written out by hand. %1 is filled with Task::selectList(), so both sides
// read the same columns and build Task values the same way.
const QString kActiveSql = QStringLiteral(
    "SELECT %1 FROM tasks WHERE deleted_at IS NULL AND is_completed = 0 AND is_template = 0 AND user_id IS NULL "
    "ORDER BY is_pinned DESC, sort_order ASC, created_at DESC");

// Prepares the query, steps it and converts each row on the calling thread, with no queue or
// coroutine in between. This is the cost the DAO read is compared with.
QList<Task> rawActive(SQLite::Database& c) {
  sql::RawQuery q(c, kActiveSql.arg(Task::selectList()));
  QList<Task> out;
  while (q.step()) out.append(Task::fromStmt(q.handle()));
  return out;
}

// Each iteration issues one getAllActive through the DAO and blocks in runSync until the list
// comes back, so the time includes the hand-off to the store and back.
void BM_GetAllActive_Quillmere(benchmark::State& state) {
  TaskDao dao(*store().db);
  for (auto _ : state) benchmark::DoNotOptimize(runSync(dao.getAllActive()));
}
BENCHMARK(BM_GetAllActive_Quillmere)->Name("getAllActive/quillmere")->Unit(benchmark::kMillisecond);

void BM_GetAllActive_Floor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rawActive(*store().raw));
}
BENCHMARK(BM_GetAllActive_Floor)->Name("getAllActive/floor")->Unit(benchmark::kMillisecond);

// Times one write followed by the watched query's next delivery. The listener counts deliveries,
// and the loop first pumps events until the initial result arrives, so that result is not counted
// as the first iteration's.
void BM_WatchAllAfterWrite_Quillmere(benchmark::State& state) {
  TaskDao dao(*store().db);
  QObject context;
  int deliveries = 0;
  Subscription sub = dao.watchAll().listen(&context, [&](const QList<Task>& tasks) {
    benchmark::DoNotOptimize(tasks.size());
    ++deliveries;
  });
  while (deliveries < 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  int i = 0;
  for (auto _ : state) {
    const int before = deliveries;
    TaskPatch p;
    p.title = QStringLiteral("Renamed %1").arg(++i);
    // Each iteration renames task-1 to a new title ("Renamed 1", "Renamed 2", …) so every write
    // changes the row. The loop below then pumps events until the delivery count moves past its
    // value from before the write.
    runSync(dao.partialUpdate(QStringLiteral("task-1"), p));
    while (deliveries == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}
BENCHMARK(BM_WatchAllAfterWrite_Quillmere)
    ->Name("watchAll re-run after one write/quillmere")
    ->Unit(benchmark::kMillisecond);

// The hand-written watch query leaves out the is_completed filter, so after each update it reads
// all 10,000 tasks. The UPDATE is prepared again in every iteration.
void BM_WatchAllAfterWrite_Floor(benchmark::State& state) {
  SQLite::Database& c = *store().raw;
  const QString watchSql = QStringLiteral(
                               "SELECT %1 FROM tasks WHERE deleted_at IS NULL AND is_template = 0 AND user_id IS NULL "
                               "ORDER BY is_pinned DESC, sort_order ASC, created_at DESC")
                               .arg(Task::selectList());
  int i = 0;
  for (auto _ : state) {
    SQLite::Statement u(c, "UPDATE tasks SET title = ? WHERE id = 'task-1'");
    u.bind(1, "Renamed " + std::to_string(++i));
    u.exec();
    sql::RawQuery q(c, watchSql);
    QList<Task> out;
    while (q.step()) out.append(Task::fromStmt(q.handle()));
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_WatchAllAfterWrite_Floor)->Name("watchAll re-run after one write/floor")->Unit(benchmark::kMillisecond);

// Builds 10,000 patches, batch-0 to batch-9999, under one parent. Each patch sets the same fields,
// which the raw version needs because it derives a single INSERT from the first patch's columns.
QList<TaskPatch> batchPatches() {
  QList<TaskPatch> out;
  const QDateTime now = QDateTime::fromSecsSinceEpoch(kBase);
  for (int i = 0; i < kTasks; ++i) {
    TaskPatch p;
    p.id = QStringLiteral("batch-%1").arg(i);
    p.title = QStringLiteral("Batch task %1").arg(i);
    p.notes = QStringLiteral("Copied subtask notes");
    p.parentId = QStringLiteral("batch-parent");
    p.sortOrder = qint64(i) * 1000;
    p.repeatType = QStringLiteral("none");
    p.createdAt = now;
    p.updatedAt = now;
    out << p;
  }
  return out;
}

void BM_UpsertMany_Quillmere(benchmark::State& state) {
  TaskDao dao(*store().db);
  const QList<TaskPatch> patches = batchPatches();
  // The same patches are written in every iteration. Only the first iteration meets no existing
  // rows with these ids; later ones write over rows already there.
  for (auto _ : state) benchmark::DoNotOptimize(runSync(dao.upsertMany(patches)));
}
BENCHMARK(BM_UpsertMany_Quillmere)->Name("upsertMany 10,000 rows/quillmere")->Unit(benchmark::kMillisecond);

void BM_UpsertMany_Floor(benchmark::State& state) {
  SQLite::Database& c = *store().raw;
  const QList<TaskPatch> patches = batchPatches();
  for (auto _ : state) {
    // BEGIN IMMEDIATE takes the write lock up front. One statement, built from the first patch's
    // bound columns, is reused for every row, binding each patch's values in that column order.
    c.exec("BEGIN IMMEDIATE");
    const BoundColumns first = patches.first().bound();
    sql::RawQuery ins(c, sql::insertSql(Task::table, first, true));
    for (const auto& p : patches) {
      ins.bindAll(sql::values(p.bound()));
      ins.exec();
      ins.reset();
    }
    c.exec("COMMIT");
  }
}
BENCHMARK(BM_UpsertMany_Floor)->Name("upsertMany 10,000 rows/floor")->Unit(benchmark::kMillisecond);

// The window starts 180 days after kBase and spans 365 days. With one session every 900 s, it
// covers sessions 17,280 (15,552,000 / 900) through 52,320 (plus 31,536,000 / 900 = 35,040), both
// bounds included, before the type and status filters apply.
const QDateTime kYearStart = QDateTime::fromSecsSinceEpoch(kBase + 180LL * 86400);
const QDateTime kYearEnd = kYearStart.addDays(365);

void BM_CompletedWorkRange_Quillmere(benchmark::State& state) {
  PomodoroDao dao(*store().db);
  for (auto _ : state) benchmark::DoNotOptimize(runSync(dao.getCompletedWorkByDateRange(kYearStart, kYearEnd)));
}
BENCHMARK(BM_CompletedWorkRange_Quillmere)
    ->Name("getCompletedWorkByDateRange year/quillmere")
    ->Unit(benchmark::kMillisecond);

void BM_CompletedWorkRange_Floor(benchmark::State& state) {
  SQLite::Database& c = *store().raw;
  const std::string q = QStringLiteral(
                            "SELECT %1 FROM pomodoro_sessions WHERE deleted_at IS NULL AND type = 'work' AND status = "
                            "'completed' AND started_at >= ? AND started_at <= ? AND user_id IS NULL ORDER BY "
                            "started_at DESC")
                            .arg(PomodoroSession::selectList())
                            .toStdString();
  for (auto _ : state) {
    // The statement is prepared and bound inside the loop, as a fresh call would do. The bounds go
    // through encoding::toSeconds, so both sides compare the same epoch-second values.
    sql::RawQuery st(c, QString::fromStdString(q));
    st.bindAll({encoding::toSeconds(kYearStart), encoding::toSeconds(kYearEnd)});
    QList<PomodoroSession> out;
    while (st.step()) out.append(PomodoroSession::fromStmt(st.handle()));
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_CompletedWorkRange_Floor)->Name("getCompletedWorkByDateRange year/floor")->Unit(benchmark::kMillisecond);

// Times one trivial statement sent through AppDatabase::run and awaited. This shows the fixed cost
// each store call pays on top of the SQL.
void BM_RoundTrip_Quillmere(benchmark::State& state) {
  AppDatabase& db = *store().db;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        runSync(asTask(db.run([](SQLite::Database& c) { return c.execAndGet("SELECT 1").getInt(); }))));
  }
}
BENCHMARK(BM_RoundTrip_Quillmere)->Name("trivial statement round trip/quillmere")->Unit(benchmark::kMicrosecond);

void BM_RoundTrip_Floor(benchmark::State& state) {
  SQLite::Database& c = *store().raw;
  for (auto _ : state) benchmark::DoNotOptimize(c.execAndGet("SELECT 1").getInt());
}
BENCHMARK(BM_RoundTrip_Floor)->Name("trivial statement round trip/floor")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::bench

// A QCoreApplication must exist before the benchmarks run, because the watch benchmark pumps its
// event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return qm::bench::runWithRatios(argc, argv);
}
