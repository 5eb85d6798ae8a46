/*
 * Records schedule and cancel calls in one ordered list, so tests can check both the sequence and,
 * through lastFor, each task's latest reminder call.
 */
#pragma once

#include "data/repositories/reminders.h"

#include <QList>

namespace qm::test {

// Records every reminder call in order.
class RecordingReminders final : public ReminderScheduler {
 public:
  struct Call {
    enum Kind { Schedule, Cancel } kind;
    QString taskId;
    QString title;
    QStringList tags;
    bool isSubtask = false;
    QDateTime at;
  };
  void scheduleReminder(const QString& taskId, const QString& title, const QStringList& tags, bool isSubtask,
                        const QDateTime& at) override {
    calls.append({Call::Schedule, taskId, title, tags, isSubtask, at});
  }
  // A cancel stores only the task id; the other fields stay at their defaults.
  void cancelReminder(const QString& taskId) override { calls.append({Call::Cancel, taskId, {}, {}, false, {}}); }

  // The last call about a task, if any.
  const Call* lastFor(const QString& taskId) const {
    // Searching from the end finds the latest call. The returned pointer is valid only until calls
    // changes.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it)
      if (it->taskId == taskId) return &*it;
    return nullptr;
  }
  QList<Call> calls;
};

}  // namespace qm::test
