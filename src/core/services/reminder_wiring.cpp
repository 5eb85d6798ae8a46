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

}  // namespace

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
