#pragma once

// Small pure rules of the notification service: when a reminder is armed, how far ahead a timer may
// be armed, the id each toast gets, and the text of a reminder.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace qm {

// Reminders due in less than this are left to the catch-up pass of the next start.
inline constexpr std::chrono::milliseconds kMinReminderLead{1000};
// A QTimer interval is a 32-bit count of milliseconds (about 24.8 days); a farther reminder is armed at
// most this far ahead and armed again when that timer runs out.
inline constexpr std::chrono::milliseconds kMaxReminderArm = std::chrono::hours(24);

// Milliseconds until `at`, or absent when the reminder is not to be scheduled (past, or due in less
// than kMinReminderLead).
std::optional<qint64> reminderDelayMs(const QDateTime& now, const QDateTime& at);

// The interval to arm a timer with for a reminder `remainingMs` away: at most `maxArmMs`, at least 0.
qint64 reminderArmMs(qint64 remainingMs, qint64 maxArmMs = kMaxReminderArm.count());

// Ids for toasts: 1, 2, 3, … within the process, wrapping inside 31 bits and skipping 0, so two
// toasts never share an id and the later never replaces the earlier.
class ToastIdSequence {
 public:
  quint32 next();

 private:
  quint32 last_ = 0;
};

// The body of a reminder toast: for a task that is not a subtask and has tags, each tag as "#" + tag
// joined by single spaces, then one space, then the title; otherwise the title alone.
QString reminderBodyText(const QString& title, const QStringList& tags, bool isSubtask);

}  // namespace qm
