/*
 * Pure functions over ScheduleState. initialState turns what a task already has into the sheet's
 * editable state, and each edit helper changes one part of it. endsBeforeFirstDate and canConfirm
 * judge the current state, and buildResult turns it back into a deadline plus an optional rule.
 * The sheet calls these after each click and then re-reads the state. Repeat deadlines come from
 * repeat::firstDueDate, counted from ruleFrom.
 */
#include "features/tasks/schedule_logic.h"

#include "data/local/encoding.h"
#include "data/models/repeat_rules.h"

#include <algorithm>

namespace qm::schedule {

namespace {

// Only these two types carry a list of chosen days, so only they can be blocked for lack of days.
bool needsDays(const QString& type) {
  return type == QLatin1String("weekly") || type == QLatin1String("monthly");
}

}  // namespace

// A date-only deadline is midnight UTC, so its local date could be the day before west of UTC; it
// is read in UTC instead.
QDate deadlineDate(const QDateTime& deadline, bool dateOnly) {
  return dateOnly ? deadline.toUTC().date() : deadline.toLocalTime().date();
}

ScheduleState initialState(const ScheduleInput& in, const QDate& today) {
  ScheduleState s;
  s.isSubtask = in.isSubtask;
  // A subtask opens one-off even when the input carries a repeat type.
  s.mode = !in.isSubtask && repeat::isRepeating(in.repeatType) ? Mode::repeat : Mode::oneOff;
  s.oneOffDate = in.deadline ? deadlineDate(*in.deadline, in.deadlineIsDateOnly) : today;
  s.ruleFrom = s.oneOffDate;
  if (s.mode == Mode::repeat) s.repeatType = *in.repeatType;
  s.openedConfig = in.repeatConfig;
  s.openedType = in.repeatType.value_or(QString());
  // Stored days are sorted and deduplicated to keep the invariant toggleDay relies on: [5, 1, 5]
  // becomes [1, 5].
  if (in.repeatConfig && in.repeatConfig->days) {
    s.days = *in.repeatConfig->days;
    std::sort(s.days.begin(), s.days.end());
    s.days.erase(std::unique(s.days.begin(), s.days.end()), s.days.end());
  }
  s.allDay = in.deadlineIsDateOnly || !in.deadline;
  if (in.deadline && !in.deadlineIsDateOnly) {
    const QTime t = in.deadline->toLocalTime().time();
    // Seconds are dropped, so 09:30:45 opens, and later returns, as 09:30.
    s.time = QTime(t.hour(), t.minute());
  }
  if (in.repeatCount) {
    s.endMode = EndMode::count;
  } else if (in.repeatEndDate) {
    s.endMode = EndMode::untilDate;
  }
  // Defaults shown when the user switches end mode later: 10 times, or one year after today.
  s.endCount = in.repeatCount.value_or(10);
  s.endDate = in.repeatEndDate ? repeat::calendarDateOf(*in.repeatEndDate) : today.addYears(1);
  s.firstSelectable = firstSelectableDate(today.addDays(-1), s.oneOffDate);
  return s;
}

void chooseRepeatType(ScheduleState& s, const QString& type) {
  s.repeatType = type;
  s.days.clear();
}

void toggleDay(ScheduleState& s, int day) {
  if (s.days.contains(day)) {
    s.days.removeAll(day);
  } else {
    s.days.append(day);
    std::sort(s.days.begin(), s.days.end());
  }
}

void setEndCountText(ScheduleState& s, const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  // "abc" keeps the previous count. "0" or "-3" parse and are stored; canConfirm then refuses a
  // count below 1.
  if (ok) s.endCount = n;
}

bool endsBeforeFirstDate(const ScheduleState& s) {
  if (s.isSubtask || s.mode == Mode::oneOff || s.endMode != EndMode::untilDate) return false;
  // With no days there is no first date; canConfirm blocks this case itself, so the end-date error
  // stays hidden.
  if (needsDays(s.repeatType) && s.days.isEmpty()) return false;  // no first date yet
  return s.endDate < firstDateForRepeat(s);
}

bool canConfirm(const ScheduleState& s) {
  if (s.isSubtask || s.mode == Mode::oneOff) return true;
  if (needsDays(s.repeatType) && s.days.isEmpty()) return false;
  if (s.endMode == EndMode::count && s.endCount < 1) return false;
  if (endsBeforeFirstDate(s)) return false;
  return true;
}

QDateTime combineDateAndTime(const QDate& date, bool allDay, const QTime& time) {
  if (allDay) return QDateTime(date, QTime(0, 0), Qt::UTC);
  return QDateTime(date, time, Qt::LocalTime);
}

QDate firstDateForRepeat(const ScheduleState& s) {
  std::optional<RepeatConfig> cfg;
  // Types without days pass no config at all, not even the opened one.
  if (needsDays(s.repeatType) && !s.days.isEmpty()) cfg = RepeatConfig{s.days, std::nullopt, std::nullopt};
  return repeat::firstDueDate(s.repeatType, cfg, s.ruleFrom);
}

ScheduleResult buildResult(const ScheduleState& s) {
  ScheduleResult r;
  r.deadlineIsDateOnly = s.allDay;
  if (s.isSubtask || s.mode == Mode::oneOff) {
    r.deadline = combineDateAndTime(s.oneOffDate, s.allDay, s.time);
    return r;
  }
  r.repeatType = s.repeatType;
  if (needsDays(s.repeatType)) {
    if (!s.days.isEmpty()) r.repeatConfig = RepeatConfig{s.days, std::nullopt, std::nullopt};
  } else if (s.repeatType == s.openedType) {
    r.repeatConfig = s.openedConfig;
  }
  if (s.endMode == EndMode::count && s.endCount >= 1) r.repeatCount = s.endCount;
  if (s.endMode == EndMode::untilDate) r.repeatEndDate = encoding::dateToInstant(s.endDate);
  // A repeating rule's deadline is its first due date, not the one-off date picked in the
  // calendar.
  r.deadline = combineDateAndTime(firstDateForRepeat(s), s.allDay, s.time);
  return r;
}

QDate firstSelectableDate(const QDate& rangeStart, const QDate& starting) {
  return starting.isValid() ? std::min(rangeStart, starting) : rangeStart;
}

// Today in year Y gives 1 January of Y + 5.
QDate lastSelectableDate(const QDate& today) {
  return QDate(today.year() + 5, 1, 1);
}

}  // namespace qm::schedule
