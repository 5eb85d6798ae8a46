// Export benchmark: Quillmere's CSV export of a store with 10,000 tasks, 100,000 sessions and their
// attributions, beside the floor of the sqlite3 command-line shell (Debian's sqlite3 package) writing
// the same three tables with `.mode csv` and headers. Both include opening the store; the ratio is
// printed at the end.

#include "data/export/store_exports.h"
#include "data/local/app_database.h"
#include "support/bench_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>

namespace qm::bench {
namespace {

constexpr int kTasks = 10'000;
constexpr int kSessions = 100'000;
const int64_t kBase = 1'735'689'600;  // 2025-01-01T00:00:00Z

struct Store {
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<AppDatabase> db;
};

Store& store() {
  static Store* s = [] {
    auto* st = new Store;
    st->path = st->dir.filePath(QStringLiteral("quillmere_db.sqlite"));
    st->db = std::make_unique<AppDatabase>(st->path);
    runSync(asTask(st->db->run([](SQLite::Database& c) {
      c.exec("BEGIN");
      SQLite::Statement t(c,
                          "INSERT INTO tasks (id, title, notes, is_completed, sort_order, created_at, updated_at, "
                          "tags) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      for (int i = 0; i < kTasks; ++i) {
        t.bind(1, "task-" + std::to_string(i));
        // Titles and notes that need quoting, as real ones do.
        t.bind(2, "买土豆，第 " + std::to_string(i) + " 个, \"quoted\"");
        if (i % 3 == 0) {
          t.bind(3, "line one\nline two");
        } else {
          t.bind(3);
        }
        t.bind(4, i % 5 == 0 ? 1 : 0);
        t.bind(5, static_cast<int64_t>(i));
        t.bind(6, kBase + i);
        t.bind(7, kBase + i);
        t.bind(8, i % 3 == 0 ? "home,work" : "study");
        t.exec();
        t.reset();
      }
      SQLite::Statement s(c,
                          "INSERT INTO pomodoro_sessions (id, task_id, type, started_at, ended_at, duration_minutes, "
                          "status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 25, ?, ?, ?)");
      SQLite::Statement a(c,
                          "INSERT INTO session_attributions (session_id, task_id, created_at, updated_at) "
                          "VALUES (?, ?, ?, ?)");
      for (int i = 0; i < kSessions; ++i) {
        const int64_t at = kBase + int64_t(i) * 900;
        const std::string id = "session-" + std::to_string(i);
        const std::string task = "task-" + std::to_string(i % kTasks);
        s.bind(1, id);
        s.bind(2, task);
        s.bind(3, i % 4 == 3 ? "break" : "work");
        s.bind(4, at);
        s.bind(5, at + 1500);
        s.bind(6, i % 10 == 9 ? "abandoned" : "completed");
        s.bind(7, at);
        s.bind(8, at);
        s.exec();
        s.reset();
        if (i % 4 != 3) {
          a.bind(1, id);
          a.bind(2, task);
          a.bind(3, at);
          a.bind(4, at);
          a.exec();
          a.reset();
        }
      }
      c.exec("COMMIT");
    })));
    return st;
  }();
  return *s;
}

void BM_ExportCsv_Quillmere(benchmark::State& state) {
  Store& s = store();
  QTemporaryDir out;
  for (auto _ : state) {
    // A fresh connection each time, as the floor opens the file each time.
    AppDatabase db(s.path);
    // The seeded rows were written signed out.
    const ExportSummary summary = runSync(exportStoreAsync(db, ExportFormat::csv, out.path(), std::nullopt));
    benchmark::DoNotOptimize(summary.sessions);
  }
}
BENCHMARK(BM_ExportCsv_Quillmere)->Name("export csv 10k tasks 100k sessions/quillmere")->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sqlite3 shell writing the three tables in `mode` (csv with headers, or json).
void runShellFloor(benchmark::State& state, const char* mode, const char* suffix) {
  Store& s = store();
  QTemporaryDir out;
  const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (sqlite3.isEmpty()) {
    state.SkipWithError("sqlite3 not installed (Debian package sqlite3)");
    return;
  }
  QByteArray script = ".headers on\n.mode " + QByteArray(mode) + "\n";
  // The same rows as the export: the signed-out account's, attributions by their session.
  const char* const selects[][2] = {
      {"tasks", "SELECT * FROM tasks WHERE user_id IS NULL;"},
      {"pomodoro_sessions", "SELECT * FROM pomodoro_sessions WHERE user_id IS NULL;"},
      {"session_attributions",
       "SELECT * FROM session_attributions WHERE session_id IN "
       "(SELECT id FROM pomodoro_sessions WHERE user_id IS NULL);"},
  };
  for (const auto& [table, select] : selects) {
    script += ".output " + out.filePath(QString::fromLatin1(table) + QLatin1String(suffix)).toUtf8() + "\n";
    script += QByteArray(select) + "\n";
  }
  for (auto _ : state) {
    QProcess p;
    p.start(sqlite3, {s.path});
    p.write(script);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitCode() != 0) state.SkipWithError("sqlite3 failed");
  }
}
void BM_ExportCsv_Floor(benchmark::State& state) {
  runShellFloor(state, "csv", ".csv");
}
BENCHMARK(BM_ExportCsv_Floor)->Name("export csv 10k tasks 100k sessions/floor")->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// JSON is written as it is read, like CSV: the same floor in the shell's json mode.
void BM_ExportJson_Quillmere(benchmark::State& state) {
  Store& s = store();
  QTemporaryDir out;
  for (auto _ : state) {
    AppDatabase db(s.path);
    const ExportSummary summary = runSync(exportStoreAsync(db, ExportFormat::json, out.path(), std::nullopt));
    benchmark::DoNotOptimize(summary.sessions);
  }
}
BENCHMARK(BM_ExportJson_Quillmere)
    ->Name("export json 10k tasks 100k sessions/quillmere")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExportJson_Floor(benchmark::State& state) {
  runShellFloor(state, "json", ".json");
}
BENCHMARK(BM_ExportJson_Floor)
    ->Name("export json 10k tasks 100k sessions/floor")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return qm::bench::runWithRatios(argc, argv);
}
