/*
 * Pure helpers for reminder scheduling: an optional delay, a clamp for timer intervals, a counter
 * for toast ids and the body text of a toast.
 */
#include "core/services/reminder_timing.h"

#include <algorithm>

namespace qm {

std::optional<qint64> reminderDelayMs(const QDateTime& now, const QDateTime& at) {
  if (!now.isValid() || !at.isValid()) return std::nullopt;
  const qint64 delay = now.msecsTo(at);
  // A reminder in the past gives a negative delay, which also falls below the lead.
  if (delay < kMinReminderLead.count()) return std::nullopt;
  return delay;
}

qint64 reminderArmMs(qint64 remainingMs, qint64 maxArmMs) {
  return std::clamp<qint64>(remainingMs, 0, maxArmMs);
}

quint32 ToastIdSequence::next() {
  // The mask keeps 31 bits, so the step after 0x7fffffff yields 0, which becomes 1.
  last_ = (last_ + 1) & 0x7fffffffu;
  if (last_ == 0) last_ = 1;
  return last_;
}

QString reminderBodyText(const QString& title, const QStringList& tags, bool isSubtask) {
  if (isSubtask || tags.isEmpty()) return title;
  QStringList parts;
  parts.reserve(tags.size());
  for (const QString& tag : tags) parts << QLatin1Char('#') + tag;
  return parts.join(QLatin1Char(' ')) + QLatin1Char(' ') + title;
}

}  // namespace qm
