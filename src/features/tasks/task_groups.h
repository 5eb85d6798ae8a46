#pragma once

// How the task list is grouped: the open top-level tasks due now (overdue, today, no deadline) and
// those due from tomorrow on, plus every live subtask by parent. Calendar days are local calendar
// days: "tomorrow" starts at the next local midnight, however long the night is (23 or 25 hours on
// the nights the clocks change).

#include "data/local/daos/task_dao.h"
#include "data/local/records.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <iterator>

namespace qm {

struct DeadlineSplit {
  // Overdue, then due today, then without deadline; each part in input order.
  QList<Task> now;
  // Due tomorrow or later, in input order.
  QList<Task> later;
  QSet<QString> overdueIds;
};

// Buckets tasks by deadline at the local time `now`. A date-only deadline counts by its calendar date
// (stored as 00:00 UTC of that date); a timed one by its instant: before today's local midnight is
// overdue, before the next local midnight is today, anything else later. A timed deadline earlier
// today, even one already past, is due today, not overdue.
DeadlineSplit splitByDeadline(const QList<Task>& tasks, const QDateTime& now);

// The calendar date of a deadline: the stored UTC date for a date-only deadline, else the local date.
QDate deadlineDate(const Task& task);

// The first instant of the local calendar day after `now` (a gap at midnight moves it to the first
// existing time).
QDateTime nextLocalMidnight(const QDateTime& now);

// Tasks of a grouping, in order: references into the grouping's `source`, so grouping 10,000 tasks
// copies none of them (the source list is shared with the registry's).
class TaskRefs {
 public:
  class const_iterator {
   public:
    using value_type = Task;
    using difference_type = qsizetype;
    using reference = const Task&;
    using pointer = const Task*;
    using iterator_category = std::forward_iterator_tag;
    const_iterator() = default;
    explicit const_iterator(const Task* const* p) : p_(p) {}
    const Task& operator*() const { return **p_; }
    const Task* operator->() const { return *p_; }
    const_iterator& operator++() {
      ++p_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(p_++); }
    bool operator==(const const_iterator& o) const { return p_ == o.p_; }
    bool operator!=(const const_iterator& o) const { return p_ != o.p_; }

   private:
    const Task* const* p_ = nullptr;
  };

  qsizetype size() const { return items_.size(); }
  bool isEmpty() const { return items_.isEmpty(); }
  const Task& operator[](qsizetype i) const { return *items_[i]; }
  const_iterator begin() const { return const_iterator(items_.constData()); }
  const_iterator end() const { return const_iterator(items_.constData() + items_.size()); }
  void reserve(qsizetype n) { items_.reserve(n); }
  // `task` must live in the grouping's source.
  void append(const Task* task) { items_.append(task); }
  QList<Task> toList() const;

 private:
  QList<const Task*> items_;
};

// The value of the task list's grouping.
struct TaskGroups {
  // The grouped list itself, never changed once grouped: the lists below point into it. Copies and
  // moves of the grouping share it, so those pointers stay valid in every copy.
  QList<Task> source;
  TaskRefs now;
  TaskRefs later;
  // Every live task with a parent id, completed ones included, by parent id, in task-list order.
  QHash<QString, TaskRefs> subtasksByParent;
  QSet<QString> overdueIds;
  // The local date the buckets were computed for.
  QDate day;
  // The head of a longer list (its first screen): the sizes of the whole groups, where `now` and
  // `later` hold only their first tasks. -1: the lists are whole.
  qsizetype nowTotal = -1;
  qsizetype laterTotal = -1;
  qsizetype nowSize() const { return nowTotal >= 0 ? nowTotal : now.size(); }
  qsizetype laterSize() const { return laterTotal >= 0 ? laterTotal : later.size(); }
};

// Groups the task list (task-list order, may hold deleted and completed rows) at the local time `now`.
TaskGroups groupTasks(const QList<Task>& tasks, const QDateTime& now);
// Groups the head of the task list (TaskListHead) at `now`, with the sizes of the whole groups.
TaskGroups groupTaskListHead(const TaskListHead& head, const QDateTime& now);

}  // namespace qm
