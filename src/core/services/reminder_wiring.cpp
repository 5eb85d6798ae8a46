/*
 * Adapts the task repository to the notification service's callbacks. Each factory captures a raw
 * repository pointer in a lambda that starts a coroutine or forwards the call. Missed reminders
 * are loaded and mapped to reminder records. When a timer fires, its task is loaded again and is
 * shown only if the stored reminder still applies and has not already been shown.
 */
#include "core/services/reminder_wiring.h"

#include "data/local/records.h"
#include "data/repositories/tags.h"
#include "data/repositories/task_repository.h"

namespace qm {
namespace {

QCoro::Task<QList<ReminderItem>> loadMissed(TaskRepository* repo) {
  auto op = repo->getMissedReminders();
  const QList<Task> tasks = co_await op;
  QList<ReminderItem> items;
  items.reserve(tasks.size());
  for (const Task& t : tasks) items.append(reminderItemOf(t));
  co_return items;
}

QCoro::Task<std::optional<ReminderItem>> loadCurrent(TaskRepository* repo, QString id, QDateTime at) {
  auto op = repo->getById(id);
  const std::optional<Task> t = co_await op;
  if (!t || t->isCompleted || t->deletedAt || t->isTemplate || !t->reminderAt) co_return std::nullopt;
  // Moved later: the timer armed for the new instant shows it. Already shown: not twice.
  if (*t->reminderAt > at) co_return std::nullopt;
  // Example: a reminderAt of 9:00 with a lastRemindedAt of 9:00 counts as shown; a lastRemindedAt
  // of 8:59 lets the reminder through.
  if (t->lastRemindedAt && *t->lastRemindedAt >= *t->reminderAt) co_return std::nullopt;
  co_return reminderItemOf(*t);
}

}  // namespace

AppNotifications::ReminderLookup currentReminderIn(TaskRepository& repo) {
  TaskRepository* r = &repo;
  // loadCurrent takes id and at by value, so the coroutine frame holds its own copies after the
  // lambda returns.
  return [r](QString id, QDateTime at) { return loadCurrent(r, std::move(id), std::move(at)); };
}

ReminderItem reminderItemOf(const Task& task) {
  const bool isSubtask = task.parentId && !task.parentId->isEmpty();
  return ReminderItem{task.id, task.title, decodeTags(task.tags), isSubtask};
}

AppNotifications::MissedReminderSource missedRemindersFrom(TaskRepository& repo) {
  TaskRepository* r = &repo;
  return [r] { return loadMissed(r); };
}

AppNotifications::RemindedSink markRemindedIn(TaskRepository& repo) {
  TaskRepository* r = &repo;
  return [r](QList<QString> ids) { return r->markReminded(std::move(ids)); };
}

}  // namespace qm
