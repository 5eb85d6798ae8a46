#pragma once

// Keeps the reminder timers in line with the task list as the store holds it. The repository arms
// and cancels reminders for the writes of this process; rows that other processes wrote (the command
// line, quick add, widget actions) reach the window only through the task list, so each new list is
// compared with the last one and only the reminders that differ are armed again or cancelled.
// A reminder is due for a live, open, non-template task whose reminder lies ahead.

#include "data/local/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class Clock;
class ReminderScheduler;

class ReminderFollower final {
 public:
  ReminderFollower(ReminderScheduler& scheduler, const Clock& clock);

  // `tasks`: the whole live task list (completed rows too). Tasks missing from it lose their reminder.
  void apply(const QList<Task>& tasks);

 private:
  struct Armed {
    QDateTime at;
    QString title;
    QStringList tags;
    bool isSubtask = false;
    bool operator==(const Armed&) const = default;
  };

  ReminderScheduler& scheduler_;
  const Clock& clock_;
  QHash<QString, Armed> armed_;  // what this follower last asked for, by task id
};

}  // namespace qm
