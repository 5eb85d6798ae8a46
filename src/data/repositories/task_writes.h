#pragma once

// The write steps of TaskRepository that belong together, as plain functions on the store's
// connection. The repository runs each operation's steps inside one AppDatabase::transaction, so a
// failure or a process cut off halfway leaves either all of them written or none. They touch nothing
// but the connection (reminders and events stay with the repository on its own thread): each returns
// the rows whose reminders the caller brings in line afterwards.

#include "data/local/records.h"
#include "data/repositories/task_repository.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <optional>

namespace qm::task_writes {

// Where a task goes at the end of the group (parent, pinned state): largest sort order + 1000, or 0.
qint64 endOfGroup(SQLite::Database& c, const std::optional<QString>& parentId, bool pinned);

// A new repeating top-level task: the hidden template carrying the rule, then its first occurrence on
// the deadline's calendar date. Returns the occurrence.
struct NewRepeating {
  QString title;
  std::optional<QString> tags;
  QDateTime deadline;
  NewTaskOptions options;
  std::optional<QString> owner;
  QDateTime now;
};
Task insertRepeating(SQLite::Database& c, const NewRepeating& spec);

// Inserts the occurrence after `done` (as it was before completion) with copies of its subtasks,
// unless an end condition holds or that occurrence exists already. Returns the rows written.
QList<Task> generateNext(SQLite::Database& c, const Task& done, const QDateTime& now);

// The row an occurrence of `templateId` is made from: the live template dated on its deadline's date,
// or `occurrence` itself (a legacy rule, or a missing template).
Task seriesShape(SQLite::Database& c, const Task& occurrence, const QString& templateId);

// Before `before`, the one open occurrence of its series, leaves the series (deleted, made one-off,
// its schedule cleared): its next occurrence, so the series goes on. Nothing for any other row, or
// when another open occurrence exists. Safe to repeat (deterministic ids).
QList<Task> continueSeries(SQLite::Database& c, const Task& before, const QDateTime& now);

// Copies the live subtasks of `source`, at any depth, into `target`, the occurrence of `templateId`
// on `instanceDate`. Returns the copies.
QList<Task> copySubtasks(SQLite::Database& c, const Task& source, const Task& target, const QString& templateId,
                         const QDateTime& instanceDate, const QDateTime& now);

// What completing a task wrote.
struct Completion {
  std::optional<Task> before;  // the task as it was; nothing when there is no such row
  QList<QString> childIds;     // live subtasks whose reminders end (withChildren only)
  QList<Task> generated;       // the next occurrence and its subtask copies, if any
};
// Completes the task (and first its open subtasks when asked); a repeating one gets its next
// occurrence, and a repeating task outside any rule becomes its own rule's template.
Completion complete(SQLite::Database& c, const QString& id, const QDateTime& now, bool withChildren);
// The generation alone, for a repeating task that is completed already: a completion whose next
// occurrence is missing gets it. Writes nothing for any other row.
QList<Task> ensureNext(SQLite::Database& c, const QString& id, const QDateTime& now);

// Writes `patch` (stamps included) to the row; an occurrence that leaves its series first gets its
// successor. Refuses a rule that ends before its first date. Returns the row, then the rows generated.
QList<Task> updateRow(SQLite::Database& c, const QString& id, const TaskPatch& patch, const QDateTime& now);
// Writes `patch` (stamps included) to the open occurrences of the series dated on or after the
// calendar date `fromDate`; returns them as written.
QList<Task> updateOccurrences(SQLite::Database& c, const QString& templateId, const TaskPatch& patch,
                              const QDateTime& fromDate);
// Refuses (ValidationError) a repeating row whose end date lies before its first date.
void requireEndNotBeforeStart(const Task& row);

// Soft-deletes the task and its direct subtasks; returns every id whose reminder ends.
QList<QString> deleteWithChildren(SQLite::Database& c, const QString& id, qint64 now);

}  // namespace qm::task_writes
