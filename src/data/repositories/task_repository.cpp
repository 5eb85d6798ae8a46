/*
 * Carries every local write to tasks: checking the arguments, splitting hashtags from titles,
 * running the row changes as `task_writes` steps inside one `db_.transaction` on the tasks table,
 * then, on the calling side, bringing the reminders of the touched rows in line and posting a
 * queued `writes`. Completing, deleting or taking an occurrence out of its series generates the
 * series' next occurrence in the same transaction as the change itself, so the series is not left
 * without an open occurrence. Each mutating method reads `now` once from the database clock,
 * captures its values by copy for the transaction, and awaits the transaction before touching
 * reminders. Reads hand straight to the DAO, several of them scoped to the signed-in user.
 */
#include "data/repositories/task_repository.h"

#include "data/local/daos/task_statements.h"
#include "data/local/encoding.h"
#include "data/local/sql.h"
#include "data/local/store_error.h"
#include "data/models/repeat_rules.h"
#include "data/repositories/reminders.h"
#include "data/repositories/tags.h"
#include "data/repositories/task_writes.h"
#include "data/sync/auth_service.h"

#include <QMetaObject>
#include <QUuid>

namespace qm {
namespace {

const QStringList& knownRepeatTypes() {
  // The accepted `repeatType` texts; `validate` lets an empty type through as well.
  static const QStringList types{QStringLiteral("none"),    QStringLiteral("daily"),  QStringLiteral("weekly"),
                                 QStringLiteral("monthly"), QStringLiteral("yearly"), QStringLiteral("yearly_lunar")};
  return types;
}

void requireValid(const std::optional<QDateTime>& t, const char* column) {
  // An absent time passes; only a present but invalid one is refused.
  if (t && !t->isValid()) {
    throw ValidationError(QString::fromLatin1(column),
                          QStringLiteral("Cannot write tasks: %1 is not a valid time").arg(QLatin1String(column)));
  }
  // Years past 9999 (or before 1) have no text form in the store's formats: such a row would list
  // with an empty date and sync as nothing.
  if (t && !repeat::isSupportedInstant(*t)) {
    throw ValidationError(
        QString::fromLatin1(column),
        QStringLiteral("Cannot write tasks: %1 must lie between 0001-01-01 and 9999-12-31").arg(QLatin1String(column)));
  }
}

// Bad arguments are refused before anything is written.
void validate(const NewTaskOptions& o) {
  // A subtask may carry no repeating type; only top-level tasks hold a rule.
  if (o.parentId && repeat::isRepeating(o.repeatType)) {
    throw ValidationError(QStringLiteral("repeat_type"),
                          QStringLiteral("Sub-tasks cannot repeat independently — repeats are parent-only. parentId=") +
                              *o.parentId + QStringLiteral(", repeatType=") + *o.repeatType);
  }
  if (o.repeatType && !o.repeatType->isEmpty() && !knownRepeatTypes().contains(*o.repeatType)) {
    throw ValidationError(QStringLiteral("repeat_type"), QStringLiteral("Unknown repeat type: ") + *o.repeatType);
  }
  requireValid(o.deadline, "deadline");
  requireValid(o.reminderAt, "reminder_at");
  requireValid(o.repeatEndDate, "repeat_end_date");
}

void refuseEndBefore(const QDate& first, const QDateTime& end) {
  // The end is reduced to a calendar date first. An end on the same day as the first date passes,
  // since only `last < first` is refused.
  const QDate last = repeat::calendarDateOf(end);
  // With no known first date (invalid `QDate`) nothing is refused.
  if (first.isValid() && last < first) {
    throw ValidationError(QStringLiteral("repeat_end_date"),
                          QStringLiteral("Cannot write tasks: the repeat end date %1 lies before the rule's first "
                                         "date %2")
                              .arg(last.toString(Qt::ISODate), first.toString(Qt::ISODate)));
  }
}

// The patch of an update as written: stamped, and no tags stored as NULL, never "".
void stampRowPatch(TaskPatch& patch, const QDateTime& now) {
  patch.updatedAt = now;
  patch.syncedAt = std::nullopt;
  // Tags that are present, set and an empty text become NULL, keeping the rule that the column
  // never holds "".
  if (patch.tags.present() && patch.tags.value() && patch.tags.value()->isEmpty()) patch.tags = std::nullopt;
}

}  // namespace

namespace task_writes {

void requireEndNotBeforeStart(const Task& row) {
  // Only a repeating task with an end date has anything to check.
  if (!repeat::isRepeating(row.repeatType) || !row.repeatEndDate) return;
  QDate first;
  // The first date is the occurrence's instance date when there is one. Otherwise it is the
  // deadline, read as a calendar date when date-only and as the local date when timed.
  if (row.repeatInstanceDate) {
    first = repeat::calendarDateOf(*row.repeatInstanceDate);
  } else if (row.deadline) {
    first = row.deadlineIsDateOnly ? repeat::calendarDateOf(*row.deadline) : row.deadline->toLocalTime().date();
  }
  refuseEndBefore(first, *row.repeatEndDate);
}

QList<Task> updateRow(SQLite::Database& c, const QString& id, const TaskPatch& patch, const QDateTime& now) {
  // The patch may give the row a new id; the row is read back under that id.
  const QString written = patch.id.present() && patch.id.value() ? *patch.id.value() : id;
  // An occurrence that leaves its series (made one-off, or its schedule cleared) first gets its next
  // occurrence, in the same transaction: otherwise the series would have no open occurrence and end.
  const bool leavesSeries =
      (patch.repeatType.present() && !repeat::isRepeating(patch.repeatType.value())) || patch.deadline.isNull();
  const bool touchesRule = patch.repeatType.present() || patch.repeatEndDate.present() || patch.deadline.present() ||
                           patch.repeatInstanceDate.present();
  QList<Task> touched;
  if (leavesSeries) {
    // The successor is generated from the row as it was before this patch.
    if (const auto before = task_sql::getById(c, id)) touched += continueSeries(c, *before, now);
  }
  task_sql::partialUpdate(c, id, patch);
  if (const auto row = task_sql::getById(c, written)) {
    // The end-date check runs on the row as written, so it sees the patch merged with the stored
    // columns.
    if (touchesRule) requireEndNotBeforeStart(*row);
    // The updated row comes first, followed by any generated occurrences.
    touched.prepend(*row);
  }
  return touched;
}

namespace {

// The generation step after `before` (the task as it was before its completion).
QList<Task> generateAfter(SQLite::Database& c, const Task& before, const QDateTime& now) {
  QList<Task> generated = generateNext(c, before, now);
  // Only a task with no rule id that is not yet a template becomes a carrier.
  if (!(before.repeatTemplateId && !before.repeatTemplateId->isEmpty()) && !before.isTemplate) {
    // A completed repeating task that belongs to no rule becomes the hidden carrier of its own rule.
    // Not a user edit: no stamps.
    TaskPatch carrier;
    carrier.isTemplate = true;
    task_sql::partialUpdate(c, before.id, carrier);
  }
  return generated;
}

}  // namespace

Completion complete(SQLite::Database& c, const QString& id, const QDateTime& now, bool withChildren) {
  Completion out;
  out.before = task_sql::getById(c, id);
  // Children are stamped in seconds, and the same value is used for both of their stamp columns.
  const qint64 at = encoding::toSeconds(now);
  if (withChildren && out.before) {
    // Children are marked completed before their ids are collected, so each id reported in
    // `childIds` belongs to a completed row.
    task_sql::markChildrenCompleted(c, id, at, at);
    for (const auto& child : task_sql::getChildren(c, id)) out.childIds.append(child.id);
  }
  TaskPatch p;
  p.isCompleted = true;
  p.completedAt = now;
  p.updatedAt = now;
  p.syncedAt = std::nullopt;
  task_sql::partialUpdate(c, id, p);
  // Generation works from `before`, the row as it was before this completion.
  if (out.before && repeat::isRepeating(out.before->repeatType)) out.generated = generateAfter(c, *out.before, now);
  return out;
}

QList<Task> ensureNext(SQLite::Database& c, const QString& id, const QDateTime& now) {
  const auto task = task_sql::getById(c, id);
  // Nothing is generated unless the task exists, is completed, is not deleted and repeats.
  if (!task || !task->isCompleted || task->deletedAt || !repeat::isRepeating(task->repeatType)) return {};
  return generateAfter(c, *task, now);
}

QList<QString> deleteWithChildren(SQLite::Database& c, const QString& id, qint64 now) {
  QList<QString> ended;
  // Ids are gathered before the soft deletes: the children first, then the task itself.
  for (const auto& child : task_sql::getChildren(c, id)) ended.append(child.id);
  ended.append(id);
  task_sql::softDelete(c, id, now);
  task_sql::softDeleteChildren(c, id, now);
  return ended;
}

}  // namespace task_writes

TaskRepository::TaskRepository(AppDatabase& db, AuthService& auth, ReminderScheduler& reminders, QObject* parent)
    : QObject(parent), db_(db), auth_(auth), reminders_(reminders), dao_(db) {}

std::optional<QString> TaskRepository::currentUserId() const {
  return auth_.currentUserId();
}

void TaskRepository::emitWrites() {
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT writes(); }, Qt::QueuedConnection);
}

