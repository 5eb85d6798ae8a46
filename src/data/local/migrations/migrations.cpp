#include "data/local/migrations/migrations.h"

#include "base/log.h"
#include "data/local/app_database.h"
#include "data/local/daos/task_dao.h"
#include "data/local/sql.h"
#include "data/models/app_settings.h"
#include "data/repositories/settings_repository.h"

#include <SQLiteCpp/Exception.h>

namespace qm {

namespace {

// A legacy repeating task, as the condition on a row aliased `alias` with its is_template value.
// The one value, the "none" repeat type, is bound by the caller.
QString legacyRepeating(const QString& alias, int isTemplate) {
  return QStringLiteral(
             "%1.repeat_template_id IS NULL AND %1.repeat_type IS NOT NULL AND %1.repeat_type != ? "
             "AND %1.parent_id IS NULL AND %1.is_completed = 0 AND %1.is_template = %2 AND %1.deleted_at IS NULL")
      .arg(alias)
      .arg(isTemplate);
}

// The split, run as one transaction. If it stopped after the instances were inserted but before
// the legacy rows became templates, a rerun would find the same legacy rows and give each a second
// instance; all or nothing keeps a rerun exact.
void splitTemplatesAndInstances(SQLite::Database& c) {
  const QString none = QStringLiteral("none");
  try {
    sql::execute(c,
                 QStringLiteral(
                     "INSERT INTO tasks (id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed, "
                     "completed_at, is_pinned, sort_order, created_at, updated_at, user_id, deleted_at, synced_at, "
                     "parent_id, deadline, deadline_is_date_only, reminder_at, last_reminded_at, repeat_type, "
                     "repeat_config, repeat_end_date, repeat_template_id, repeat_instance_date, repeat_count, "
                     "is_template, tags) "
                     "SELECT lower(hex(randomblob(16))), t.title, t.notes, t.estimated_pomodoros, 0, 0, NULL, "
                     "t.is_pinned, t.sort_order, t.created_at, t.updated_at, t.user_id, NULL, NULL, NULL, t.deadline, "
                     "t.deadline_is_date_only, t.reminder_at, NULL, t.repeat_type, t.repeat_config, "
                     "t.repeat_end_date, t.id, t.deadline, t.repeat_count, 0, t.tags FROM tasks AS t WHERE ") +
                     legacyRepeating(QStringLiteral("t"), 0),
                 {none});
    sql::execute(
        c, QStringLiteral("UPDATE tasks AS t SET is_template = 1 WHERE ") + legacyRepeating(QStringLiteral("t"), 0),
        {none});
    sql::execute(c,
                 QStringLiteral("UPDATE tasks SET parent_id = (SELECT i.id FROM tasks AS i "
                                "WHERE i.repeat_template_id = tasks.parent_id AND i.is_template = 0 "
                                "AND i.deleted_at IS NULL LIMIT 1) "
                                "WHERE is_completed = 0 AND deleted_at IS NULL AND parent_id IN "
                                "(SELECT p.id FROM tasks AS p WHERE ") +
                     legacyRepeating(QStringLiteral("p"), 1) + QLatin1Char(')'),
                 {none});
  } catch (const SQLite::Exception& e) {
    throw StoreError(QString::fromUtf8(e.what()));
  }
}

}  // namespace

QCoro::Task<> runMigrationV1ParentOnlyRepeat(AppDatabase& db, SettingsRepository& settings) {
  const AppSettings current = co_await settings.load();
  if (current.migrationV1Done) co_return;

  TaskDao tasks(db);
  const int cleared = co_await tasks.clearAllSubtaskRepeat();
  int fixed = 0;
  const QList<Task> parents = co_await tasks.findCompletedParentsWithActiveChildren();
  for (const Task& parent : parents) {
    // A parent without a completion time counts as completed at its last change.
    const QDateTime at = parent.completedAt.value_or(parent.updatedAt);
    const QList<Task> open = co_await tasks.getActiveChildren(parent.id);
    if (open.isEmpty()) continue;
    fixed += co_await tasks.markChildrenCompleted(parent.id, at);
  }

  co_await settings.save(current.copyWith({.migrationV1Done = true}));
  log::debug(QStringLiteral("[migration v1] parent-only repeat: cleared=%1, orphans-fixed=%2").arg(cleared).arg(fixed));
}

QCoro::Task<> runMigrationV2TemplateInstanceSplit(AppDatabase& db, SettingsRepository& settings) {
  const AppSettings current = co_await settings.load();
  if (current.migrationV2Done) co_return;

  auto split = db.transaction([](SQLite::Database& c) { splitTemplatesAndInstances(c); }, tables::Tasks);
  co_await split;

  co_await settings.save(current.copyWith({.migrationV2Done = true}));
  log::debug(QStringLiteral("[migration v2] template/instance split: legacy templates retired"));
}

}  // namespace qm
