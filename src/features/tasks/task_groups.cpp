#include "features/tasks/task_groups.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qm {

QDate deadlineDate(const Task& task) {
  if (!task.deadline) return {};
  return task.deadlineIsDateOnly ? task.deadline->toUTC().date() : task.deadline->toLocalTime().date();
}

QDateTime nextLocalMidnight(const QDateTime& now) {
  return now.toLocalTime().date().addDays(1).startOfDay();
}

namespace {

enum class Bucket { Overdue, Today, None, Later };

// The calendar of one moment: today's date and the instants where today and tomorrow start.
struct Day {
  explicit Day(const QDateTime& now)
      : today(now.toLocalTime().date()), start(today.startOfDay()), tomorrow(today.addDays(1).startOfDay()) {}
  QDate today;
  QDateTime start;
  QDateTime tomorrow;

  Bucket bucketOf(const Task& t) const {
    if (!t.deadline) return Bucket::None;
    if (t.deadlineIsDateOnly) {
      // Compared as calendar dates: the length of a local day never matters.
      const QDate d = t.deadline->toUTC().date();
      return d < today ? Bucket::Overdue : d == today ? Bucket::Today : Bucket::Later;
    }
    if (*t.deadline < start) return Bucket::Overdue;
    return *t.deadline < tomorrow ? Bucket::Today : Bucket::Later;
  }
};

// Splits `tasks` (those with `take` set) into the now list and the later list, each `Out` filled
// by `put(out, task)`: one pass to bucket, lists reserved to their final size (regrouping 10,000
// tasks happens on every change).
template <typename Out, typename Take, typename Put>
void split(const QList<Task>& tasks, const Day& day, Take take, Put put, Out& now, Out& later,
           QSet<QString>& overdueIds) {
  std::vector<signed char> bucket(size_t(tasks.size()), -1);
  qsizetype counts[4] = {0, 0, 0, 0};
  for (qsizetype i = 0; i < tasks.size(); ++i) {
    if (!take(tasks[i])) continue;
    const Bucket b = day.bucketOf(tasks[i]);
    bucket[size_t(i)] = static_cast<signed char>(b);
    ++counts[int(b)];
  }
  now.reserve(counts[int(Bucket::Overdue)] + counts[int(Bucket::Today)] + counts[int(Bucket::None)]);
  later.reserve(counts[int(Bucket::Later)]);
  overdueIds.reserve(counts[int(Bucket::Overdue)]);
  for (const Bucket part : {Bucket::Overdue, Bucket::Today, Bucket::None}) {
    if (counts[int(part)] == 0) continue;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
      if (bucket[size_t(i)] != static_cast<signed char>(part)) continue;
      put(now, tasks[i]);
      if (part == Bucket::Overdue) overdueIds.insert(tasks[i].id);
    }
  }
  for (qsizetype i = 0; i < tasks.size(); ++i)
    if (bucket[size_t(i)] == static_cast<signed char>(Bucket::Later)) put(later, tasks[i]);
}

}  // namespace

QList<Task> TaskRefs::toList() const {
  QList<Task> out;
  out.reserve(size());
  for (const Task& t : *this) out.append(t);
  return out;
}

DeadlineSplit splitByDeadline(const QList<Task>& tasks, const QDateTime& now) {
  DeadlineSplit out;
  split(
      tasks, Day(now), [](const Task&) { return true; }, [](QList<Task>& l, const Task& t) { l.append(t); }, out.now,
      out.later, out.overdueIds);
  return out;
}

TaskGroups groupTasks(const QList<Task>& tasks, const QDateTime& now) {
  const Day day(now);
  TaskGroups g;
  g.day = day.today;
  // Shared with the caller's list; the references below point into this copy's elements (const
  // access never detaches it).
  g.source = tasks;
  const QList<Task>& source = std::as_const(g.source);
  auto hasParent = [](const Task& t) { return t.parentId && !t.parentId->isEmpty(); };
  for (const Task& t : source)
    if (!t.deletedAt && hasParent(t)) g.subtasksByParent[*t.parentId].append(&t);
  split(
      source, day, [&](const Task& t) { return !t.deletedAt && !hasParent(t) && !t.isCompleted; },
      [](TaskRefs& l, const Task& t) { l.append(&t); }, g.now, g.later, g.overdueIds);
  return g;
}

TaskGroups groupTaskListHead(const TaskListHead& head, const QDateTime& now) {
  TaskGroups g = groupTasks(head.tasks, now);
  g.nowTotal = std::max<qsizetype>(head.nowCount, g.now.size());
  g.laterTotal = std::max<qsizetype>(head.laterCount, g.later.size());
  return g;
}

}  // namespace qm
