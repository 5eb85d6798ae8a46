#pragma once

// The two callbacks the shell gives the notification service, over the task repository.

#include "core/services/notifications.h"

namespace qm {

class TaskRepository;
struct Task;

// A reminder record of a task: its id, title, decoded tags, and whether it has a parent.
ReminderItem reminderItemOf(const Task& task);

// TaskRepository::getMissedReminders as reminder records. The repository must outlive the callback.
AppNotifications::MissedReminderSource missedRemindersFrom(TaskRepository& repo);
// The task's reminder as the store holds it when its timer runs out (see AppNotifications::ReminderLookup).
// The repository must outlive the callback.
AppNotifications::ReminderLookup currentReminderIn(TaskRepository& repo);
// TaskRepository::markReminded. The repository must outlive the callback.
AppNotifications::RemindedSink markRemindedIn(TaskRepository& repo);

}  // namespace qm
