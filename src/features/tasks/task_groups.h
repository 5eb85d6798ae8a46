#pragma once

// How the task list is grouped: the open top-level tasks due now (overdue, today, no deadline) and
// those due from tomorrow on, plus every live subtask by parent. Calendar days are local calendar
// days: "tomorrow" starts at the next local midnight, however long the night is (23 or 25 hours on
// the nights the clocks change).

#include "data/local/records.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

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

// The value of the task list's grouping.
struct TaskGroups {
  QList<Task> now;
  QList<Task> later;
  // Every live task with a parent id, completed ones included, by parent id, in task-list order.
  QHash<QString, QList<Task>> subtasksByParent;
  QSet<QString> overdueIds;
  // The local date the buckets were computed for.
  QDate day;
};

// Groups the task list (task-list order, may hold deleted and completed rows) at the local time `now`.
TaskGroups groupTasks(const QList<Task>& tasks, const QDateTime& now);

}  // namespace qm
