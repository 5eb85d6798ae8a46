/*
 * Seeds an AppDatabase in a temporary directory with raw SQL, runs a one-time migration over it
 * and checks the rows, the single log line and the done flag the settings repository saves. The
 * database reads its time from a fake clock. The V1 tests check that repeat rules are cleared from
 * subtasks and that open subtasks of completed parents are completed. The V2 tests check that a
 * legacy repeating task is split into a template and one new occurrence. Each migration is also
 * run again, with and without its flag, and V2 is made to fail partway to show it rolls back.
 */
#include "data/local/migrations/migrations.h"
#include "data/local/app_database.h"
#include "data/local/daos/settings_dao.h"
#include "data/local/sql.h"
#include "data/repositories/settings_repository.h"
#include "support/await.h"
#include "support/env.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::asTask;
using test::await;

// Rows the migration stamps are expected to have this as their updated_at.
constexpr qint64 kNow = 1'767'225'600;  // the fake clock's start

// Searches the list one row at a time. An unknown id adds a failure without stopping the test and
// returns a default Task.
Task byId(const QList<Task>& rows, const QString& id) {
  for (const Task& t : rows)
    if (t.id == id) return t;
  ADD_FAILURE() << "no row " << id.toStdString();
  return {};
}

class MigrationTest : public ::testing::Test {
 protected:
  void exec(const char* statements) {
    const std::string text(statements);
    await(asTask(db.run([text](SQLite::Database& c) { c.exec(text); })));
  }
  // Ordered by id so that two reads compare position by position.
  QList<Task> allTasks() {
    return await(
        asTask(db.run([](SQLite::Database& c) { return sql::selectRecords<Task>(c, QStringLiteral("ORDER BY id")); })));
  }
  // Dereferences the result directly; callers pass only ids the test inserted.
  Task task(const QString& id) {
    return *await(asTask(
        db.run([id](SQLite::Database& c) { return sql::selectOne<Task>(c, QStringLiteral("WHERE id = ?"), {id}); })));
  }
  std::optional<QString> setting(const QString& key) { return await(repo.getString(key)); }

  FakeClock clock;
  test::TempDataDir dir;
  // Members are constructed in declaration order: clock and dir exist before db is built from
  // them, and db exists before repo.
  AppDatabase db{dir.file(QString::fromLatin1(AppDatabase::fileName)), clock};
  SettingsRepository repo{SettingsDao(db)};
};

// --- parent-only repeat -------------------------------------------------------------------------

TEST_F(MigrationTest, V1ClearsSubtaskRulesAndCompletesOrphans) {
  // p and q are completed parents (q has no completed_at) and r is open. p1, p2 and q1 are open,
  // live children of completed parents. p3 is deleted, r1 sits under an open parent, s1 and s2 are
  // subtasks carrying repeat data, and top is a top-level rule.
  exec(R"(
    INSERT INTO tasks (id, title, created_at, updated_at, is_completed, completed_at) VALUES
      ('p', 'done parent', 100, 2000, 1, 1000),
      ('q', 'done parent without time', 100, 3000, 1, NULL),
      ('r', 'open parent', 100, 100, 0, NULL);
    INSERT INTO tasks (id, title, created_at, updated_at, parent_id, is_completed, deleted_at, synced_at) VALUES
      ('p1', 'open', 100, 100, 'p', 0, NULL, 50),
      ('p2', 'open', 100, 100, 'p', 0, NULL, 50),
      ('p3', 'open but deleted', 100, 100, 'p', 0, 500, 50),
      ('q1', 'open', 100, 100, 'q', 0, NULL, 50),
      ('r1', 'open under open parent', 100, 100, 'r', 0, NULL, 50);
    INSERT INTO tasks (id, title, created_at, updated_at, parent_id, repeat_type, repeat_config, repeat_end_date,
                       repeat_template_id, repeat_instance_date, repeat_count, synced_at) VALUES
      ('s1', 'repeating subtask', 100, 100, 'r', 'daily', '{}', 900, NULL, NULL, 3, 50),
      ('s2', 'instance subtask', 100, 100, 'r', NULL, NULL, NULL, 'tpl', 800, NULL, 50);
    INSERT INTO tasks (id, title, created_at, updated_at, repeat_type, synced_at) VALUES
      ('top', 'top-level rule stays', 100, 100, 'weekly', 50);
  )");
  test::LogCapture log;
  await(runMigrationV1ParentOnlyRepeat(db, repo));

  // cleared=2 counts s1 and s2. orphans-fixed=3 counts p1, p2 and q1; p3 is skipped because it is
  // deleted, and r1 because its parent is open.
  EXPECT_EQ(log.lines(), QStringList{"[migration v1] parent-only repeat: cleared=2, orphans-fixed=3"});
  EXPECT_EQ(setting("migrationV1Done"), std::optional<QString>("true"));

  struct Expect {
    const char* id;
    bool completed;
    std::optional<qint64> completedAt;
  };
  // A child takes its parent's completed_at, or its parent's updated_at when that is NULL: q1 gets
  // 3000.
  for (const Expect& e : {Expect{"p1", true, 1000}, Expect{"p2", true, 1000}, Expect{"q1", true, 3000},
                          Expect{"p3", false, std::nullopt}, Expect{"r1", false, std::nullopt}}) {
    SCOPED_TRACE(e.id);
    const Task t = task(e.id);
    EXPECT_EQ(t.isCompleted, e.completed);
    EXPECT_EQ(t.completedAt, e.completedAt ? std::optional(QDateTime::fromSecsSinceEpoch(*e.completedAt))
                                           : std::optional<QDateTime>());
    // Completing is a change to upload; untouched rows keep their stamps.
    EXPECT_EQ(t.updatedAt.toSecsSinceEpoch(), e.completed ? kNow : 100);
    // A completed row loses synced_at, so it is pending upload again.
    EXPECT_EQ(t.syncedAt.has_value(), !e.completed);
  }
  for (const char* id : {"s1", "s2"}) {
    SCOPED_TRACE(id);
    const Task t = task(id);
    EXPECT_FALSE(t.repeatType || t.repeatConfig || t.repeatEndDate || t.repeatTemplateId || t.repeatInstanceDate ||
                 t.repeatCount);
    EXPECT_EQ(t.updatedAt.toSecsSinceEpoch(), 100);  // clearing the rule carries no stamps
    EXPECT_TRUE(t.syncedAt.has_value());
  }
  // Repeat rules on top-level tasks are kept.
  EXPECT_EQ(task("top").repeatType, std::optional<QString>("weekly"));
}