void TaskRepository::syncReminder(const Task& task) {
  // A template is the hidden carrier of a rule: only its occurrences are ever due.
  if (task.reminderAt && !task.isCompleted && !task.deletedAt && !task.isTemplate && *task.reminderAt > db_.now()) {
    reminders_.scheduleReminder(task.id, task.title, decodeTags(task.tags), isSet(task.parentId), *task.reminderAt);
  } else {
    reminders_.cancelReminder(task.id);
  }
}

// --- reads -------------------------------------------------------------------------------------

QCoro::Task<std::optional<Task>> TaskRepository::getById(QString id) {
  return dao_.getById(id);
}

QCoro::Task<QList<Task>> TaskRepository::getAllActive(std::optional<QString> owner) {
  // A caller that passes no owner gets the signed-in user's rows.
  const std::optional<QString> who = owner ? owner : currentUserId();
  return dao_.getAllActive(who);
}

Watched<QList<Task>> TaskRepository::watchAll(std::optional<QString> owner) {
  return dao_.watchAll(owner);
}

QCoro::Task<TaskListHead> TaskRepository::getListHead(QDateTime now, int limit, std::optional<QString> owner) {
  return dao_.getListHead(now, limit, owner);
}

QCoro::Task<QList<Task>> TaskRepository::getAll(std::optional<QString> owner) {
  const std::optional<QString> who = owner ? owner : currentUserId();
  return dao_.getAll(who);
}

