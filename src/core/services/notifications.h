#pragma once

// The notification service as the rest of the application sees it: system toasts for the end of a
// phase and for task reminders, one pending reminder per task, the catch-up pass at start, and the
// in-window form of a reminder. `NotificationCenter` is the real one; tests use a recording fake.

#include "core/startup.h"
#include "data/repositories/reminders.h"
#include "base/timer_ports.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qm {

// A task reminder as the notification service needs it.
struct ReminderItem {
  QString taskId;
  QString title;
  QStringList tags;
  bool isSubtask = false;
  bool operator==(const ReminderItem&) const = default;
};

// Who the toasts come from.
struct ToastIdentity {
  QString appName;   // product name in the current language
  QString appId;     // application (user model) id, also the desktop entry of the launcher
  QString appGuid;   // fixed GUID of the application
  QString iconPath;  // absolute path of icon.png beside the executable
};

struct ToastRequest {
  quint32 id = 0;   // unique within the process (ToastIdSequence)
  QString appName;  // may follow a language change after init
  QString title;
  QString body;  // plain text; a backend that renders markup escapes it
};

// The platform side of toasts: D-Bus notifications, tray balloons, Windows toasts.
class ToastSink {
 public:
  virtual ~ToastSink() = default;
  // Prepares the platform; false when no notification service can be reached (never raises).
  virtual QCoro::Task<bool> init(ToastIdentity identity) = 0;
  // Shows one toast; a failure is raised.
  virtual QCoro::Task<> show(ToastRequest toast) = 0;
  // Called on the event loop when the person clicks one of this process's toasts.
  virtual void setActivationHandler(std::function<void()> onActivated) = 0;
};

// The main window's side of "foreground" reminders. Both callbacks are set together by the shell;
// empty callbacks mean the window is not built.
struct InAppReminderHost {
  // True while the window is on screen (not hidden to the tray, not minimised).
  std::function<bool()> windowVisible;
  // Shows a snack bar: the heading, "  ·  ", then the title with its tags (bold, primary colour).
  std::function<void(const QString& heading, const ReminderItem& reminder)> showSnack;
};

class AppNotifications : public NotificationSetup, public NotificationService, public ReminderScheduler {
 public:
  // Marks tasks reminded (TaskRepository::markReminded). Only reminders that were shown are passed.
  using RemindedSink = std::function<QCoro::Task<>(QList<QString> taskIds)>;
  // Missed reminders, oldest first (TaskRepository::getMissedReminders).
  using MissedReminderSource = std::function<QCoro::Task<QList<ReminderItem>>()>;
  // The reminder armed for `at` as its task stands now: nothing when it is no longer due (completed,
  // deleted, a template, its reminder moved later or already shown), by this or another process.
  using ReminderLookup = std::function<QCoro::Task<std::optional<ReminderItem>>(QString taskId, QDateTime at)>;

  // "foreground" or "system" (settings.deadlineNotifyMode).
  virtual void setDeadlineNotifyMode(const QString& mode) = 0;
  virtual void setRemindedSink(RemindedSink sink) = 0;
  virtual void setMissedReminderSource(MissedReminderSource source) = 0;
  // Read when a reminder's timer runs out; without one the reminder fires as it was armed.
  virtual void setReminderLookup(ReminderLookup) {}
  virtual void setInAppReminderHost(InAppReminderHost host) = 0;
  // Brings the window to the front; called when a toast is clicked.
  virtual void setActivationHandler(std::function<void()> raiseWindow) = 0;
  // Shows every reminder that fell due while the application was closed, once.
  virtual QCoro::Task<> fireCatchUpReminders() = 0;
  // Fires pending reminders that fell due while the system was suspended (timers count time awake).
  virtual void recheckReminders() = 0;
  // Whether init() reached a notification service.
  virtual bool initialised() const = 0;
};

}  // namespace qm
