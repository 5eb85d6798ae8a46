#pragma once

// The statements of TaskDao as plain functions on a connection, for work that must run as one
// transaction on the store's worker (inside AppDatabase::transaction): an operation whose writes
// only make sense together issues them through these, never through several awaited DAO calls.
// Terms as in TaskDao. Failures of SQLite arrive as SQLite::Exception (wrap the caller in
// sql::guarded); a patch without its required columns is refused with a StoreError before any SQL.

#include "data/local/records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <optional>

namespace qm::task_sql {

// --- reads -------------------------------------------------------------------------------------
// Deleted rows too.
std::optional<Task> getById(SQLite::Database& c, const QString& id);
// Deleted rows too, in no particular order.
QList<Task> getByIds(SQLite::Database& c, const QList<QString>& ids);
// Live subtasks, open and completed.
QList<Task> getChildren(SQLite::Database& c, const QString& parentId);
// Live open subtasks.
QList<Task> getActiveChildren(SQLite::Database& c, const QString& parentId);
// Largest sort_order of the live rows with this pinned state under this parent (top level when none).
std::optional<qint64> maxSortOrder(SQLite::Database& c, bool isPinned, const std::optional<QString>& parentId);
// Live top-level rows of a rule: the occurrences only.
qint64 countTopLevelRepeatInstances(SQLite::Database& c, const QString& templateId);
// Whether a live top-level row of the rule falls on that instant (however many do).
bool hasTopLevelOccurrence(SQLite::Database& c, const QString& templateId, const QDateTime& instanceDate);
// Live rows of a rule: its instances and the subtasks copied into them.
QList<Task> getAllInstancesForTemplate(SQLite::Database& c, const QString& templateId);
// Live open rows of a rule dated strictly after `after`, earliest first.
QList<Task> getFutureRepeatInstances(SQLite::Database& c, const QString& templateId, const QDateTime& after);
// Live open top-level rows of a rule dated on or after the calendar date `from` (00:00 UTC), earliest
// first.
QList<Task> getOpenOccurrencesFrom(SQLite::Database& c, const QString& templateId, const QDateTime& from);
// Live open top-level rows of a rule other than `exceptId`.
qint64 countOtherOpenOccurrences(SQLite::Database& c, const QString& templateId, const QString& exceptId);

// --- writes (each returns the number of rows changed) --------------------------------------------
// Insert, or update the present columns of the existing row.
int upsert(SQLite::Database& c, const TaskPatch& patch);
// INSERT OR REPLACE of every row, in list order, reusing one statement per column set.
int upsertMany(SQLite::Database& c, const QList<TaskPatch>& patches);
// Exactly the present columns; no stamps of its own.
int partialUpdate(SQLite::Database& c, const QString& id, const TaskPatch& patch);
int softDelete(SQLite::Database& c, const QString& id, qint64 now);
// Removes the row itself: only for a row that never left this device (an undone generation).
int removeRow(SQLite::Database& c, const QString& id);
// Every direct subtask, already deleted ones too; grandchildren are untouched.
int softDeleteChildren(SQLite::Database& c, const QString& parentId, qint64 now);
// Live open direct subtasks become completed at `completedAt`.
int markChildrenCompleted(SQLite::Database& c, const QString& parentId, qint64 completedAt, qint64 now);

}  // namespace qm::task_sql