QCoro::Task<QList<Task>> TaskRepository::getCompletedByDateRange(QDateTime start, QDateTime end) {
  return dao_.getCompletedByDateRange(start, end, currentUserId());
}

QCoro::Task<QList<Task>> TaskRepository::activeChildrenOf(QString parentId) {
  return dao_.getActiveChildren(parentId);
}

QCoro::Task<QHash<QString, Task>> TaskRepository::tasksForIds(QSet<QString> ids) {
  // The rows are keyed by id; an id with no row is simply absent from the hash.
  const QList<Task> rows = co_await dao_.getByIds(ids);
  QHash<QString, Task> out;
  for (const auto& t : rows) out.insert(t.id, t);
  co_return out;
}

// The reminder passes follow the signed-in user: once a sign-in has given every row that user's id,
// the rows of nobody would be none of them.
QCoro::Task<QList<Task>> TaskRepository::getMissedReminders() {
  return dao_.getMissedReminders(currentUserId());
}

QCoro::Task<QList<Task>> TaskRepository::getPendingSync() {
  return dao_.getPendingSync();
}

QCoro::Task<QList<Task>> TaskRepository::findByIdPrefix(QString prefix) {
  return dao_.getByIdPrefix(prefix, currentUserId());
}

// --- writes ------------------------------------------------------------------------------------