TEST_F(MigrationTest, V1RunsOnceAndItsStepsAreIdempotent) {
  exec(R"(
    INSERT INTO tasks (id, title, created_at, updated_at, is_completed, completed_at) VALUES ('p', 'x', 1, 2, 1, 3);
    INSERT INTO tasks (id, title, created_at, updated_at, parent_id, repeat_type) VALUES ('c', 'y', 1, 2, 'p', 'daily');
  )");
  test::LogCapture log;
  await(runMigrationV1ParentOnlyRepeat(db, repo));
  const QList<Task> after = allTasks();

  // With the flag set, the migration neither writes nor logs, so the log still holds one line.
  await(runMigrationV1ParentOnlyRepeat(db, repo));  // flag set: nothing at all
  EXPECT_EQ(allTasks(), after);
  EXPECT_EQ(log.lines().size(), 1);

  // With the flag cleared, the migration runs again and finds nothing to do, so it logs zeros.
  await(repo.setString("migrationV1Done", "false"));  // even without the flag, no row needs it again
  await(runMigrationV1ParentOnlyRepeat(db, repo));
  EXPECT_EQ(allTasks(), after);
  EXPECT_EQ(log.lines().value(1), "[migration v1] parent-only repeat: cleared=0, orphans-fixed=0");
}

TEST_F(MigrationTest, V1OnEmptyStoreLogsZerosAndSavesEverySetting) {
  test::LogCapture log;
  await(runMigrationV1ParentOnlyRepeat(db, repo));
  EXPECT_EQ(log.lines(), QStringList{"[migration v1] parent-only repeat: cleared=0, orphans-fixed=0"});
  AppSettings expected;
  expected.migrationV1Done = true;
  // Besides the flag, every setting is written out with its default value: the stored settings
  // equal the defaults, and each key can be read back.
  EXPECT_EQ(await(repo.load()), expected);
  for (const QString& key : AppSettings::keys()) EXPECT_TRUE(setting(key).has_value()) << key.toStdString();
}

// --- template/instance split -------------------------------------------------------------------

const char* const kLegacyFixture = R"(
  INSERT INTO tasks (id, title, notes, estimated_pomodoros, completed_pomodoros, is_pinned, sort_order, created_at,
                     updated_at, user_id, synced_at, deadline, deadline_is_date_only, reminder_at, last_reminded_at,
                     repeat_type, repeat_config, repeat_end_date, repeat_count, tags) VALUES
    ('legacy', 'Water plants', 'n', 2, 4, 1, 3000, 100, 200, 'u1', 250, 1767225600, 1, 1767196800, 1767196800,
     'weekly', '{"days":[1,3]}', 1798761600, 10, 'home,green');
  INSERT INTO tasks (id, title, created_at, updated_at, parent_id, is_completed, deleted_at) VALUES
    ('open-sub', 'fill can', 100, 100, 'legacy', 0, NULL),
    ('done-sub', 'buy can', 100, 100, 'legacy', 1, NULL),
    ('gone-sub', 'old', 100, 100, 'legacy', 0, 500);
  INSERT INTO tasks (id, title, created_at, updated_at, repeat_type, is_completed, deleted_at, is_template,
                     repeat_template_id, parent_id) VALUES
    ('no-rule', 'a', 1, 1, 'none', 0, NULL, 0, NULL, NULL),
    ('done-rule', 'b', 1, 1, 'daily', 1, NULL, 0, NULL, NULL),
    ('deleted-rule', 'c', 1, 1, 'daily', 0, 5, 0, NULL, NULL),
    ('template', 'd', 1, 1, 'daily', 0, NULL, 1, NULL, NULL),
    ('instance', 'e', 1, 1, 'daily', 0, NULL, 0, 'template', NULL),
    ('sub-rule', 'f', 1, 1, 'daily', 0, NULL, 0, NULL, 'no-rule');
)";

