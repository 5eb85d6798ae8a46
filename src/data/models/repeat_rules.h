#pragma once

// The pure date arithmetic of repeat rules and the deterministic ids of their occurrences. Calendar
// dates use the store's encoding: 00:00 UTC of the date (see data/local/encoding.h).

#include "data/local/records.h"
#include "data/models/repeat_config.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm::repeat {

// True for a set type other than "none" (an empty text does not repeat either).
bool isRepeating(const std::optional<QString>& type);

// The first due date of a new rule created without a deadline, as a calendar date, counted from the
// local date of `now`.
QDateTime initialDeadline(const QString& type, const std::optional<RepeatConfig>& cfg, const QDateTime& now);

// The occurrence after `base` (an instance date, or a deadline when there is none), worked out on
// base's UTC fields. "daily" and "weekly" step by whole 24-hour days and keep base's time of day; the
// other types give 00:00 UTC of a date. Nothing for a type that does not repeat or an invalid base.
std::optional<QDateTime> nextOccurrence(const QString& type, const std::optional<RepeatConfig>& cfg,
                                        const QDateTime& base);

// The deadline of the instance that follows `instance` on `nextDate`: the date itself for a date-only
// or missing deadline; for a timed one, the same local time of day, as many days after nextDate as
// the instance's deadline lies after its own date.
QDateTime nextDeadline(const Task& instance, const QDateTime& nextDate);

// Keeps a reminder's lead time before a moved deadline: newDeadline - (deadline - reminder).
// Nothing unless both deadline and reminder are set.
std::optional<QDateTime> shiftedReminder(const std::optional<QDateTime>& deadline,
                                         const std::optional<QDateTime>& reminder, const QDateTime& newDeadline);

// Name-based ids (UUID v5, URL namespace, lower-case, no braces), so every device derives the same id
// for the same occurrence and sync merges them into one row.
QString instanceId(const QString& templateId, const QDateTime& instanceDate);
QString subtaskCopyId(const QString& newParentId, const QString& sourceId);

}  // namespace qm::repeat