QCoro::Task<Task> TaskRepository::create(QString rawTitle, NewTaskOptions o) {
  // A parent id that `isSet` does not accept is dropped before validation, so it counts as no
  // parent.
  if (!isSet(o.parentId)) o.parentId.reset();
  validate(o);
  const QDateTime now = db_.now();
  const bool repeating = repeat::isRepeating(o.repeatType);
  const ParsedTitle parsed = parseHashtags(rawTitle);
  // Subtasks store no tags, though their title still loses its hashtags.
  const std::optional<QString> tags = o.parentId ? std::nullopt : tagsColumn(parsed.tags);

  std::optional<QDateTime> deadline = o.deadline;
  // A date-only deadline is re-encoded from its date alone, discarding any time of day it carried.
  if (deadline && o.deadlineIsDateOnly) deadline = encoding::dateToInstant(deadline->date());
  if (!deadline && repeating) {
    // The first due date of a rule is a calendar date (already encoded); stored as a timed value it
    // would read as the evening before in zones west of UTC.
    deadline = repeat::initialDeadline(*o.repeatType, o.repeatConfig, now);
    o.deadlineIsDateOnly = true;
  }
  // The date-only flag holds only when there is a deadline.
  o.deadlineIsDateOnly = deadline && o.deadlineIsDateOnly;
  // Only top-level repeating tasks with both an end and a first date are checked.
  if (repeating && !o.parentId && o.repeatEndDate && deadline) {
    // A rule that ends before its first date would still get that first occurrence, after its end.
    refuseEndBefore(o.deadlineIsDateOnly ? encoding::instantToDate(*deadline) : deadline->toLocalTime().date(),
                    *o.repeatEndDate);
  }

  // `validate` has already refused repeating subtasks, so every repeating create takes this path.
  if (!o.parentId && repeating) {
    const Task first = co_await createRepeating(parsed.title, tags, *deadline, o, now);
    emitWrites();
    co_return first;
  }

  TaskPatch p;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  p.id = id;
  p.title = parsed.title;
  p.notes = o.notes;
  p.estimatedPomodoros = o.estimatedPomodoros;
  p.parentId = o.parentId;
  p.deadline = deadline;
  p.deadlineIsDateOnly = o.deadlineIsDateOnly;
  p.reminderAt = o.reminderAt;
  p.repeatType = o.repeatType;
  p.repeatConfig = o.repeatConfig ? std::optional<QString>(o.repeatConfig->toJsonString()) : std::nullopt;
  p.repeatEndDate = o.repeatEndDate;
  p.repeatCount = o.repeatCount;
  p.tags = tags;
  p.userId = currentUserId();
  p.createdAt = now;
  p.updatedAt = now;
  const std::optional<QString> parent = o.parentId;
  // The lambda is mutable so it can set `sortOrder` on its own copy of `p`. The place at the end
  // of the unpinned group is read in the same transaction that takes it.
  auto op = db_.transaction(sql::guarded([p, parent, id](SQLite::Database& c) mutable {
                              p.sortOrder = task_writes::endOfGroup(c, parent, false);
                              task_sql::upsert(c, p);
                              const auto row = task_sql::getById(c, id);
                              // The new row is read back inside the transaction. A missing row is
                              // a `StoreError`, not an empty result.
                              if (!row)
                                throw StoreError(QStringLiteral("The new task %1 could not be read back").arg(id));
                              return *row;
                            }),
                            tables::Tasks);
  const Task row = co_await op;
  syncReminder(row);
  emitWrites();
  co_return row;
}

QCoro::Task<> TaskRepository::update(QString id, TaskPatch patch) {
  const QDateTime now = db_.now();
  // Stamping happens before the transaction, so the patch that is written already marks the row as
  // pending.
  stampRowPatch(patch, now);
  auto op = db_.transaction(
      sql::guarded([id, patch, now](SQLite::Database& c) { return task_writes::updateRow(c, id, patch, now); }),
      tables::Tasks);
  const QList<Task> touched = co_await op;
  // The updated row and any occurrence generated for it get their reminders updated.
  for (const auto& row : touched) syncReminder(row);
  emitWrites();
}

QCoro::Task<> TaskRepository::complete(QString id) {
  auto step = completeIn(id, false);
  co_await std::move(step);
}

QCoro::Task<> TaskRepository::completeWithChildren(QString id) {
  auto step = completeIn(id, true);
  co_await std::move(step);
}

QCoro::Task<> TaskRepository::completeIn(QString id, bool withChildren) {
  const QDateTime now = db_.now();
  // The completion and the next occurrence are one write: cut off between them, a daily task would
  // be completed with no next occurrence and drop out of the list.
  auto op = db_.transaction(sql::guarded([id, now, withChildren](SQLite::Database& c) {
                              return task_writes::complete(c, id, now, withChildren);
                            }),
                            tables::Tasks);
  const task_writes::Completion done = co_await op;
  // Each completed child and the task itself lose their reminders; only the generated occurrences
  // get new ones.
  for (const auto& child : done.childIds) reminders_.cancelReminder(child);
  reminders_.cancelReminder(id);
  for (const auto& row : done.generated) syncReminder(row);
  emitWrites();
}

QCoro::Task<std::optional<Task>> TaskRepository::ensureNextOccurrence(QString id) {
  const QDateTime now = db_.now();
  auto op = db_.transaction(
      sql::guarded([id, now](SQLite::Database& c) { return task_writes::ensureNext(c, id, now); }), tables::Tasks);
  const QList<Task> generated = co_await op;
  for (const auto& row : generated) syncReminder(row);
  // When nothing was generated, nothing was written, and no signal is sent.
  if (generated.isEmpty()) co_return std::nullopt;
  emitWrites();
  co_return generated.first();  // the occurrence comes first, then its subtask copies
}

