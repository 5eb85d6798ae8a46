#pragma once

#include "data/local/app_database.h"
#include "data/local/daos/task_dao.h"
#include "data/local/records.h"
#include "data/models/repeat_config.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class AuthService;
class ReminderScheduler;

// The optional arguments of TaskRepository::create.
struct NewTaskOptions {
  std::optional<QDateTime> deadline;
  // The deadline is a calendar date: its own year, month and day are kept, as 00:00 UTC.
  bool deadlineIsDateOnly = false;
  std::optional<qint64> estimatedPomodoros;
  std::optional<QString> notes;
  std::optional<QString> parentId;
  std::optional<QDateTime> reminderAt;
  std::optional<RepeatConfig> repeatConfig;
  std::optional<qint64> repeatCount;
  std::optional<QDateTime> repeatEndDate;
  std::optional<QString> repeatType;
};

// What one delete took away and what it added in their place, so that it can be undone.
struct DeletedTasks {
  QList<QString> removed;    // the rows that were live: the task and its live direct subtasks
  QList<QString> generated;  // the next occurrence of a series (and its subtask copies) made by the delete
};

// The rules for tasks: typed titles and tags, manual order, completion, deletion, reminders, repeat
// series, and the stamps the cloud sync relies on. Every local change is followed by `writes`,
// delivered from the event loop after the database work is done; the exceptions say so below.
// Errors of the store reach the caller unchanged. Each write operation is one transaction: one that
// fails (or is cut off) part-way leaves nothing of itself behind.
class TaskRepository final : public QObject {
  Q_OBJECT
 public:
  TaskRepository(AppDatabase& db, AuthService& auth, ReminderScheduler& reminders, QObject* parent = nullptr);

  // --- reads ---------------------------------------------------------------------------------
  QCoro::Task<std::optional<Task>> getById(QString id);
  // The open visible tasks of `owner`, or of the signed-in user when none is given.
  QCoro::Task<QList<Task>> getAllActive(std::optional<QString> owner = std::nullopt);
  // Exactly the given owner (none: the rows written while signed out).
  Watched<QList<Task>> watchAll(std::optional<QString> owner = std::nullopt);
  // The first `limit` top-level tasks of watchAll's list as the task list groups it at `now`, with
  // their subtasks and the sizes of both groups (TaskDao::getListHead); exactly the given owner.
  QCoro::Task<TaskListHead> getListHead(QDateTime now, int limit, std::optional<QString> owner = std::nullopt);
  // The visible live tasks of `owner`, completed ones included, or of the signed-in user when none
  // is given: what the task list shows, read once.
  QCoro::Task<QList<Task>> getAll(std::optional<QString> owner = std::nullopt);
  QCoro::Task<QList<Task>> getCompletedByDateRange(QDateTime start, QDateTime end);
  QCoro::Task<QList<Task>> activeChildrenOf(QString parentId);
  // Rows that exist (deleted ones too), by id.
  QCoro::Task<QHash<QString, Task>> tasksForIds(QSet<QString> ids);
  // Due reminders that have not fired, of the signed-in user (or of the signed-out rows).
  QCoro::Task<QList<Task>> getMissedReminders();
  QCoro::Task<QList<Task>> getPendingSync();
  // Live visible tasks of the signed-in user whose id starts with `prefix`.
  QCoro::Task<QList<Task>> findByIdPrefix(QString prefix);

