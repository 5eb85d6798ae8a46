/*
 * Turns a task's deadline, reminder, repeat type, subtask progress and tomato counts into the
 * texts and the deadline tone of its row, and picks the language of texts without a localization
 * key. Functions that depend on the time take it as a parameter instead of reading a clock, so the
 * same task and instant give the same result.
 */
#include "features/tasks/task_texts.h"

#include "features/tasks/task_groups.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

namespace qm {

bool isChinese(const AppLocalizations& strings) {
  // Only the exact locale name "zh" counts as Chinese; any other name gets the English texts.
  return strings.localeName() == QLatin1String("zh");
}

QString deadlineText(const Task& task, const TimeOfDayFormat& clock) {
  if (!task.deadline) return {};
  // A date-only deadline shows the calendar date of its UTC value, the same date deadlineTone
  // counts its end from.
  if (task.deadlineIsDateOnly) return task.deadline->toUTC().date().toString(QLatin1String(kDateOnlyFmt));
  return clock.dateAndTime(*task.deadline, QLatin1String(kDateOnlyFmt));
}

DeadlineTone deadlineTone(const Task& task, const QDateTime& now) {
  if (!task.deadline || task.isCompleted) return DeadlineTone::Hint;
  // The end of a date-only deadline is the start of the next local calendar day.
  const QDateTime end =
      task.deadlineIsDateOnly ? task.deadline->toUTC().date().addDays(1).startOfDay() : *task.deadline;
  // Example: 86,399 seconds left divides to 23, so Warning; 86,400 divides to 24, so Hint. Zero or
  // fewer seconds means the end has passed.
  const qint64 secs = now.secsTo(end);
  if (secs <= 0) return DeadlineTone::Error;
  if (secs / 3600 <= 23) return DeadlineTone::Warning;
  return DeadlineTone::Hint;
}

std::optional<QString> reminderText(const Task& task, const QDateTime& now, const AppLocalizations& strings,
                                    const TimeOfDayFormat& clock) {
  if (!task.reminderAt) return std::nullopt;
  const QDateTime at = task.reminderAt->toLocalTime();
  const QString time = clock.format(at);
  if (task.deadline) {
    // Any count other than 0, 1 or 7, negative ones included, falls through to the plain forms
    // below. Example: a reminder on 12/30 with a deadline on 12/31 gives 1.
    const qint64 days = at.date().daysTo(deadlineDate(task));
    if (days == 0) return strings.reminderDaysSameDay() + QLatin1Char(' ') + time;
    if (days == 1) return strings.reminderDaysOneDay() + QLatin1Char(' ') + time;
    if (days == 7) return strings.reminderDaysOneWeek() + QLatin1Char(' ') + time;
  }
  if (at.date() == now.toLocalTime().date()) return time;
  return clock.dateAndTime(at, QLatin1String(kDateOnlyFmt));
}

QString repeatLabel(const std::optional<QString>& repeatType) {
  if (!repeatType) return {};
  const QString& t = *repeatType;
  if (t == QLatin1String("daily")) return QStringLiteral("每天");
  if (t == QLatin1String("weekly")) return QStringLiteral("每周");
  if (t == QLatin1String("monthly")) return QStringLiteral("每月");
  if (t == QLatin1String("yearly")) return QStringLiteral("每年");
  if (t == QLatin1String("yearly_lunar")) return QStringLiteral("每年（农历）");
  return {};
}

bool repeats(const Task& task) {
  // A repeat type that repeatLabel does not know still counts as repeating, with an empty label.
  return task.repeatType && !task.repeatType->isEmpty() && *task.repeatType != QLatin1String("none");
}

QString subtaskProgressText(int done, int total, const AppLocalizations& strings) {
  const QString count = QString::number(done) + QLatin1Char('/') + QString::number(total);
  return count + (isChinese(strings) ? QStringLiteral(" 小土豆") : QStringLiteral(" sub-todos"));
}

QString openSubtasksText(int n, const AppLocalizations& strings) {
  if (isChinese(strings))
    return QStringLiteral("这个土豆下还有 ") + QString::number(n) +
           QStringLiteral(" 个子土豆未完成，是否一起标记完成？");
  if (n == 1) return QStringLiteral("This todo has 1 unfinished sub-todo. Mark it complete too?");
  return QStringLiteral("This todo has ") + QString::number(n) +
         QStringLiteral(" unfinished sub-todos. Mark them complete too?");
}

QString tomatoCountText(const Task& task) {
  // Example: 1 completed of 4 estimated gives "1/4"; an estimate of 0 with 3 completed gives "3".
  if (task.estimatedPomodoros && *task.estimatedPomodoros > 0)
    return QString::number(task.completedPomodoros) + QLatin1Char('/') + QString::number(*task.estimatedPomodoros);
  if (task.completedPomodoros > 0) return QString::number(task.completedPomodoros);
  return {};
}

}  // namespace qm