QCoro::Task<> TaskRepository::uncomplete(QString id) {
  TaskPatch p;
  p.isCompleted = false;
  p.completedAt = std::nullopt;
  p.updatedAt = db_.now();
  p.syncedAt = std::nullopt;
  // Two separate DAO calls with no transaction; the reminder follows the row as read back
  // afterwards.
  co_await dao_.partialUpdate(id, p);
  if (const auto row = co_await dao_.getById(id)) syncReminder(*row);
  emitWrites();
}

QCoro::Task<> TaskRepository::deleteTask(QString id) {
  auto step = deleteMany({id});
  co_await std::move(step);
}

QCoro::Task<> TaskRepository::deleteMany(QList<QString> ids) {
  // An empty selection writes nothing and emits nothing.
  if (ids.isEmpty()) co_return;
  auto op = deleteIn(ids);
  co_await std::move(op);
}

QCoro::Task<DeletedTasks> TaskRepository::deleteForUndo(QString id) {
  auto op = deleteIn({id});
  co_return co_await std::move(op);
}

QCoro::Task<DeletedTasks> TaskRepository::deleteIn(QList<QString> ids) {
  const qint64 now = encoding::toSeconds(db_.now());
  const QDateTime at = db_.now();
  // A task and its subtasks go together, and so does a selection: all of it or none. The one open
  // occurrence of a series first gets its successor: deleting it must not end the series.
  struct Deleted {
    QList<QString> ended;
    DeletedTasks receipt;
  };
  auto op = db_.transaction(sql::guarded([ids, now, at](SQLite::Database& c) {
                              Deleted out;
                              for (const auto& id : ids) {
                                const auto before = task_sql::getById(c, id);
                                // Ids with no row are skipped, and a missing id does not refuse
                                // the whole selection.
                                if (!before) continue;
                                // The successor is generated before the delete, from the live row.
                                const QList<Task> generated = task_writes::continueSeries(c, *before, at);
                                for (const auto& row : generated) out.receipt.generated.append(row.id);
                                // An already deleted task is not listed as removed, so undo does
                                // not revive it.
                                if (!before->deletedAt) out.receipt.removed.append(id);
                                for (const auto& child : task_sql::getChildren(c, id))
                                  out.receipt.removed.append(child.id);
                                out.ended += task_writes::deleteWithChildren(c, id, now);
                              }
                              return out;
                            }),
                            tables::Tasks);
  const Deleted done = co_await op;
  // Reminders are cancelled after the commit for every ended id, subtasks included.
  for (const auto& id : done.ended) reminders_.cancelReminder(id);
  if (!done.receipt.generated.isEmpty()) {
    auto read = dao_.getByIds(QSet<QString>(done.receipt.generated.cbegin(), done.receipt.generated.cend()));
    // Generated occurrences are read back after the commit and get their reminders.
    for (const auto& row : co_await std::move(read)) syncReminder(row);
  }
  for (qsizetype i = 0; i < ids.size(); ++i) emitWrites();
  co_return done.receipt;
}

QCoro::Task<> TaskRepository::undoDelete(DeletedTasks deleted) {
  const QDateTime now = db_.now();
  auto op = db_.transaction(sql::guarded([deleted, now](SQLite::Database& c) {
                              // The generated occurrence goes first: the restored one is again the open one.
                              for (const auto& id : deleted.generated) {
                                const auto row = task_sql::getById(c, id);
                                if (!row) continue;
                                // An occurrence that was never synced is removed outright; one
                                // that reached the server is soft-deleted so the deletion is
                                // pushed.
                                if (!row->syncedAt) {
                                  task_sql::removeRow(c, id);  // never left this device
                                } else if (!row->deletedAt) {
                                  task_sql::softDelete(c, id, encoding::toSeconds(now));
                                }
                              }
                              TaskPatch live;
                              live.deletedAt = std::nullopt;
                              live.updatedAt = now;
                              live.syncedAt = std::nullopt;
                              // Each removed task is revived with fresh stamps, so the revival is
                              // pushed.
                              for (const auto& id : deleted.removed) task_sql::partialUpdate(c, id, live);
                              QList<QString> all = deleted.removed;
                              all += deleted.generated;
                              return task_sql::getByIds(c, all);
                            }),
                            tables::Tasks);
  const QList<Task> rows = co_await op;
  // The generated occurrences lose their reminders; the restored rows then get theirs back through
  // `syncReminder`.
  for (const auto& id : deleted.generated) reminders_.cancelReminder(id);
  for (const auto& row : rows) syncReminder(row);
  emitWrites();
}