  // --- writes --------------------------------------------------------------------------------
  // Creates a task from a typed title (tags taken out for top-level tasks; a subtask gets none) and
  // returns it. A repeating top-level task is stored as a hidden template plus its first instance,
  // which is returned. A repeating subtask is refused (ValidationError) before anything is written.
  QCoro::Task<Task> create(QString rawTitle, NewTaskOptions options = {});
  // Writes the patch as given (titles are not split again; tags already encoded) plus the stamps.
  // A repeating row whose end date would lie before its first date is refused (ValidationError) and
  // nothing is written; so is such a rule given to create().
  QCoro::Task<> update(QString id, TaskPatch patch);
  // Completes the task; a repeating one yields its next instance (once per occurrence, however often
  // it is completed), in the same transaction. Subtasks are untouched.
  QCoro::Task<> complete(QString id);
  // For a completed repeating task: inserts its next occurrence if it is missing (a completion from
  // an older release, or one whose occurrence was never written), without touching the completion.
  // Returns the occurrence added; nothing when none was missing, and for any other task.
  QCoro::Task<std::optional<Task>> ensureNextOccurrence(QString id);
  // Completes the open direct subtasks first, then the task.
  QCoro::Task<> completeWithChildren(QString id);
  // Reopens the task; subtasks and instances generated from it stay as they are.
  QCoro::Task<> uncomplete(QString id);
  // Soft-deletes the task and its direct subtasks (grandchildren stay). For a repeat instance, only
  // that occurrence.
  QCoro::Task<> deleteTask(QString id);
  // deleteTask for each id, all in one transaction, then one `writes` per id.
  QCoro::Task<> deleteMany(QList<QString> ids);
  // deleteTask, saying what it removed and generated.
  QCoro::Task<DeletedTasks> deleteForUndo(QString id);
  // Puts the list back as it was before that delete, in one transaction: the removed rows live again
  // and the occurrence generated in their place goes, with its subtask copies (rows never uploaded are
  // removed outright; an uploaded one is soft-deleted so that the removal travels). One `writes`.
  QCoro::Task<> undoDelete(DeletedTasks deleted);
  // `count` is the task's number of live attributions; a negative count is refused. Stamped now, or
  // `stampAtLeast` when that is later (a correction must win over a row stamped ahead of this clock).
  QCoro::Task<> setCompletedPomodoros(QString id, qint64 count, std::optional<QDateTime> stampAtLeast = std::nullopt);
  // Sets the pinned state and moves the task to the end of that group.
  QCoro::Task<> togglePin(QString id, bool pinned);
  // Gives the listed siblings sort orders 0, 1000, ... in list order, pinned and unpinned counted
  // separately, in one transaction.
  QCoro::Task<> reorderSiblings(QList<Task> tasks);
  // Gives every row without an owner to `owner`; `writes` only when a row changed.
  QCoro::Task<> claimOrphans(QString owner);
  // Brings every pending reminder of the open tasks in line with the rows. No `writes`.
  QCoro::Task<> rescheduleAllReminders();
  // Records that these reminders fired. Not a change to upload: no `writes`, synced_at kept.
  QCoro::Task<> markReminded(QList<QString> ids);
  // Stores a row received from the cloud as it is. No `writes`.
  QCoro::Task<> applyFromRemote(TaskPatch patch);
  // Stores a row received from the cloud only when it is new here or newer than the local row
  // (last writer wins, equal times keep the local row), decided in the writing statement. Local-only
  // columns keep their values. True when written. No `writes`.
  QCoro::Task<bool> applyFromRemoteIfNewer(TaskPatch patch);
  // Stores the cloud's answer to a push (`returned`, with synced_at) only while the row still is
  // `pushed`, the row as read for the push (its reminder stamp aside); false when it was edited
  // meanwhile, which leaves the edit pending. No `writes`.
  QCoro::Task<bool> storePushed(TaskPatch returned, Task pushed);
  // One-time re-upload markers for the sync; no `writes`.
  QCoro::Task<int> clearSyncedAtWhereTagsPresent();
  QCoro::Task<int> clearSyncedAtWhereRepeatPresent();

  // --- repeat series -------------------------------------------------------------------------
  // Applies the patch to the live open occurrences of the series dated after `from` (default now).
  // Only the occurrences themselves: the subtasks copied into them keep their own titles and
  // notes. Columns that place a row in its series (id, parent_id, is_template, repeat_template_id,
  // repeat_instance_date) are never taken from the patch. One `writes` when any row changed.
  QCoro::Task<> updateFutureInstances(QString templateId, TaskPatch patch,
                                      std::optional<QDateTime> from = std::nullopt);
  // An "all future" edit as one write: `rowPatch` on the series' row `rowId` (its template) as update()
  // does, then `seriesPatch` on its open occurrences from `from` on as updateFutureInstances() does.
  // A failure anywhere leaves the series as it was. One `writes`.
  QCoro::Task<> updateSeries(QString rowId, TaskPatch rowPatch, QString templateId, TaskPatch seriesPatch,
                             std::optional<QDateTime> from);
  // Soft-deletes the template, every live row of the series and their direct subtasks; one `writes`.
  QCoro::Task<> deleteRepeatSeries(QString templateId);

 Q_SIGNALS:
  void writes();

 private:
  std::optional<QString> currentUserId() const;
  // A text column that holds something (NULL and "" both mean none).
  static bool isSet(const std::optional<QString>& text) { return text && !text->isEmpty(); }
  void emitWrites();
  // Schedules the task's reminder when it is open, live and still ahead; cancels it otherwise.
  void syncReminder(const Task& task);
  QCoro::Task<> completeIn(QString id, bool withChildren);
  QCoro::Task<DeletedTasks> deleteIn(QList<QString> ids);

  QCoro::Task<Task> createRepeating(QString title, std::optional<QString> tags, QDateTime deadline,
                                    NewTaskOptions options, QDateTime now);

  AppDatabase& db_;
  AuthService& auth_;
  ReminderScheduler& reminders_;
  TaskDao dao_;
};

}  // namespace qm
