// Repository benchmarks, each beside a floor that does the same SQL work with raw SQLite on the
// calling thread: completing a repeating task with 20 subtasks, reordering 1,000 siblings, and
// re-attributing a tomato with the recount of the tasks it changed.

#include "data/local/app_database.h"
#include "data/local/daos/task_dao.h"
#include "data/local/sql.h"
#include "data/repositories/reminders.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "support/bench_support.h"

#include <QTemporaryDir>
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>

namespace qm::bench {
namespace {

struct Env {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  AuthService auth;
  NullReminderScheduler reminders;
  std::unique_ptr<TaskRepository> tasks;
  std::unique_ptr<SessionAttributionRepository> attributions;
  std::unique_ptr<SQLite::Database> raw;

  Env() {
    // The repositories share this one database object.
    db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("quillmere_db.sqlite")));
    tasks = std::make_unique<TaskRepository>(*db, auth, reminders);
    attributions = std::make_unique<SessionAttributionRepository>(*db, auth);
    // A round trip through db->run, awaited and its result dropped, so the database's own
    // connection has run before the raw connection opens the same file with a 5000 ms busy
    // timeout.
    runSync(asTask(db->run([](SQLite::Database& c) { return c.execAndGet("PRAGMA user_version").getInt(); })));
    raw = std::make_unique<SQLite::Database>(dir.filePath(QStringLiteral("quillmere_db.sqlite")).toStdString(),
                                             SQLite::OPEN_READWRITE, 5000);
  }
};

// One leaked store shared by every benchmark in the process, so rows one benchmark leaves behind
// remain there for those that run after it.
Env& env() {
  static Env* e = new Env;
  return *e;
}

std::string newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// ---- completing a repeating task with 20 subtasks -----------------------------------------------

