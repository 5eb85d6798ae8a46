/*
 * Runs the task statements synchronously on the connection it is given, so a caller can group
 * several of them inside one transaction. Each function builds its SQL from fixed text plus the
 * kLive condition and binds its values as parameters. Reads go through the sql select helpers and
 * writes return the change count. Every time stamp comes in from the caller, so a group of writes
 * can share one "now".
 */
#include "data/local/daos/task_statements.h"

#include "data/local/sql.h"

#include <QHash>

#include <cstring>
#include <memory>

namespace qm::task_sql {
namespace {

// The most ids bound in one IN list. getByIds splits longer lists, so 1200 ids run as three
// queries of 500, 500 and 200, which keeps each statement under SQLite's cap on bound parameters.
constexpr qsizetype kInChunk = 500;

// This is a bare condition with no brackets, so callers always add it after an "AND ".
const QString kLive = QStringLiteral("deleted_at IS NULL");

// Which columns a patch carries, as a bit per column: bound() lists them in column order.
quint64 columnMask(const BoundColumns& cols) {
  // Walks the table's columns and the patch's columns in step, which only works because bound()
  // keeps column order. For example, a patch with the first and third columns gives bits 0 and 2,
  // which is 5.
  const auto& all = Task::columns();
  quint64 mask = 0;
  qsizetype j = 0;
  for (qsizetype i = 0; i < all.size() && j < cols.size(); ++i) {
    if (std::strcmp(all[i].name, cols[j].name) == 0) {
      mask |= quint64(1) << i;
      ++j;
    }
  }
  return mask;
}

}  // namespace

std::optional<Task> getById(SQLite::Database& c, const QString& id) {
  return sql::selectOne<Task>(c, QStringLiteral("WHERE id = ?"), {id});
}

// An empty list skips the loop and runs no query. Results are appended chunk by chunk in whatever
// order SQLite returns them.
QList<Task> getByIds(SQLite::Database& c, const QList<QString>& ids) {
  QList<Task> out;
  for (qsizetype i = 0; i < ids.size(); i += kInChunk) {
    const QList<QString> chunk = ids.mid(i, kInChunk);
    const sql::Params params(chunk.cbegin(), chunk.cend());
    out += sql::selectRecords<Task>(c, QStringLiteral("WHERE id IN ") + sql::placeholders(chunk.size()), params);
  }
  return out;
}

QList<Task> getChildren(SQLite::Database& c, const QString& parentId) {
  return sql::selectRecords<Task>(c, QStringLiteral("WHERE parent_id = ? AND ") + kLive, {parentId});
}

QList<Task> getActiveChildren(SQLite::Database& c, const QString& parentId) {
  return sql::selectRecords<Task>(c, QStringLiteral("WHERE parent_id = ? AND is_completed = 0 AND ") + kLive,
                                  {parentId});
}

// The pinned flag is always the first parameter and the parent id the second. A missing parent
// needs IS NULL because "= NULL" never matches any row.
std::optional<qint64> maxSortOrder(SQLite::Database& c, bool isPinned, const std::optional<QString>& parentId) {
  sql::Params params{column::toSql(isPinned)};
  const QString parent = parentId ? QStringLiteral("parent_id = ?") : QStringLiteral("parent_id IS NULL");
  if (parentId) params << *parentId;
  return sql::selectInt(c,
                        QStringLiteral("SELECT MAX(sort_order) FROM tasks WHERE is_pinned = ? AND ") + parent +
                            QStringLiteral(" AND ") + kLive,
                        params);
}

// COUNT(*) always yields a row, so the value_or(0) only covers a missing result.
qint64 countTopLevelRepeatInstances(SQLite::Database& c, const QString& templateId) {
  return sql::selectInt(
             c,
             QStringLiteral("SELECT COUNT(*) FROM tasks WHERE repeat_template_id = ? AND parent_id IS NULL AND ") +
                 kLive,
             {templateId})
      .value_or(0);
}

// EXISTS yields 0 or 1, so the number of matching rows does not matter.
bool hasTopLevelOccurrence(SQLite::Database& c, const QString& templateId, const QDateTime& instanceDate) {
  return sql::selectInt(c,
                        QStringLiteral("SELECT EXISTS (SELECT 1 FROM tasks WHERE repeat_template_id = ? "
                                       "AND repeat_instance_date = ? AND parent_id IS NULL AND ") +
                            kLive + QLatin1Char(')'),
                        {templateId, column::toSql(instanceDate)})
             .value_or(0) != 0;
}

QList<Task> getAllInstancesForTemplate(SQLite::Database& c, const QString& templateId) {
  return sql::selectRecords<Task>(c, QStringLiteral("WHERE repeat_template_id = ? AND ") + kLive, {templateId});
}

QList<Task> getFutureRepeatInstances(SQLite::Database& c, const QString& templateId, const QDateTime& after) {
  return sql::selectRecords<Task>(c,
                                  QStringLiteral("WHERE repeat_template_id = ? AND repeat_instance_date > ? "
                                                 "AND is_completed = 0 AND ") +
                                      kLive + QStringLiteral(" ORDER BY repeat_instance_date ASC"),
                                  {templateId, column::toSql(after)});
}

// Unlike getFutureRepeatInstances, this uses >= and keeps top-level rows only, so subtask copies
// are left out.
QList<Task> getOpenOccurrencesFrom(SQLite::Database& c, const QString& templateId, const QDateTime& from) {
  return sql::selectRecords<Task>(c,
                                  QStringLiteral("WHERE repeat_template_id = ? AND repeat_instance_date >= ? "
                                                 "AND parent_id IS NULL AND is_completed = 0 AND ") +
                                      kLive + QStringLiteral(" ORDER BY repeat_instance_date ASC"),
                                  {templateId, column::toSql(from)});
}

// Excluding exceptId lets a caller ask whether any occurrence other than the given one is still
// open.
qint64 countOtherOpenOccurrences(SQLite::Database& c, const QString& templateId, const QString& exceptId) {
  return sql::selectInt(c,
                        QStringLiteral("SELECT COUNT(*) FROM tasks WHERE repeat_template_id = ? AND id <> ? "
                                       "AND parent_id IS NULL AND is_completed = 0 AND ") +
                            kLive,
                        {templateId, exceptId})
      .value_or(0);
}

// requireColumns throws before any SQL is built. The id column is the conflict target, so only the
// present columns overwrite an existing row.
int upsert(SQLite::Database& c, const TaskPatch& patch) {
  sql::requireColumns(patch);
  const BoundColumns cols = patch.bound();
  return sql::execute(c, sql::upsertSql(Task::table, cols, {QStringLiteral("id")}), sql::values(cols));
}

int upsertMany(SQLite::Database& c, const QList<TaskPatch>& patches) {
  QList<BoundColumns> rows;
  rows.reserve(patches.size());
  // Every patch is checked before the first statement runs, so one bad patch leaves nothing
  // written.
  for (const auto& p : patches) {
    sql::requireColumns(p);
    rows.append(p.bound());
  }
  // One prepared statement per distinct column set, reused row after row: preparing is the expensive
  // part of a small insert.
  QHash<quint64, std::shared_ptr<sql::RawQuery>> statements;
  int changed = 0;
  for (const auto& cols : rows) {
    // operator[] inserts an empty pointer the first time a column set is seen, and the check below
    // then prepares its statement.
    auto& st = statements[columnMask(cols)];
    if (!st) {
      st = std::make_shared<sql::RawQuery>(c, sql::insertSql(Task::table, cols, true));
    } else {
      // Every parameter is bound again below: no need to clear them.
      st->reset();
    }
    st->bindAll(sql::values(cols));
    changed += st->exec();
  }
  return changed;
}

int partialUpdate(SQLite::Database& c, const QString& id, const TaskPatch& patch) {
  const BoundColumns cols = patch.bound();
  // An empty patch returns 0 without touching the database.
  if (cols.isEmpty()) return 0;
  sql::Params params = sql::values(cols);
  // The id goes last because its placeholder follows the SET list in the statement.
  params << id;
  return sql::execute(c, sql::updateSql(Task::table, cols, QStringLiteral("id = ?")), params);
}

int softDelete(SQLite::Database& c, const QString& id, qint64 now) {
  // Setting synced_at to NULL queues the row for upload. One value stamps both deleted_at and
  // updated_at.
  return sql::execute(c,
                      QStringLiteral("UPDATE tasks SET deleted_at = ?, updated_at = ?, synced_at = NULL WHERE id = ?"),
                      {now, now, id});
}

int removeRow(SQLite::Database& c, const QString& id) {
  return sql::execute(c, QStringLiteral("DELETE FROM tasks WHERE id = ?"), {id});
}

int softDeleteChildren(SQLite::Database& c, const QString& parentId, qint64 now) {
  // There is no kLive condition here, so children that were already deleted get their stamps
  // written again.
  return sql::execute(
      c, QStringLiteral("UPDATE tasks SET deleted_at = ?, updated_at = ?, synced_at = NULL WHERE parent_id = ?"),
      {now, now, parentId});
}

int markChildrenCompleted(SQLite::Database& c, const QString& parentId, qint64 completedAt, qint64 now) {
  // Only live open children change, so children that were already completed keep their own
  // completed_at.
  return sql::execute(c,
                      QStringLiteral("UPDATE tasks SET is_completed = 1, completed_at = ?, updated_at = ?, "
                                     "synced_at = NULL WHERE parent_id = ? AND is_completed = 0 AND ") +
                          kLive,
                      {completedAt, now, parentId});
}

}  // namespace qm::task_sql
