/*
 * Holds the task editor's decisions as free functions over a Schedule value and the stored Task,
 * so the sheet only shows their results and writes them back. initialTitle and editPatch are the
 * two ends of an edit: the first puts the tags in front of the title text, and the second splits
 * the typed text into title and tags and builds the TaskPatch. reminderView classifies a reminder
 * into days, hour and minutes that match the hourChoices, leadChoices and dayChoices lists.
 * dateOnlyReminder and timedReminder turn a drop-down choice back into a reminder time.
 */
#include "features/tasks/task_edit_logic.h"

#include "data/models/repeat_rules.h"
#include "data/repositories/tags.h"
#include "features/tasks/tag_title.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_extras.h"
#include "l10n/time_of_day.h"

namespace qm::task_edit {

namespace {

// A date-only value is read by its UTC date; a timed one by the date it falls on locally.
QDate calendarDate(const QDateTime& t, bool dateOnly) {
  return dateOnly ? t.toUTC().date() : t.toLocalTime().date();
}

QString monthDay(const QDateTime& t) {
  return t.toString(QStringLiteral("MM/dd"));
}

}  // namespace

QString initialTitle(const Task& task) {
  const bool subtask = task.parentId && !task.parentId->isEmpty();
  return tagPrefixedPlain(subtask, decodeTags(task.tags), task.title);
}

std::optional<QString> scheduleSummary(const Schedule& s, const AppLocalizations& strings,
                                       const TimeOfDayFormat& clock) {
  if (!s.deadline) return std::nullopt;
  // Only the exact locale name "zh" switches these fixed strings to Chinese; any other locale gets
  // English.
  const bool zh = strings.localeName() == QLatin1String("zh");
  const auto text = [zh](const char* en, const char* cn) { return zh ? QString::fromUtf8(cn) : QString::fromUtf8(en); };
  const QString allDay = text("all day", "全天");
  if (!repeat::isRepeating(s.repeatType)) {
    if (s.dateOnly) return monthDay(s.deadline->toUTC()) + QLatin1Char(' ') + allDay;
    return clock.dateAndTime(*s.deadline, QStringLiteral("MM/dd"));
  }
  const AppLocalizationsExtras extras(strings);
  // An empty day list, whether from a missing config or a missing list, falls back to the plain
  // "Weekly" or "Monthly".
  const QList<int> days = s.repeatConfig && s.repeatConfig->days ? *s.repeatConfig->days : QList<int>{};
  const QString& type = *s.repeatType;
  QString typeText;
  if (type == QLatin1String("daily")) {
    typeText = text("Daily", "每天");
  } else if (type == QLatin1String("weekly")) {
    QStringList names;
    for (int d : days) names << extras.weekdayShortLabel(d);
    typeText = names.isEmpty() ? text("Weekly", "每周")
                               : (zh ? QString::fromUtf8("每周") : QStringLiteral("Weekly on ")) + names.join(u'/');
  } else if (type == QLatin1String("monthly")) {
    QStringList names;
    for (int d : days) names << extras.monthDayLabel(d);
    typeText = names.isEmpty() ? text("Monthly", "每月")
                               : (zh ? QString::fromUtf8("每月") : QStringLiteral("Monthly on the ")) +
                                     names.join(QString::fromUtf8("、"));
  } else if (type == QLatin1String("yearly")) {
    typeText = text("Yearly", "每年");
  } else {
    typeText = type;
  }
  const QString timeText = s.dateOnly ? allDay : clock.format(*s.deadline);
  QString out = typeText + QLatin1Char(' ') + timeText;
  // A repeat count takes precedence over an end date. For example, a daily date-only schedule with
  // 5 repeats reads "Daily all day · 5 times".
  if (s.repeatCount) {
    out += QStringLiteral(" · ") +
           (zh ? QString::fromUtf8("共 %1 次").arg(*s.repeatCount) : QStringLiteral("%1 times").arg(*s.repeatCount));
  } else if (s.repeatEndDate) {
    const QString date = repeat::calendarDateOf(*s.repeatEndDate).toString(QStringLiteral("MM/dd"));
    out += QStringLiteral(" · ") + (zh ? QString::fromUtf8("至 ") : QStringLiteral("until ")) + date;
  }
  return out;
}

std::optional<QDateTime> presetReminder(const Schedule& s, const AppSettings& settings) {
  if (!s.deadline) return std::nullopt;
  if (s.dateOnly) {
    // A negative days-before setting means no preset reminder for that kind of deadline.
    if (settings.dateOnlyReminderDaysBefore < 0) return std::nullopt;
    return dateOnlyReminder(*s.deadline, settings.dateOnlyReminderDaysBefore, settings.dateOnlyReminderHour);
  }
  if (settings.timeReminderDaysBefore < 0) return std::nullopt;
  return timedReminder(*s.deadline, settings.timeReminderDaysBefore, settings.timeReminderMinutesBefore);
}

int daysBetween(const QDateTime& a, const QDateTime& b, bool bDateOnly) {
  return static_cast<int>(a.toLocalTime().date().daysTo(calendarDate(b, bDateOnly)));
}

ReminderView reminderView(const Schedule& s) {
  ReminderView v;
  if (!s.deadline) return v;
  if (s.dateOnly) {
    if (!s.reminder) {
      v.form = ReminderForm::DateOnlyEmpty;
      return v;
    }
    const QDateTime r = s.reminder->toLocalTime();
    // The rows only fit a reminder on or before the deadline's date and exactly on the hour. A
    // 14:30 reminder, or one on the day after the deadline, becomes Custom.
    if (r.date() > calendarDate(*s.deadline, true) || r.time().minute() != 0 || r.time().second() != 0) {
      v.form = ReminderForm::Custom;
      return v;
    }
    v.form = ReminderForm::DateOnlyRows;
    v.days = daysBetween(r, *s.deadline, true);
    v.hour = r.time().hour();
    return v;
  }
  if (!s.reminder) {
    v.form = ReminderForm::TimedEmpty;
    return v;
  }
  const QDateTime deadline = s.deadline->toLocalTime();
  // A reminder after the deadline is always Custom.
  if (*s.reminder <= deadline) {
    const int d = daysBetween(*s.reminder, deadline, false);
    // Example: deadline on the 10th at 18:00, reminder on the 9th at 17:30. Then d = 1, the
    // shifted deadline is the 9th at 18:00, and m = 1800 s = 30 min, which is listed, so the
    // result is TimedRows with 1 day and 30 minutes. A reminder at 17:50 gives 10 minutes, which
    // is not listed, so it is Custom.
    const qint64 m = s.reminder->secsTo(deadline.addDays(-d));
    if (m % 60 == 0 && leadChoices().contains(static_cast<int>(m / 60))) {
      v.form = ReminderForm::TimedRows;
      v.days = d;
      v.minutes = static_cast<int>(m / 60);
      return v;
    }
  }
  v.form = ReminderForm::Custom;
  return v;
}

QList<int> hourChoices(int current) {
  QList<int> hours{9, 12, 18, 21};
  // An off-list hour goes after the fixed four, so 7 gives 9, 12, 18, 21, 7; -1 adds nothing.
  if (current >= 0 && !hours.contains(current)) hours.append(current);
  return hours;
}

const QList<int>& leadChoices() {
  static const QList<int> leads{0, 15, 30, 60, 120};
  return leads;
}

QList<int> dayChoices(int current) {
  QList<int> out{kNoReminder, 0, 1, 7};
  // A day count other than 0, 1 and 7 gets its own entry before Custom: 3 gives -1, 0, 1, 7, 3,
  // -2.
  if (current >= 0 && current != 0 && current != 1 && current != 7) out.append(current);
  out.append(kCustomReminder);
  return out;
}

QDateTime dateOnlyReminder(const QDateTime& deadline, int days, int hour) {
  // The day comes from the deadline's UTC date and the hour is local. For example, 2 days and hour
  // 9 before a date-only deadline on the 12th give 9:00 local on the 10th.
  return QDateTime(calendarDate(deadline, true).addDays(-days), QTime(hour, 0), Qt::LocalTime);
}

QDateTime timedReminder(const QDateTime& deadline, int days, int minutes) {
  // Whole calendar days are taken off first, then the minutes as seconds.
  return deadline.toLocalTime().addDays(-days).addSecs(-qint64(minutes) * 60);
}

std::optional<QString> mergedTags(const std::optional<QString>& existing, const QStringList& typed) {
  QStringList tags = decodeTags(existing);
  // Existing tags keep their order. A typed tag that is already present, or typed twice, is added
  // only once.
  for (const auto& t : typed)
    if (!tags.contains(t)) tags.append(t);
  return tagsColumn(tags);
}

TaskPatch editPatch(const Task& existing, const QString& title, const std::optional<QString>& notes,
                    std::optional<qint64> estimate, const Schedule& s) {
  TaskPatch p;
  const bool subtask = existing.parentId && !existing.parentId->isEmpty();
  // A subtask's patch leaves tags unset, and its title is stored as typed, with no hashtag
  // parsing.
  if (subtask) {
    p.title = title;
  } else {
    const ParsedTitle parsed = parseHashtags(title);
    p.title = parsed.title;
    p.tags = mergedTags(existing.tags, parsed.tags);
  }
  p.notes = notes;
  p.estimatedPomodoros = estimate;
  p.deadline = s.deadline;
  // The date-only flag is written as false whenever there is no deadline.
  p.deadlineIsDateOnly = s.deadline.has_value() && s.dateOnly;
  p.reminderAt = s.reminder;
  p.repeatType = s.repeatType;
  p.repeatConfig = s.repeatConfig ? std::optional<QString>(s.repeatConfig->toJsonString()) : std::nullopt;
  p.repeatEndDate = s.repeatEndDate;
  p.repeatCount = s.repeatCount;
  return p;
}

// The row is taken by value, so the caller's own row keeps its deadline and reminder for the
// edited task itself.
TaskPatch seriesPatch(TaskPatch row) {
  row.deadline = Field<QDateTime>();
  row.deadlineIsDateOnly = Field<bool>();
  row.reminderAt = Field<QDateTime>();
  return row;
}

}  // namespace qm::task_edit