void BM_CompleteRepeating_Quillmere(benchmark::State& state) {
  TaskRepository& repo = *env().tasks;
  TaskDao dao(*env().db);
  NewTaskOptions daily;
  daily.repeatType = QStringLiteral("daily");
  // Seeded through the repository, outside timing: a daily template instance and 20 subtasks.
  Task current = runSync(repo.create(QStringLiteral("Daily review"), daily));
  for (int i = 0; i < 20; ++i) {
    NewTaskOptions sub;
    sub.parentId = current.id;
    runSync(repo.create(QStringLiteral("Step %1").arg(i), sub));
  }
  for (auto _ : state) {
    // Only the completion is timed. The lookup below depends on it having generated at least one
    // future instance, and on current carrying a template id and an instance date.
    runSync(repo.complete(current.id));
    state.PauseTiming();
    // The generated instance (with its 20 copied subtasks) is the next one to complete.
    const auto next = runSync(dao.getFutureRepeatInstances(*current.repeatTemplateId, *current.repeatInstanceDate));
    current = next.first();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CompleteRepeating_Quillmere)
    ->Name("complete repeating task + 20 subtasks/quillmere")
    ->Unit(benchmark::kMillisecond);

void BM_CompleteRepeating_Floor(benchmark::State& state) {
  SQLite::Database& c = *env().raw;
  // Seed an instance with 20 subtasks the same way, by hand.
  std::string parent = newId();
  const int64_t now = QDateTime::currentSecsSinceEpoch();
  // Rounded down to a multiple of 86400 seconds (UTC midnight): now = 100000 gives day = 86400.
  int64_t day = now - now % 86400;
  {
    // The statement is reused for the subtasks. reset does not clear bindings, so each subtask
    // keeps the parent's times, instance date and deadline and rebinds only its id, title, parent
    // and "none" repeat type.
    SQLite::Statement ins(
        c,
        "INSERT INTO tasks (id, title, parent_id, created_at, updated_at, repeat_type, "
        "repeat_template_id, repeat_instance_date, deadline) VALUES (?, ?, ?, ?, ?, ?, 'floor-tpl', ?, ?)");
    ins.bind(1, parent);
    ins.bind(2, "Daily review");
    ins.bind(3);
    ins.bind(4, now);
    ins.bind(5, now);
    ins.bind(6, "daily");
    ins.bind(7, day);
    ins.bind(8, day);
    ins.exec();
    for (int i = 0; i < 20; ++i) {
      ins.reset();
      ins.bind(1, newId());
      ins.bind(2, "Step " + std::to_string(i));
      ins.bind(3, parent);
      ins.bind(6, "none");
      ins.exec();
    }
  }
  for (auto _ : state) {
    // Each iteration does the same steps by hand: read the instance, mark it completed, check
    // whether the next day's instance exists, pick a top-level sort order, insert the next
    // instance, then copy the subtasks under it.
    sql::RawQuery read(c, QStringLiteral("SELECT %1 FROM tasks WHERE id = ?").arg(Task::selectList()));
    read.bindAll({QString::fromStdString(parent)});
    read.step();
    const Task t = Task::fromStmt(read.handle());
    SQLite::Statement done(
        c, "UPDATE tasks SET is_completed = 1, completed_at = ?, updated_at = ?, synced_at = NULL WHERE id = ?");
    done.bind(1, now);
    done.bind(2, now);
    done.bind(3, parent);
    done.exec();
    SQLite::Statement exists(c,
                             "SELECT COUNT(*) FROM tasks WHERE repeat_template_id = 'floor-tpl' AND "
                             "repeat_instance_date = ? AND deleted_at IS NULL");
    day += 86400;
    exists.bind(1, day);
    exists.executeStep();
    // Places the instance after the last unpinned top-level task: a maximum of 5000 gives 6000,
    // and no such task gives 0.
    const int64_t sort = c.execAndGet(
                              "SELECT COALESCE(MAX(sort_order), -1000) + 1000 FROM tasks WHERE parent_id IS NULL AND "
                              "is_pinned = 0 AND deleted_at IS NULL")
                             .getInt64();
    const std::string next = newId();
    // parent_id is not bound here, so the new instance is a top-level task.
    SQLite::Statement ins(
        c,
        "INSERT OR REPLACE INTO tasks (id, title, sort_order, created_at, updated_at, repeat_type, "
        "repeat_template_id, repeat_instance_date, deadline) VALUES (?, ?, ?, ?, ?, 'daily', 'floor-tpl', ?, ?)");
    ins.bind(1, next);
    ins.bind(2, t.title.toStdString());
    ins.bind(3, sort);
    ins.bind(4, now);
    ins.bind(5, now);
    ins.bind(6, day);
    ins.bind(7, day);
    ins.exec();
    sql::RawQuery subs(
        c, QStringLiteral("SELECT %1 FROM tasks WHERE parent_id = ? AND deleted_at IS NULL").arg(Task::selectList()));
    subs.bindAll({QString::fromStdString(parent)});
    QList<Task> children;
    while (subs.step()) children.append(Task::fromStmt(subs.handle()));
    // Only the 20 subtask copies share a transaction; the statements before it each commit on
    // their own. The copies get sort orders 0, 1000, … 19000.
    c.exec("BEGIN IMMEDIATE");
    SQLite::Statement copy(c,
                           "INSERT OR REPLACE INTO tasks (id, title, parent_id, sort_order, created_at, updated_at, "
                           "repeat_type, repeat_template_id, repeat_instance_date, deadline) VALUES (?, ?, ?, ?, ?, ?, "
                           "'none', 'floor-tpl', ?, ?)");
    int64_t order = 0;
    for (const auto& child : children) {
      copy.bind(1, newId());
      copy.bind(2, child.title.toStdString());
      copy.bind(3, next);
      copy.bind(4, order);
      copy.bind(5, now);
      copy.bind(6, now);
      copy.bind(7, day);
      copy.bind(8, day);
      copy.exec();
      copy.reset();
      order += 1000;
    }
    c.exec("COMMIT");
    // The next iteration completes the instance just created, so each pass adds 21 rows and the
    // table grows with the iteration count.
    parent = next;
  }
}
BENCHMARK(BM_CompleteRepeating_Floor)
    ->Name("complete repeating task + 20 subtasks/floor")
    ->Unit(benchmark::kMillisecond);

// ---- reordering 1,000 siblings -----------------------------------------------------------------

QList<Task> siblings() {
  // Seeded once through the DAO: 1,000 children with sort orders 0, 1000, … 999000. Both reorder
  // benchmarks start from a copy of this list as it was read back.
  static QList<Task> list = [] {
    TaskDao dao(*env().db);
    QList<TaskPatch> patches;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
      TaskPatch p;
      p.id = QStringLiteral("sib-%1").arg(i);
      p.title = QStringLiteral("Sibling %1").arg(i);
      p.parentId = QStringLiteral("reorder-parent");
      p.sortOrder = qint64(i) * 1000;
      p.createdAt = now;
      p.updatedAt = now;
      patches << p;
    }
    runSync(dao.upsertMany(patches));
    return runSync(dao.getChildren(QStringLiteral("reorder-parent")));
  }();
  return list;
}

void BM_Reorder_Quillmere(benchmark::State& state) {
  QList<Task> list = siblings();
  for (auto _ : state) {
    // Reversing on each pass changes every sibling's position; after two passes the original order
    // returns.
    std::reverse(list.begin(), list.end());
    runSync(env().tasks->reorderSiblings(list));
  }
}
BENCHMARK(BM_Reorder_Quillmere)->Name("reorderSiblings 1,000/quillmere")->Unit(benchmark::kMillisecond);