// Only legacy is a live, open, top-level repeating row that is neither a template nor an instance.
// Each other rule row differs from it in one of these ways, so none of them may be split.
TEST_F(MigrationTest, V2SplitsLegacyRepeatingTasks) {
  exec(kLegacyFixture);
  const QList<Task> before = allTasks();
  test::LogCapture log;
  await(runMigrationV2TemplateInstanceSplit(db, repo));

  EXPECT_EQ(log.lines(), QStringList{"[migration v2] template/instance split: legacy templates retired"});
  EXPECT_EQ(setting("migrationV2Done"), std::optional<QString>("true"));

  const QList<Task> after = allTasks();
  // Exactly one row is added: the new occurrence.
  ASSERT_EQ(after.size(), before.size() + 1);
  std::optional<Task> instance;
  for (const Task& t : after)
    if (t.repeatTemplateId == "legacy") instance = t;
  ASSERT_TRUE(instance.has_value());
  // The new id is 32 lowercase hex digits.
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(instance->id).hasMatch()) << instance->id.toStdString();

  const Task legacy = task("legacy");
  // The occurrence copies the legacy row except for its id, zeroed pomodoros, cleared sync and
  // reminder stamps, the link to its template, a template flag of false and an instance date taken
  // from the deadline.
  Task expected = legacy;  // copied columns
  expected.id = instance->id;
  expected.completedPomodoros = 0;
  expected.syncedAt.reset();
  expected.lastRemindedAt.reset();
  expected.repeatTemplateId = "legacy";
  expected.repeatInstanceDate = legacy.deadline;
  expected.isTemplate = false;
  EXPECT_EQ(*instance, expected);

  // The legacy row is now the template, without stamps.
  Task legacyBefore = byId(before, "legacy");
  // Apart from becoming a template, the legacy row is unchanged, including updated_at and
  // synced_at.
  legacyBefore.isTemplate = true;
  EXPECT_EQ(legacy, legacyBefore);

  // Only the open, live subtask moves to the occurrence. The completed and deleted subtasks stay
  // under the template.
  EXPECT_EQ(task("open-sub").parentId, std::optional<QString>(instance->id));
  EXPECT_EQ(task("done-sub").parentId, std::optional<QString>("legacy"));
  EXPECT_EQ(task("gone-sub").parentId, std::optional<QString>("legacy"));
  for (const char* id : {"no-rule", "done-rule", "deleted-rule", "template", "instance", "sub-rule", "open-sub"}) {
    SCOPED_TRACE(id);
    const Task was = byId(before, id);
    Task now = task(id);
    // Overwriting parentId lets every other column of open-sub be compared.
    now.parentId = was.parentId;  // checked above for the moved subtask
    EXPECT_EQ(now, was);
  }
}

TEST_F(MigrationTest, V2SecondRunChangesNothing) {
  exec(kLegacyFixture);
  test::LogCapture log;
  await(runMigrationV2TemplateInstanceSplit(db, repo));
  const QList<Task> after = allTasks();

  await(runMigrationV2TemplateInstanceSplit(db, repo));
  EXPECT_EQ(allTasks(), after);
  EXPECT_EQ(log.lines().size(), 1);

  // Even without the flag, a second run splits nothing, because the first run made legacy a
  // template.
  await(repo.setString("migrationV2Done", "false"));  // no row matches the legacy condition any more
  await(runMigrationV2TemplateInstanceSplit(db, repo));
  EXPECT_EQ(allTasks(), after);
}

TEST_F(MigrationTest, V2FailureLeavesNoHalfSplitAndRerunSplitsOnce) {
  exec(kLegacyFixture);
  const QList<Task> before = allTasks();
  // Setting is_template is the step after the occurrence has been inserted, so the failure lands
  // midway through the split.
  exec("CREATE TRIGGER refuse BEFORE UPDATE OF is_template ON tasks BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
  test::LogCapture log;
  EXPECT_THROW(await(runMigrationV2TemplateInstanceSplit(db, repo)), StoreError);
  EXPECT_EQ(allTasks(), before);  // the inserted instance went back with the failed step
  EXPECT_NE(setting("migrationV2Done"), std::optional<QString>("true"));
  EXPECT_TRUE(log.lines().isEmpty());

  exec("DROP TRIGGER refuse;");
  await(runMigrationV2TemplateInstanceSplit(db, repo));
  int instances = 0;
  for (const Task& t : allTasks()) instances += t.repeatTemplateId == "legacy" ? 1 : 0;
  // Exactly one occurrence after the retry means the failed attempt's insert did not survive.
  EXPECT_EQ(instances, 1);
}

}  // namespace
}  // namespace qm
