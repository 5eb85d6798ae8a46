// Operations whose writes only make sense together are all or nothing: a store error in a later
// statement (injected here by a trigger, as a full disk or a cut-off would end it) leaves every table
// exactly as it was, and the same operation succeeds once the store works again.

#include "data/local/sql.h"
#include "data/local/store_error.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "support/await.h"
#include "support/task_fixtures.h"
#include "support/task_repository_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace qm {
namespace {

using test::asTask;
using test::await;

// Declared ahead because the function members of Case take a reference to the fixture before the
// class itself is defined.
class AtomicWritesTest;

// One parameter of the suite. The test runs setup, installs the failure trigger, runs the
// operation and expects it to throw, then drops the trigger and runs the operation again. Every
// trigger must therefore be named fail, because the test drops it by that name.
struct Case {
  const char* name;
  // Prepares the rows the operation works on.
  std::function<void(AtomicWritesTest&)> setup;
  // A trigger that fails a statement the operation issues after its first one.
  const char* failure;
  // Must throw StoreError while the trigger exists, and must change at least one row of the
  // snapshot once the trigger is gone, because the test checks both.
  std::function<void(AtomicWritesTest&)> operation;
};

// Gives the case lambdas, which are free functions, the fixture's repo, db and helpers through a
// reference. Each helper awaits its call, so setup runs to completion before the next step.
class AtomicWritesTest : public test::TaskRepositoryFixture, public ::testing::WithParamInterface<Case> {
 public:
  TaskRepository& tasks() { return repo; }
  Task create(const QString& title, NewTaskOptions o = {}) { return await(repo.create(title, o)); }
  // The cases take repeatTemplateId from its result, so a daily task is stored as a template with
  // an occurrence, and the first case fails it by refusing non-template inserts.
  Task daily(const QString& title) {
    NewTaskOptions o;
    o.repeatType = QStringLiteral("daily");
    return create(title, o);
  }
  // Carries what deleteForUndo returned in setup over to the operation, which passes it to
  // undoDelete.
  DeletedTasks deleted;
  Task subtask(const QString& parentId, const QString& title) {
    NewTaskOptions o;
    o.parentId = parentId;
    return create(title, o);
  }
  // The SQL is copied into a std::string captured by value, so the lambda owns its text however
  // long run keeps it.
  void exec(const QString& statements) {
    const std::string text = statements.toStdString();
    await(asTask(db.run([text](SQLite::Database& c) { c.exec(text); })));
  }
  // Every row of the three tables an operation here may write.
  struct Snapshot {
    QList<Task> tasks;
    QList<PomodoroSession> sessions;
    QList<SessionAttribution> attributions;
    // The defaulted comparison checks all three lists element by element, so a change to any
    // single row in any table makes two snapshots unequal.
    bool operator==(const Snapshot&) const = default;
  };
  // All three tables are read in one run, each ordered by a stable key, so equal snapshots mean
  // equal rows whatever order they were written in.
  Snapshot snapshot() {
    auto op = db.run([](SQLite::Database& c) {
      return Snapshot{sql::selectRecords<Task>(c, QStringLiteral("ORDER BY id")),
                      sql::selectRecords<PomodoroSession>(c, QStringLiteral("ORDER BY id")),
                      sql::selectRecords<SessionAttribution>(c, QStringLiteral("ORDER BY session_id, task_id"))};
    });
    return await(asTask(std::move(op)));
  }