void BM_Reorder_Floor(benchmark::State& state) {
  QList<Task> list = siblings();
  SQLite::Database& c = *env().raw;
  for (auto _ : state) {
    std::reverse(list.begin(), list.end());
    // One transaction and one prepared update reused for all 1,000 rows, writing orders 0, 1000, …
    // in list order.
    c.exec("BEGIN IMMEDIATE");
    SQLite::Statement u(c, "UPDATE tasks SET sort_order = ?, updated_at = ?, synced_at = NULL WHERE id = ?");
    int64_t order = 0;
    for (const auto& t : list) {
      u.bind(1, order);
      u.bind(2, static_cast<int64_t>(QDateTime::currentSecsSinceEpoch()));
      u.bind(3, t.id.toStdString());
      u.exec();
      u.reset();
      order += 1000;
    }
    c.exec("COMMIT");
  }
}
BENCHMARK(BM_Reorder_Floor)->Name("reorderSiblings 1,000/floor")->Unit(benchmark::kMillisecond);

// ---- setAttribute + recount --------------------------------------------------------------------

void BM_Attribute_Quillmere(benchmark::State& state) {
  const QList<QString> ab{QStringLiteral("att-a"), QStringLiteral("att-b")};
  const QList<QString> cd{QStringLiteral("att-c"), QStringLiteral("att-d")};
  // Alternating between two pairs means each iteration drops two attributions and adds two. The
  // ids that setAttribute returns are then recounted and stored one at a time.
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const QSet<QString> changed =
        runSync(env().attributions->setAttribute(QStringLiteral("att-session"), flip ? ab : cd));
    for (const auto& id : changed) {
      const qint64 n = runSync(env().attributions->countLiveForTask(id));
      runSync(env().tasks->setCompletedPomodoros(id, n));
    }
  }
}
BENCHMARK(BM_Attribute_Quillmere)->Name("setAttribute + recount/quillmere")->Unit(benchmark::kMicrosecond);

void BM_Attribute_Floor(benchmark::State& state) {
  SQLite::Database& c = *env().raw;
  // The same work by hand on the session 'fatt': read the live attributions, soft-delete the
  // unwanted pair, upsert the wanted pair, then recount all four tasks. Each statement commits on
  // its own. On the first pass the deletes match nothing.
  const std::vector<std::string> ab{"fatt-a", "fatt-b"}, cd{"fatt-c", "fatt-d"};
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const auto& wanted = flip ? ab : cd;
    const auto& unwanted = flip ? cd : ab;
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    SQLite::Statement live(c,
                           "SELECT task_id FROM session_attributions WHERE session_id = 'fatt' AND deleted_at IS NULL "
                           "ORDER BY created_at");
    while (live.executeStep()) benchmark::DoNotOptimize(live.getColumn(0).getString());
    for (const auto& id : unwanted) {
      SQLite::Statement d(c,
                          "UPDATE session_attributions SET deleted_at = ?, updated_at = ?, synced_at = NULL WHERE "
                          "session_id = 'fatt' AND task_id = ?");
      d.bind(1, now);
      d.bind(2, now);
      d.bind(3, id);
      d.exec();
    }
    for (const auto& id : wanted) {
      // On a conflict, a soft-deleted row is revived: deleted_at and synced_at go back to NULL and
      // its times are renewed.
      SQLite::Statement u(
          c,
          "INSERT INTO session_attributions (session_id, task_id, created_at, updated_at, user_id, deleted_at, "
          "synced_at) "
          "VALUES ('fatt', ?, ?, ?, NULL, NULL, NULL) ON CONFLICT (session_id, task_id) DO UPDATE SET "
          "created_at = excluded.created_at, updated_at = excluded.updated_at, user_id = excluded.user_id, "
          "deleted_at = excluded.deleted_at, synced_at = excluded.synced_at");
      u.bind(1, id);
      u.bind(2, now);
      u.bind(3, now);
      u.exec();
    }
    // Both pairs are recounted, the dropped and the added, so each iteration runs four counts and
    // four task updates.
    for (const auto* list : {&unwanted, &wanted}) {
      for (const auto& id : *list) {
        SQLite::Statement n(c, "SELECT COUNT(*) FROM session_attributions WHERE task_id = ? AND deleted_at IS NULL");
        n.bind(1, id);
        n.executeStep();
        SQLite::Statement t(c,
                            "UPDATE tasks SET completed_pomodoros = ?, updated_at = ?, synced_at = NULL WHERE id = ?");
        t.bind(1, n.getColumn(0).getInt64());
        t.bind(2, now);
        t.bind(3, id);
        t.exec();
      }
    }
  }
}
BENCHMARK(BM_Attribute_Floor)->Name("setAttribute + recount/floor")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  // A QCoreApplication is enough here, since these benchmarks create no widgets.
  QCoreApplication app(argc, argv);
  return qm::bench::runWithRatios(argc, argv);
}
