#pragma once

// The texts and colour choices of a task row, computed each time a row is drawn. Day counts are
// calendar days (QDate::daysTo), so a night of 23 or 25 hours never changes them.

#include "data/local/records.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

class AppLocalizations;

struct TimeOfDayFormat;

// The date pattern, the same in both languages; times of day are written in the user's clock.
inline constexpr const char* kDateOnlyFmt = "MM/dd";

enum class DeadlineTone { Hint, Warning, Error };

// "MM/dd" of a date-only deadline's calendar date, "MM/dd" and the time of day in `clock` of a timed one
// in local time ("12/31 09:05", "12/31 9:05 AM"); empty without a deadline.
QString deadlineText(const Task& task, const TimeOfDayFormat& clock);

// Error once the deadline has passed (a date-only deadline at the end of its local day), Warning in
// the last 24 hours before it, Hint otherwise and for completed tasks.
DeadlineTone deadlineTone(const Task& task, const QDateTime& now);

// The reminder as shown in a row, or nothing without a reminder: "Same day 09:00", "1 day before
// 09:00", "1 week before 09:00" relative to the deadline's calendar date; otherwise "09:00" when the
// reminder is today, else "MM/dd" and the time; every time of day in `clock`.
std::optional<QString> reminderText(const Task& task, const QDateTime& now, const AppLocalizations& strings,
                                    const TimeOfDayFormat& clock);

// "每天", "每周", "每月", "每年", "每年（农历）" for the repeat types, the same in both languages; empty
// for any other value.
QString repeatLabel(const std::optional<QString>& repeatType);
// Whether the task repeats (a repeat type other than "none").
bool repeats(const Task& task);

// "2/5 sub-todos" / "2/5 小土豆".
QString subtaskProgressText(int done, int total, const AppLocalizations& strings);

// The completion dialog's question for n open subtasks.
QString openSubtasksText(int n, const AppLocalizations& strings);

// The tomato count of a row: "3" without an estimate, "1/4" with one; empty when there is neither an
// estimate nor a completed tomato. An estimate of 0 counts as none.
QString tomatoCountText(const Task& task);

// Texts of the screen that have no key in the string tables, by language.
bool isChinese(const AppLocalizations& strings);
inline QString pick(const AppLocalizations& strings, const char* en, const char* zh) {
  return isChinese(strings) ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}

}  // namespace qm
