#pragma once

// The process's notification service.
//
// - Toasts: each gets its own id from a per-process sequence, so none replaces another. Nothing is
//   shown before init() reached a notification service; phase-end toasts raise the platform's errors
//   to the caller.
// - Reminders: one timer per task. A reminder due in less than a second is left to the catch-up pass
//   of the next start; one further ahead than a QTimer can count is armed a day at a time. A reminder
//   fires only once its instant has passed on the injected clock.
// - "foreground" reminders are snack bars while the main window is on screen, and toasts otherwise
//   (hidden to the tray or minimised, nobody would see a snack bar). Snack bars follow one another
//   rather than replacing each other.
// - A task is marked reminded only when its reminder was actually shown.
// - With a reminder lookup, a reminder whose timer runs out is read again from the store first: it
//   shows the task's current title and tags, and nothing when another process completed, deleted or
//   moved it meanwhile. A lookup that fails leaves the reminder as it was armed.

#include "core/services/notifications.h"
#include "core/services/reminder_timing.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <chrono>
#include <memory>

class QTimer;

namespace qm {

class Clock;

struct NotificationCenterOptions {
  qint64 maxArmMs = kMaxReminderArm.count();
  std::chrono::milliseconds snackDuration{5000};
};

class NotificationCenter final : public QObject, public AppNotifications {
  Q_OBJECT
 public:
  // `iconPath`: absolute path of icon.png beside the executable (appIconFile(applicationAssetDir())).
  NotificationCenter(std::unique_ptr<ToastSink> sink, QString iconPath, const Clock& clock,
                     NotificationCenterOptions options = {}, QObject* parent = nullptr);
  ~NotificationCenter() override;

  // NotificationSetup
  void setLocale(const QString& locale) override;
  QCoro::Task<> init() override;
  // NotificationService
  QCoro::Task<> notify(QString title, QString body) override;
  // ReminderScheduler
  void scheduleReminder(const QString& taskId, const QString& title, const QStringList& tags, bool isSubtask,
                        const QDateTime& at) override;
  void cancelReminder(const QString& taskId) override;
  // AppNotifications
  void setDeadlineNotifyMode(const QString& mode) override { deadlineMode_ = mode; }
  void setRemindedSink(RemindedSink sink) override { remindedSink_ = std::move(sink); }
  void setMissedReminderSource(MissedReminderSource source) override { missedSource_ = std::move(source); }
  void setReminderLookup(ReminderLookup lookup) override { lookup_ = std::move(lookup); }
  void setInAppReminderHost(InAppReminderHost host) override { inApp_ = std::move(host); }
  void setActivationHandler(std::function<void()> raiseWindow) override;
  QCoro::Task<> fireCatchUpReminders() override;
  bool initialised() const override { return initialised_; }

  // Measures every pending reminder against the clock again: fires the ones now due and re-arms the
  // rest. Timers count time awake, so after a suspend they run late; call this when the system resumes
  // or the application becomes active.
  void recheckReminders() override;

  const QString& locale() const { return locale_; }
  const QString& deadlineNotifyMode() const { return deadlineMode_; }
  // Task ids with a pending reminder timer (tests, diagnostics).
  QStringList pendingReminders() const;

 Q_SIGNALS:
  // A reminder's timer was started for `intervalMs` (at most a day, however far the reminder is).
  void reminderArmed(const QString& taskId, qint64 intervalMs);
  // init() has finished, whatever it found.
  void initFinished();

 private:
  struct Pending {
    ReminderItem item;
    QDateTime at;
    QTimer* timer = nullptr;
  };

  QString appName() const;
  QString reminderHeading() const;
  void arm(Pending& pending, qint64 remainingMs);
  void onReminderTimer(const QString& taskId);
  QCoro::Task<> showToast(QString title, QString body);
  // Waits while init() runs: start-up shows the window before the notification server has answered.
  QCoro::Task<> untilInitialised();
  QCoro::Task<bool> fireReminder(ReminderItem item);
  QCoro::Task<bool> showSnackInTurn(QString heading, ReminderItem item);
  QCoro::Task<> fireAndMark(ReminderItem item, QDateTime at);

  std::unique_ptr<ToastSink> sink_;
  QString iconPath_;
  const Clock& clock_;
  NotificationCenterOptions options_;
  QString locale_ = QStringLiteral("zh");
  QString deadlineMode_ = QStringLiteral("system");
  bool initialised_ = false;
  bool initRunning_ = false;
  ToastIdSequence ids_;
  RemindedSink remindedSink_;
  MissedReminderSource missedSource_;
  ReminderLookup lookup_;
  InAppReminderHost inApp_;
  std::function<void()> raiseWindow_;
  QHash<QString, Pending> pending_;
  // Snack bars take turns: the next may show from this many ms of `snackClock_` on.
  QElapsedTimer snackClock_;
  qint64 nextSnackAtMs_ = 0;
};

}  // namespace qm
