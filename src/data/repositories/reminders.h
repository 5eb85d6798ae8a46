#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qm {

// What the task rules need from the notification service: one pending reminder per task id.
// Both calls are synchronous and never fail.
class ReminderScheduler {
 public:
  virtual ~ReminderScheduler() = default;
  // Replaces any pending reminder of the same task id.
  virtual void scheduleReminder(const QString& taskId, const QString& title, const QStringList& tags, bool isSubtask,
                                const QDateTime& at) = 0;
  virtual void cancelReminder(const QString& taskId) = 0;
};

// For contexts that show no reminders (command line, background code).
class NullReminderScheduler final : public ReminderScheduler {
 public:
  void scheduleReminder(const QString&, const QString&, const QStringList&, bool, const QDateTime&) override {}
  void cancelReminder(const QString&) override {}
};

}  // namespace qm