QCoro::Task<> TaskRepository::setCompletedPomodoros(QString id, qint64 count, std::optional<QDateTime> stampAtLeast) {
  if (count < 0) {
    throw ValidationError(
        QStringLiteral("completed_pomodoros"),
        QStringLiteral("Cannot write tasks: completed_pomodoros must not be negative (%1)").arg(count));
  }
  TaskPatch p;
  p.completedPomodoros = count;
  const QDateTime now = db_.now();
  // `updated_at` is never earlier than `stampAtLeast`. For example, with the clock at 10:00 and
  // `stampAtLeast` at 10:05, the row is stamped 10:05.
  p.updatedAt = stampAtLeast && *stampAtLeast > now ? *stampAtLeast : now;
  p.syncedAt = std::nullopt;
  co_await dao_.partialUpdate(id, p);
  emitWrites();
}

QCoro::Task<> TaskRepository::togglePin(QString id, bool pinned) {
  const QDateTime now = db_.now();
  // The end of the group is read and taken in one step, so two moves cannot take the same place.
  auto op = db_.transaction(sql::guarded([id, pinned, now](SQLite::Database& c) {
                              const auto task = task_sql::getById(c, id);
                              TaskPatch p;
                              p.isPinned = pinned;
                              // The task moves to the end of the pinned or unpinned group under
                              // its own parent. A missing task is placed at the end of the
                              // matching top-level group.
                              p.sortOrder = task_writes::endOfGroup(c, task ? task->parentId : std::nullopt, pinned);
                              p.updatedAt = now;
                              p.syncedAt = std::nullopt;
                              task_sql::partialUpdate(c, id, p);
                            }),
                            tables::Tasks);
  co_await op;
  emitWrites();
}

QCoro::Task<> TaskRepository::reorderSiblings(QList<Task> tasks) {
  qint64 pinned = 0;
  qint64 unpinned = 0;
  QHash<QString, qint64> orders;
  // Pinned and unpinned tasks are numbered separately, in list order, in steps of 1000. For
  // example, [P1, U1, P2] gives P1 0, U1 0 and P2 1000.
  for (const auto& t : tasks) orders.insert(t.id, (t.isPinned ? pinned++ : unpinned++) * 1000);
  co_await dao_.updateSortOrders(orders);
  emitWrites();
}

QCoro::Task<> TaskRepository::claimOrphans(QString owner) {
  // `writes` is emitted only when at least one row was claimed.
  const int claimed = co_await dao_.claimOrphans(owner);
  if (claimed > 0) emitWrites();
}

QCoro::Task<> TaskRepository::rescheduleAllReminders() {
  // Every active task of the signed-in user gets its reminder scheduled or cancelled again.
  const QList<Task> tasks = co_await dao_.getAllActive(currentUserId());
  for (const auto& t : tasks) syncReminder(t);
}

QCoro::Task<> TaskRepository::markReminded(QList<QString> ids) {
  // No `writes` is emitted here.
  co_await dao_.markReminded(ids);
}

QCoro::Task<> TaskRepository::applyFromRemote(TaskPatch patch) {
  co_await dao_.upsert(patch);
}

QCoro::Task<bool> TaskRepository::applyFromRemoteIfNewer(TaskPatch patch) {
  co_return co_await dao_.applyIfNewer(std::move(patch)) > 0;
}

QCoro::Task<bool> TaskRepository::storePushed(TaskPatch returned, Task pushed) {
  TaskPatch expected = TaskPatch::from(pushed);
  // A reminder firing meanwhile is no edit of the task (markReminded leaves it synced or pending).
  expected.lastRemindedAt = {};
  // True when the DAO stored the returned row, which happens only if the stored row still matches
  // what was pushed.
  co_return co_await dao_.storePushed(std::move(returned), std::move(expected)) > 0;
}

QCoro::Task<int> TaskRepository::clearSyncedAtWhereTagsPresent() {
  // Returns the number of rows the DAO marked pending.
  return dao_.clearSyncedAtWhereTagsPresent();
}

QCoro::Task<int> TaskRepository::clearSyncedAtWhereRepeatPresent() {
  return dao_.clearSyncedAtWhereRepeatPresent();
}

}  // namespace qm
