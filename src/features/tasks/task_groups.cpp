#include "features/tasks/task_groups.h"

namespace qm {

QDate deadlineDate(const Task& task) {
  if (!task.deadline) return {};
  return task.deadlineIsDateOnly ? task.deadline->toUTC().date() : task.deadline->toLocalTime().date();
}

QDateTime nextLocalMidnight(const QDateTime& now) {
  return now.toLocalTime().date().addDays(1).startOfDay();
}

DeadlineSplit splitByDeadline(const QList<Task>& tasks, const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  const QDateTime todayStart = today.startOfDay();
  const QDateTime tomorrowStart = today.addDays(1).startOfDay();
  QList<Task> overdue, dueToday, none;
  DeadlineSplit out;
  for (const Task& t : tasks) {
    if (!t.deadline) {
      none << t;
      continue;
    }
    bool isOverdue;
    bool isToday;
    if (t.deadlineIsDateOnly) {
      // Compared as calendar dates: the length of a local day never matters.
      const QDate d = t.deadline->toUTC().date();
      isOverdue = d < today;
      isToday = d == today;
    } else {
      isOverdue = *t.deadline < todayStart;
      isToday = !isOverdue && *t.deadline < tomorrowStart;
    }
    if (isOverdue) {
      overdue << t;
      out.overdueIds.insert(t.id);
    } else if (isToday) {
      dueToday << t;
    } else {
      out.later << t;
    }
  }
  out.now.reserve(overdue.size() + dueToday.size() + none.size());
  out.now << overdue << dueToday << none;
  return out;
}

TaskGroups groupTasks(const QList<Task>& tasks, const QDateTime& now) {
  TaskGroups g;
  g.day = now.toLocalTime().date();
  QList<Task> topLevel;
  for (const Task& t : tasks) {
    if (t.deletedAt) continue;
    if (t.parentId && !t.parentId->isEmpty()) {
      g.subtasksByParent[*t.parentId] << t;
    } else if (!t.isCompleted) {
      topLevel << t;
    }
  }
  DeadlineSplit split = splitByDeadline(topLevel, now);
  g.now = std::move(split.now);
  g.later = std::move(split.later);
  g.overdueIds = std::move(split.overdueIds);
  return g;
}

}  // namespace qm
