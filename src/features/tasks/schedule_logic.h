#pragma once

// The state and rules of the schedule sheet without its widgets: where it starts, when it can be
// confirmed, and the deadline and rule it returns.

#include "data/models/repeat_config.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace qm::schedule {

enum class Mode { oneOff, repeat };
enum class EndMode { never, count, untilDate };

// What the sheet opens on.
struct ScheduleInput {
  std::optional<QDateTime> deadline;
  bool deadlineIsDateOnly = false;
  std::optional<QString> repeatType;
  std::optional<RepeatConfig> repeatConfig;
  std::optional<QDateTime> repeatEndDate;  // a calendar date (00:00 UTC)
  std::optional<qint64> repeatCount;
  bool isSubtask = false;
};

// What a confirmed sheet returns. A one-off result carries only the deadline and its flag.
struct ScheduleResult {
  QDateTime deadline;
  bool deadlineIsDateOnly = false;
  std::optional<QString> repeatType;
  std::optional<RepeatConfig> repeatConfig;
  std::optional<QDateTime> repeatEndDate;  // 00:00 UTC of the end date
  std::optional<qint64> repeatCount;
};

struct ScheduleState {
  Mode mode = Mode::oneOff;
  bool isSubtask = false;
  QDate oneOffDate;
  QString repeatType = QStringLiteral("daily");
  QList<int> days;  // sorted, no repeats
  bool allDay = true;
  QTime time{9, 0};
  EndMode endMode = EndMode::never;
  qint64 endCount = 10;
  QDate endDate;
  // The day a rule's first deadline is counted from: the date of the deadline the sheet opened on
  // (an occurrence dated ahead of today keeps its date), or today.
  QDate ruleFrom;
  // The first day the calendar offers: yesterday, or the opening date when that lies earlier.
  QDate firstSelectable;
  // The rule's detail as it was opened, with its type: a kind this sheet does not edit (the lunar
  // month and day of a yearly lunar rule) keeps it as long as the type stays.
  std::optional<RepeatConfig> openedConfig;
  QString openedType;
};

// The calendar date a deadline stands for: the UTC date of a date-only one, the local date otherwise.
QDate deadlineDate(const QDateTime& deadline, bool dateOnly);

ScheduleState initialState(const ScheduleInput& in, const QDate& today);

// Tapping a repeat chip (also the selected one) sets the type and empties the days.
void chooseRepeatType(ScheduleState& s, const QString& type);
void toggleDay(ScheduleState& s, int day);
// The number field of "After N times": a text that reads as a whole number becomes the count; any
// other text (an emptied field) leaves it.
void setEndCountText(ScheduleState& s, const QString& text);

// A rule ending on a date before its first date would still get its first occurrence, after the end.
bool endsBeforeFirstDate(const ScheduleState& s);
bool canConfirm(const ScheduleState& s);
// UTC midnight of the date when all day, else that local date and time.
QDateTime combineDateAndTime(const QDate& date, bool allDay, const QTime& time);
// The first due date of the rule, counted from ruleFrom in calendar days.
QDate firstDateForRepeat(const ScheduleState& s);
ScheduleResult buildResult(const ScheduleState& s);

// Pickers open on `starting`, which may lie before the usual first date of their range (a task due
// last week, a past reminder): the range then starts there.
QDate firstSelectableDate(const QDate& rangeStart, const QDate& starting);
// 1 January of the year five years ahead: the last date every picker offers.
QDate lastSelectableDate(const QDate& today);

}  // namespace qm::schedule
