#pragma once

#include "data/local/app_database.h"
#include "data/local/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

// The head of the task list: what its first screen shows, read without the whole list.
struct TaskListHead {
  // The first open top-level tasks in the order the list shows them (overdue, due today, without
  // deadline, then due from tomorrow on; list order within each part), then the live subtasks of
  // those tasks in list order.
  QList<Task> tasks;
  // All open top-level tasks due now (overdue, today, without deadline) and due later.
  qint64 nowCount = 0;
  qint64 laterCount = 0;
};

// Typed queries over the `tasks` table. Terms used below: live = not soft-deleted; open = not
// completed; visible = not a template row. An owner filter without an owner selects the rows written
// while signed out (user_id IS NULL); with one, that account's rows. "now" is taken from the
// database's clock when an operation starts. Every failure arrives as a StoreError.
class TaskDao final {
 public:
  explicit TaskDao(AppDatabase& db) : db_(&db) {}

  // --- reads ---------------------------------------------------------------------------------
  // Deleted rows too.
  QCoro::Task<std::optional<Task>> getById(QString id);
  // Deleted rows too; an empty set runs no query.
  QCoro::Task<QList<Task>> getByIds(QSet<QString> ids);
  // Live subtasks, open and completed.
  QCoro::Task<QList<Task>> getChildren(QString parentId);
  // Live open subtasks.
  QCoro::Task<QList<Task>> getActiveChildren(QString parentId);
  // Live, open, visible, owned; pinned first, then sort_order, then newest first.
  QCoro::Task<QList<Task>> getAllActive(std::optional<QString> owner = std::nullopt);
  // Live, visible, owned (completed included), in the order of getAllActive, re-delivered after
  // every committed write to the table.
  Watched<QList<Task>> watchAll(std::optional<QString> owner = std::nullopt);
  // The head of watchAll's list as the task list groups it at the local time `now` (the buckets of
  // groupTasks: a date-only deadline by its calendar date, a timed one by its instant): at most
  // `limit` top-level tasks. Costs one pass over the open tasks' deadlines, no decoding of them.
  QCoro::Task<TaskListHead> getListHead(QDateTime now, int limit, std::optional<QString> owner = std::nullopt);
  // One read of what watchAll delivers.
  QCoro::Task<QList<Task>> getAll(std::optional<QString> owner = std::nullopt);
  // Live, completed, visible, owned, start <= completed_at <= end; latest completion first.
  QCoro::Task<QList<Task>> getCompletedByDateRange(QDateTime start, QDateTime end,
                                                   std::optional<QString> owner = std::nullopt);
  // Live, open, visible, owned tasks whose reminder time has passed and has not fired since it was
  // set (last_reminded_at empty or earlier than reminder_at); earliest reminder first.
  QCoro::Task<QList<Task>> getMissedReminders(std::optional<QString> owner = std::nullopt);
  // Largest sort_order of the live rows with this pinned state under this parent (top level when
  // none), completed rows and templates included; nothing when no row matches.
  QCoro::Task<std::optional<qint64>> getMaxSortOrder(bool isPinned, std::optional<QString> parentId = std::nullopt);
  // The live row of a rule's occurrence (exact instant). Fails when more than one live row matches,
  // which includes an instance together with the subtasks copied into it.
  QCoro::Task<std::optional<Task>> getByRepeatTemplateAndDate(QString templateId, QDateTime instanceDate);
  // The same restricted to top-level rows, i.e. the occurrence itself without its subtask copies.
  // Fails when more than one live top-level row matches.
  QCoro::Task<std::optional<Task>> getTopLevelByRepeatTemplateAndDate(QString templateId, QDateTime instanceDate);
  // Live rows of a rule: its instances and the subtasks copied into them.
  QCoro::Task<QList<Task>> getAllInstancesForTemplate(QString templateId);
  // Live open rows of a rule dated strictly after `after`, earliest first.
  QCoro::Task<QList<Task>> getFutureRepeatInstances(QString templateId, QDateTime after);
  // Live rows of a rule, open and completed, subtask copies included.
  QCoro::Task<qint64> countRepeatInstances(QString templateId);
  // Live top-level rows of a rule: the occurrences only.
  QCoro::Task<qint64> countTopLevelRepeatInstances(QString templateId);
  // Live completed rows that still have a live open subtask, each once.
  QCoro::Task<QList<Task>> findCompletedParentsWithActiveChildren();
  // Rows with local changes not yet pushed (deleted rows and templates included).
  QCoro::Task<QList<Task>> getPendingSync();
  // Live, visible, owned rows whose id starts with `prefix` (an exact id matches too).
  QCoro::Task<QList<Task>> getByIdPrefix(QString prefix, std::optional<QString> owner = std::nullopt);

  // --- writes (each yields the number of rows changed) ------------------------------------------
  // Insert, or update the present columns of the existing row. id, title, created_at and
  // updated_at must be present (rejected before any SQL otherwise).
  QCoro::Task<int> upsert(TaskPatch patch);
  // INSERT OR REPLACE of every row, in list order, in one transaction: all or nothing, one change
  // for watchers. Every patch is checked for its required columns before any SQL runs.
  QCoro::Task<int> upsertMany(QList<TaskPatch> patches);
  // Exactly the present columns; no stamps of its own.
  QCoro::Task<int> partialUpdate(QString id, TaskPatch patch);
  QCoro::Task<int> softDelete(QString id);
  // Every direct subtask, already deleted ones too; grandchildren are untouched.
  QCoro::Task<int> softDeleteChildren(QString parentId);
  // Live open direct subtasks become completed at `completedAt`.
  QCoro::Task<int> markChildrenCompleted(QString parentId, QDateTime completedAt);
  // Writes last_reminded_at alone: firing a reminder is not a change of the task. Stamping
  // updated_at would let a reminder on one device outrank (last writer wins) a completion made
  // earlier on another, and the column never travels, so synced_at is left alone too.
  QCoro::Task<int> markReminded(QList<QString> ids);
  // One update per entry in one transaction; each entry stamps its own "now".
  QCoro::Task<int> updateSortOrders(QHash<QString, qint64> sortOrders);
  // Gives every row without an owner (deleted rows and templates too) to `owner`.
  QCoro::Task<int> claimOrphans(QString owner);
  // Subtasks never carry repeat columns; clears them without stamps.
  QCoro::Task<int> clearAllSubtaskRepeat();
  // --- rows of the cloud (last writer wins, each in one statement) ------------------------------
  // Inserts the row, or updates the existing one only when its updated_at is older than the
  // patch's; yields 1 when written. Required columns as for upsert.
  QCoro::Task<int> applyIfNewer(TaskPatch patch);
  // Writes `returned` (the cloud's stored row) over the row only while it still holds every column
  // present in `pushed` (what was read and sent); yields 0 when the row changed meanwhile.
  QCoro::Task<int> storePushed(TaskPatch returned, TaskPatch pushed);
  // Mark rows for a fresh upload (synced_at only).
  QCoro::Task<int> clearSyncedAtWhereTagsPresent();
  QCoro::Task<int> clearSyncedAtWhereRepeatPresent();

 private:
  AppDatabase* db_;
};

}  // namespace qm