  // Built over the same db and auth as the task repository, so the tomato case's writes land in
  // the tables that snapshot reads.
  PomodoroRepository sessions{db, auth};
  SessionAttributionRepository attributions{db, auth};
  QHash<QString, QString> ids;  // rows a case names, by role
};

// Each trigger aborts a statement that the operation issues only after an earlier write of its own
// has gone through. The earlier write is undone only if the whole operation is rolled back.
const Case kCases[] = {
    {"creating a repeating task: its first occurrence fails", [](AtomicWritesTest&) {},
     "CREATE TRIGGER fail BEFORE INSERT ON tasks WHEN NEW.is_template = 0 BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) { t.daily(QStringLiteral("Gym")); }},
    {"completing a repeating task: its next occurrence fails",
     [](AtomicWritesTest& t) { t.ids["task"] = t.daily(QStringLiteral("Gym")).id; },
     "CREATE TRIGGER fail BEFORE INSERT ON tasks BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) { await(t.tasks().complete(t.ids["task"])); }},
    {"completing a repeating task: a subtask copy fails",
     [](AtomicWritesTest& t) {
       t.ids["task"] = t.daily(QStringLiteral("Gym")).id;
       t.subtask(t.ids["task"], QStringLiteral("stretch"));
     },
     "CREATE TRIGGER fail BEFORE INSERT ON tasks WHEN NEW.parent_id IS NOT NULL "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) { await(t.tasks().complete(t.ids["task"])); }},
    {"completing with subtasks: the parent fails after its subtasks",
     [](AtomicWritesTest& t) {
       // A parent with one open subtask: completeWithChildren updates the subtask first, and the
       // trigger refuses only the parent row, whose parent_id is NULL.
       t.ids["task"] = t.create(QStringLiteral("Trip")).id;
       t.subtask(t.ids["task"], QStringLiteral("book hotel"));
     },
     "CREATE TRIGGER fail BEFORE UPDATE OF is_completed ON tasks WHEN OLD.parent_id IS NULL "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) { await(t.tasks().completeWithChildren(t.ids["task"])); }},
    {"deleting a task: its subtasks fail",
     [](AtomicWritesTest& t) {
       t.ids["task"] = t.create(QStringLiteral("Trip")).id;
       t.subtask(t.ids["task"], QStringLiteral("book hotel"));
     },
     "CREATE TRIGGER fail BEFORE UPDATE OF deleted_at ON tasks WHEN OLD.parent_id IS NOT NULL "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) { await(t.tasks().deleteTask(t.ids["task"])); }},
    {"deleting a selection: the second task fails",
     [](AtomicWritesTest& t) {
       t.ids["a"] = t.create(QStringLiteral("a")).id;
       t.ids["b"] = t.create(QStringLiteral("b")).id;
     },
     "CREATE TRIGGER fail BEFORE UPDATE OF deleted_at ON tasks WHEN OLD.title = 'b' "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) {
       await(t.tasks().deleteMany({t.ids["a"], t.ids["b"]}));
     }},
    {"editing a series: the second occurrence fails",
     [](AtomicWritesTest& t) {
       // Completing the first occurrence creates the next one, and uncompleting the first reopens
       // it. The trigger then lets the update of the earliest occurrence's title through and
       // refuses the later one.
       const Task first = t.daily(QStringLiteral("Gym"));
       await(t.tasks().complete(first.id));
       await(t.tasks().uncomplete(first.id));  // two open occurrences now
       t.ids["template"] = *first.repeatTemplateId;
     },
     "CREATE TRIGGER fail BEFORE UPDATE OF title ON tasks WHEN OLD.repeat_instance_date > "
     "(SELECT MIN(repeat_instance_date) FROM tasks WHERE is_template = 0) "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) {
       TaskPatch p;
       p.title = QStringLiteral("Swim");
       await(t.tasks().updateFutureInstances(t.ids["template"], p, test::calendarDate(2025, 3, 1)));
     }},
    {"editing a whole series: an occurrence fails after the template",
     [](AtomicWritesTest& t) { t.ids["template"] = *t.daily(QStringLiteral("Gym")).repeatTemplateId; },
     "CREATE TRIGGER fail BEFORE UPDATE OF title ON tasks WHEN OLD.is_template = 0 "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) {
       TaskPatch p;
       p.title = QStringLiteral("Swim");
       await(t.tasks().updateSeries(t.ids["template"], p, t.ids["template"], p, test::calendarDate(2025, 3, 1)));
     }},
    {"undoing a delete: restoring fails after the generated occurrence went",
     [](AtomicWritesTest& t) { t.deleted = await(t.tasks().deleteForUndo(t.daily(QStringLiteral("Gym")).id)); },
     "CREATE TRIGGER fail BEFORE UPDATE OF deleted_at ON tasks BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) { await(t.tasks().undoDelete(t.deleted)); }},
    {"deleting a series: an occurrence fails after the template",
     [](AtomicWritesTest& t) { t.ids["template"] = *t.daily(QStringLiteral("Gym")).repeatTemplateId; },
     "CREATE TRIGGER fail BEFORE UPDATE OF deleted_at ON tasks WHEN OLD.is_template = 0 "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) { await(t.tasks().deleteRepeatSeries(t.ids["template"])); }},
    {"attributing a tomato: the second recount fails",
     [](AtomicWritesTest& t) {
       t.ids["a"] = t.create(QStringLiteral("a")).id;
       t.ids["b"] = t.create(QStringLiteral("b")).id;
       // A 25-minute work session is started and completed so that it can be attributed. The
       // trigger refuses b's recount, which comes after a's has been written.
       t.ids["session"] = await(t.sessions.startSession(25, std::nullopt, QStringLiteral("work")));
       await(t.sessions.completeSession(t.ids["session"]));
     },
     "CREATE TRIGGER fail BEFORE UPDATE OF completed_pomodoros ON tasks WHEN OLD.title = 'b' "
     "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     [](AtomicWritesTest& t) {
       await(t.attributions.attributeAndRecount(t.ids["session"], {t.ids["a"], t.ids["b"]}));
     }},
};

// Only a StoreError counts as the failure. The first assertion fails if the operation throws
// anything else.
TEST_P(AtomicWritesTest, AFailedLaterStatementLeavesNothingBehindAndARetrySucceeds) {
  const Case& c = GetParam();
  c.setup(*this);
  test::drainEvents();
  const Snapshot before = snapshot();
  exec(QString::fromLatin1(c.failure));
  // The count from setup and trigger creation is discarded, so the next call sees only what the
  // failed operation recorded.
  takeWrites();

  EXPECT_THROW(c.operation(*this), StoreError);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(takeWrites(), 0);  // nothing changed, so nothing to sync

  // The retry must succeed and change the tables, which shows the failed attempt left nothing that
  // blocks it.
  exec(QStringLiteral("DROP TRIGGER fail"));
  c.operation(*this);
  EXPECT_NE(snapshot(), before);
}

// Test names may hold only letters, digits and underscores, so every other character is dropped:
// "deleting a task: its subtasks fail" becomes "deletingataskitssubtasksfail". The case names stay
// distinct after this.
INSTANTIATE_TEST_SUITE_P(Operations, AtomicWritesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // The cast to unsigned char keeps bytes above 127 from reaching
                             // isalnum as negative values, for which its behaviour is undefined.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace qm
