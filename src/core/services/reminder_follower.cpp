/*
 * Compares each new task list with the reminders it last asked the scheduler for, and schedules or
 * cancels only the differences. A due task is scheduled again only when its record changed. A task
 * that is no longer due, or is absent from the list, is cancelled and forgotten.
 */
#include "core/services/reminder_follower.h"

#include "base/clock.h"
#include "data/repositories/reminders.h"
#include "data/repositories/tags.h"

#include <QSet>

namespace qm {

ReminderFollower::ReminderFollower(ReminderScheduler& scheduler, const Clock& clock)
    : scheduler_(scheduler), clock_(clock) {}

void ReminderFollower::apply(const QList<Task>& tasks) {
  const QDateTime now = clock_.now();
  QSet<QString> listed;
  listed.reserve(tasks.size());
  for (const Task& t : tasks) {
    listed.insert(t.id);
    const bool due = t.reminderAt && !t.isCompleted && !t.deletedAt && !t.isTemplate && *t.reminderAt > now;
    if (!due) {
      if (armed_.remove(t.id)) scheduler_.cancelReminder(t.id);
      continue;
    }
    const Armed wanted{*t.reminderAt, t.title, decodeTags(t.tags), t.parentId && !t.parentId->isEmpty()};
    const auto it = armed_.constFind(t.id);
    // An unchanged record skips the call, so applying the same list twice schedules nothing.
    if (it != armed_.cend() && *it == wanted) continue;
    armed_.insert(t.id, wanted);
    scheduler_.scheduleReminder(t.id, wanted.title, wanted.tags, wanted.isSubtask, wanted.at);
  }
  // Erase returns the next entry, so the iterator advances only when an entry is kept.
  for (auto it = armed_.begin(); it != armed_.end();) {
    if (listed.contains(it.key())) {
      ++it;
      continue;
    }
    scheduler_.cancelReminder(it.key());
    it = armed_.erase(it);
  }
}

}  // namespace qm
