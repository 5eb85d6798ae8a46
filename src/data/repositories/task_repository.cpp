#include "data/repositories/task_repository.h"

#include "data/local/encoding.h"
#include "data/local/store_error.h"
#include "data/models/repeat_rules.h"
#include "data/repositories/reminders.h"
#include "data/repositories/tags.h"
#include "data/sync/auth_service.h"

#include <QMetaObject>
#include <QUuid>

namespace qm {
namespace {

const QStringList& knownRepeatTypes() {
  static const QStringList types{QStringLiteral("none"),    QStringLiteral("daily"),  QStringLiteral("weekly"),
                                 QStringLiteral("monthly"), QStringLiteral("yearly"), QStringLiteral("yearly_lunar")};
  return types;
}

void requireValid(const std::optional<QDateTime>& t, const char* column) {
  if (t && !t->isValid()) {
    throw ValidationError(QString::fromLatin1(column),
                          QStringLiteral("Cannot write tasks: %1 is not a valid time").arg(QLatin1String(column)));
  }
}

// Bad arguments are refused before anything is written.
void validate(const NewTaskOptions& o) {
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

}  // namespace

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
  if (task.reminderAt && !task.isCompleted && !task.deletedAt && *task.reminderAt > db_.now()) {
    reminders_.scheduleReminder(task.id, task.title, decodeTags(task.tags), isSet(task.parentId), *task.reminderAt);
  } else {
    reminders_.cancelReminder(task.id);
  }
}

QCoro::Task<qint64> TaskRepository::endOfGroup(std::optional<QString> parentId, bool pinned) {
  // Values are named before an await and awaited results before a test: GCC 12 destroys a ?:
  // temporary inside a co_await expression twice, and mis-resumes a co_await written as an if
  // condition.
  const std::optional<QString> parent = isSet(parentId) ? parentId : std::nullopt;
  const auto max = co_await dao_.getMaxSortOrder(pinned, parent);
  co_return max ? *max + 1000 : 0;
}

// --- reads -------------------------------------------------------------------------------------

QCoro::Task<std::optional<Task>> TaskRepository::getById(QString id) {
  return dao_.getById(id);
}

QCoro::Task<QList<Task>> TaskRepository::getAllActive(std::optional<QString> owner) {
  const std::optional<QString> who = owner ? owner : currentUserId();
  return dao_.getAllActive(who);
}

Watched<QList<Task>> TaskRepository::watchAll(std::optional<QString> owner) {
  return dao_.watchAll(owner);
}

QCoro::Task<QList<Task>> TaskRepository::getCompletedByDateRange(QDateTime start, QDateTime end) {
  return dao_.getCompletedByDateRange(start, end, currentUserId());
}

QCoro::Task<QList<Task>> TaskRepository::activeChildrenOf(QString parentId) {
  return dao_.getActiveChildren(parentId);
}

QCoro::Task<QHash<QString, Task>> TaskRepository::tasksForIds(QSet<QString> ids) {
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
  if (!isSet(o.parentId)) o.parentId.reset();
  validate(o);
  const QDateTime now = db_.now();
  const bool repeating = repeat::isRepeating(o.repeatType);
  const ParsedTitle parsed = parseHashtags(rawTitle);
  const std::optional<QString> tags = o.parentId ? std::nullopt : tagsColumn(parsed.tags);

  std::optional<QDateTime> deadline = o.deadline;
  if (deadline && o.deadlineIsDateOnly) deadline = encoding::dateToInstant(deadline->date());
  if (!deadline && repeating) {
    // The first due date of a rule is a calendar date (already encoded); stored as a timed value it
    // would read as the evening before in zones west of UTC.
    deadline = repeat::initialDeadline(*o.repeatType, o.repeatConfig, now);
    o.deadlineIsDateOnly = true;
  }
  o.deadlineIsDateOnly = deadline && o.deadlineIsDateOnly;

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
  p.sortOrder = co_await endOfGroup(o.parentId, false);
  p.createdAt = now;
  p.updatedAt = now;
  co_await dao_.upsert(p);
  const auto row = co_await dao_.getById(id);
  if (!row) throw StoreError(QStringLiteral("The new task %1 could not be read back").arg(id));
  syncReminder(*row);
  emitWrites();
  co_return *row;
}

QCoro::Task<> TaskRepository::update(QString id, TaskPatch patch) {
  patch.updatedAt = db_.now();
  patch.syncedAt = std::nullopt;
  co_await dao_.partialUpdate(id, patch);
  const QString written = patch.id.present() && patch.id.value() ? *patch.id.value() : id;
  const auto row = co_await dao_.getById(written);
  if (row) syncReminder(*row);
  emitWrites();
}

QCoro::Task<> TaskRepository::complete(QString id) {
  const QDateTime now = db_.now();
  const auto before = co_await dao_.getById(id);
  TaskPatch p;
  p.isCompleted = true;
  p.completedAt = now;
  p.updatedAt = now;
  p.syncedAt = std::nullopt;
  co_await dao_.partialUpdate(id, p);
  reminders_.cancelReminder(id);
  try {
    if (before && repeat::isRepeating(before->repeatType)) {
      co_await generateNextInstance(*before, now);
      if (!isSet(before->repeatTemplateId) && !before->isTemplate) {
        // A completed repeating task that belongs to no rule becomes the hidden carrier of its own
        // rule. Not a user edit: no stamps.
        TaskPatch carrier;
        carrier.isTemplate = true;
        co_await dao_.partialUpdate(id, carrier);
      }
    }
  } catch (...) {
    // The completion itself is stored; the sync must still hear about it.
    emitWrites();
    throw;
  }
  emitWrites();
}

QCoro::Task<> TaskRepository::completeWithChildren(QString id) {
  const QDateTime now = db_.now();
  if (const auto task = co_await dao_.getById(id)) {
    co_await dao_.markChildrenCompleted(id, now);
    const QList<Task> children = co_await dao_.getChildren(id);
    for (const auto& child : children) reminders_.cancelReminder(child.id);
  }
  co_await complete(id);
}

QCoro::Task<> TaskRepository::uncomplete(QString id) {
  TaskPatch p;
  p.isCompleted = false;
  p.completedAt = std::nullopt;
  p.updatedAt = db_.now();
  p.syncedAt = std::nullopt;
  co_await dao_.partialUpdate(id, p);
  if (const auto row = co_await dao_.getById(id)) syncReminder(*row);
  emitWrites();
}

QCoro::Task<> TaskRepository::deleteWithChildren(QString id) {
  const QList<Task> children = co_await dao_.getChildren(id);
  for (const auto& child : children) reminders_.cancelReminder(child.id);
  reminders_.cancelReminder(id);
  co_await dao_.softDelete(id);
  co_await dao_.softDeleteChildren(id);
}

QCoro::Task<> TaskRepository::deleteTask(QString id) {
  co_await deleteWithChildren(id);
  emitWrites();
}

QCoro::Task<> TaskRepository::deleteMany(QList<QString> ids) {
  for (const auto& id : ids) co_await deleteTask(id);
}

QCoro::Task<> TaskRepository::setCompletedPomodoros(QString id, qint64 count) {
  if (count < 0) {
    throw ValidationError(
        QStringLiteral("completed_pomodoros"),
        QStringLiteral("Cannot write tasks: completed_pomodoros must not be negative (%1)").arg(count));
  }
  TaskPatch p;
  p.completedPomodoros = count;
  p.updatedAt = db_.now();
  p.syncedAt = std::nullopt;
  co_await dao_.partialUpdate(id, p);
  emitWrites();
}

QCoro::Task<> TaskRepository::togglePin(QString id, bool pinned) {
  const auto task = co_await dao_.getById(id);
  TaskPatch p;
  p.isPinned = pinned;
  const std::optional<QString> parent = task ? task->parentId : std::nullopt;
  p.sortOrder = co_await endOfGroup(parent, pinned);
  p.updatedAt = db_.now();
  p.syncedAt = std::nullopt;
  co_await dao_.partialUpdate(id, p);
  emitWrites();
}

QCoro::Task<> TaskRepository::reorderSiblings(QList<Task> tasks) {
  qint64 pinned = 0;
  qint64 unpinned = 0;
  QHash<QString, qint64> orders;
  for (const auto& t : tasks) orders.insert(t.id, (t.isPinned ? pinned++ : unpinned++) * 1000);
  co_await dao_.updateSortOrders(orders);
  emitWrites();
}

QCoro::Task<> TaskRepository::claimOrphans(QString owner) {
  const int claimed = co_await dao_.claimOrphans(owner);
  if (claimed > 0) emitWrites();
}

QCoro::Task<> TaskRepository::rescheduleAllReminders() {
  const QList<Task> tasks = co_await dao_.getAllActive(currentUserId());
  for (const auto& t : tasks) syncReminder(t);
}

QCoro::Task<> TaskRepository::markReminded(QList<QString> ids) {
  co_await dao_.markReminded(ids);
}

QCoro::Task<> TaskRepository::applyFromRemote(TaskPatch patch) {
  co_await dao_.upsert(patch);
}

QCoro::Task<int> TaskRepository::clearSyncedAtWhereTagsPresent() {
  return dao_.clearSyncedAtWhereTagsPresent();
}

QCoro::Task<int> TaskRepository::clearSyncedAtWhereRepeatPresent() {
  return dao_.clearSyncedAtWhereRepeatPresent();
}

}  // namespace qm
