#pragma once

// The task editor's rules without its widgets: the title it starts with, the schedule summary, the
// default reminder after a schedule pick, which reminder control fits a reminder, and the row a save
// writes.

#include "data/local/records.h"
#include "data/models/app_settings.h"
#include "data/models/repeat_config.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class AppLocalizations;
struct TimeOfDayFormat;

namespace task_edit {

// Reminder choice values of the drop-downs: no reminder, a custom date and time, or n days before.
constexpr int kNoReminder = -1;
constexpr int kCustomReminder = -2;

// The editor's working copy of the schedule and reminder.
struct Schedule {
  std::optional<QDateTime> deadline;
  bool dateOnly = false;
  std::optional<QDateTime> reminder;
  std::optional<QString> repeatType;
  std::optional<RepeatConfig> repeatConfig;
  std::optional<QDateTime> repeatEndDate;
  std::optional<qint64> repeatCount;
};

// "#work #home Report" for a top-level task with tags; the title alone otherwise.
QString initialTitle(const Task& task);

// The schedule row's text, its time of day in `clock`; nothing without a deadline.
std::optional<QString> scheduleSummary(const Schedule& s, const AppLocalizations& strings,
                                       const TimeOfDayFormat& clock);

// The reminder a schedule pick sets from the settings (nothing without a deadline, or when the
// setting says none).
std::optional<QDateTime> presetReminder(const Schedule& s, const AppSettings& settings);

// Whole calendar days from a's local date to the date b stands for (its UTC date when date-only).
int daysBetween(const QDateTime& a, const QDateTime& b, bool bDateOnly);

enum class ReminderForm { NoDeadline, DateOnlyEmpty, DateOnlyRows, TimedEmpty, TimedRows, Custom };
struct ReminderView {
  ReminderForm form = ReminderForm::NoDeadline;
  int days = kNoReminder;  // the days drop-down
  int hour = -1;           // date-only: the hour drop-down
  int minutes = -1;        // timed: the lead drop-down
};
ReminderView reminderView(const Schedule& s);

// The hours of the date-only hour drop-down (plus the reminder's own when it is none of them).
QList<int> hourChoices(int current);
// The leads of the timed drop-down, in minutes.
const QList<int>& leadChoices();
// The days drop-down: values in order (no reminder, same day, 1 day, 1 week, [n days], custom).
QList<int> dayChoices(int current);

// A date-only deadline's reminder n days before at h:00 local time; a timed deadline's reminder n
// calendar days and m minutes before (the wall-clock time is kept across a daylight-saving change).
QDateTime dateOnlyReminder(const QDateTime& deadline, int days, int hour);
QDateTime timedReminder(const QDateTime& deadline, int days, int minutes);

// The tags a save writes for a top-level task: the existing ones, then each new one not among them
// (the editor adds tags, never removes one). NULL when there are none.
std::optional<QString> mergedTags(const std::optional<QString>& existing, const QStringList& typed);

// The row an edit writes: title, notes, estimate, schedule and reminder, and for a top-level task its
// tags (title split into title and tags). A subtask keeps its title as typed and its tags.
TaskPatch editPatch(const Task& existing, const QString& title, const std::optional<QString>& notes,
                    std::optional<qint64> estimate, const Schedule& s);
// The same without deadline, date-only flag and reminder: what the open occurrences of a series take
// (each derives its own deadline and reminder from the template).
TaskPatch seriesPatch(TaskPatch row);

}  // namespace task_edit
}  // namespace qm
