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

// The first due date of a rule counted from the calendar date `from` (that day included), stepping
// whole calendar days and months, never spans of 24 hours.
QDate firstDueDate(const QString& type, const std::optional<RepeatConfig>& cfg, const QDate& from);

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

// The reminder of a row whose deadline moves to `newDeadline` (an occurrence or a subtask copy).
// For a date-only deadline the reminder keeps its local wall-clock time and its distance in days
// from the deadline's date, so a 09:00 reminder stays at 09:00 across a daylight-saving change; for
// a timed deadline it keeps its lead time (shiftedReminder). Nothing unless `from` has both.
std::optional<QDateTime> nextReminder(const Task& from, const QDateTime& newDeadline);

// The calendar date an instant of a date column stands for: its UTC date when it is 00:00 UTC (the
// store's encoding of a date), otherwise its local date (a value some other writer stored as a local
// midnight or a time of day).
QDate calendarDateOf(const QDateTime& instant);

// The last date any series may reach: dates past year 9999 have no text form in the store's formats.
QDate lastSupportedDate();
// Whether an instant lies within 0001-01-01 and 9999-12-31 both in UTC and in local time.
bool isSupportedInstant(const QDateTime& instant);

// Name-based ids (UUID v5, URL namespace, lower-case, no braces), so every device derives the same id
// for the same occurrence and sync merges them into one row.
QString instanceId(const QString& templateId, const QDateTime& instanceDate);
QString subtaskCopyId(const QString& newParentId, const QString& sourceId);

}  // namespace qm::repeat
