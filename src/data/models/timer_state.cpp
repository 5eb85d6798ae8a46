/*
 * Converts timer phases and statuses to and from their stored names, derives phase lengths and the
 * next phase from the settings and today's count, formats a TimerState for display, and writes and
 * reads the persisted end instant. Each FromName function tries every enumerator in its list
 * through the matching Name function, so the two directions cannot disagree about a spelling.
 */
#include "data/models/timer_state.h"

#include "data/models/app_settings.h"

#include <QRegularExpression>

namespace qm {

QString timerPhaseName(TimerPhase phase) {
  switch (phase) {
    case TimerPhase::work:
      return QStringLiteral("work");
    case TimerPhase::rest:
      return QStringLiteral("rest");
    case TimerPhase::longRest:
      return QStringLiteral("longRest");
  }
  // Reached only for a value outside the three enumerators, which then reads as work; the same
  // holds for the status and duration fallbacks below.
  return QStringLiteral("work");
}

std::optional<TimerPhase> timerPhaseFromName(const QString& name) {
  for (TimerPhase phase : {TimerPhase::work, TimerPhase::rest, TimerPhase::longRest}) {
    if (timerPhaseName(phase) == name) return phase;
  }
  return std::nullopt;
}

QString timerStatusName(TimerStatus status) {
  switch (status) {
    case TimerStatus::idle:
      return QStringLiteral("idle");
    case TimerStatus::running:
      return QStringLiteral("running");
    case TimerStatus::paused:
      return QStringLiteral("paused");
  }
  return QStringLiteral("idle");
}

std::optional<TimerStatus> timerStatusFromName(const QString& name) {
  for (TimerStatus status : {TimerStatus::idle, TimerStatus::running, TimerStatus::paused}) {
    if (timerStatusName(status) == name) return status;
  }
  return std::nullopt;
}

QString sessionTypeFor(TimerPhase phase) {
  return isBreak(phase) ? QStringLiteral("break") : QStringLiteral("work");
}

int phaseMinutes(TimerPhase phase, const AppSettings& settings) {
  switch (phase) {
    case TimerPhase::work:
      return settings.workDuration;
    case TimerPhase::rest:
      return settings.breakDuration;
    case TimerPhase::longRest:
      return settings.longBreakDuration;
  }
  return settings.workDuration;
}

// Whole minutes from the settings times 60: a 25-minute work phase gives 1500.
int phaseSeconds(TimerPhase phase, const AppSettings& settings) {
  return phaseMinutes(phase, settings) * 60;
}

TimerPhase decideNextPhase(bool wasWork, int completedToday, int longBreakInterval) {
  if (!wasWork) return TimerPhase::work;
  if (longBreakInterval <= 0) return TimerPhase::rest;
  // 0 is a multiple of every interval, but no work finished today (a phase that ran across midnight,
  // or one completed quietly the next morning) earns no long break.
  if (completedToday < 1) return TimerPhase::rest;
  // With an interval of 4, the fourth finished work phase of the day gives a long break and the
  // fifth a short one.
  return completedToday % longBreakInterval == 0 ? TimerPhase::longRest : TimerPhase::rest;
}

QString TimerState::displayTime() const {
  const QChar zero(u'0');
  // Minutes are not wrapped into hours: 3725 seconds show as "62:05", 59 seconds as "00:59".
  return QStringLiteral("%1:%2").arg(remainingSeconds / 60, 2, 10, zero).arg(remainingSeconds % 60, 2, 10, zero);
}

double TimerState::progress() const {
  if (totalSeconds < 1) return 0.0;
  // With 1500 seconds in total and 375 left, (1500 - 375) / 1500 gives 0.75.
  return static_cast<double>(totalSeconds - remainingSeconds) / totalSeconds;
}

QString formatTimerEndAt(const QDateTime& instant) {
  // No offset is written, so the text reads back as the local time of whichever zone the reader is
  // in.
  return instant.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseTimerEndAt(const QString& text) {
  // Groups 1 to 5 are the date, hour and minute; 6 and 7 are the optional seconds and fraction; 8
  // is the optional "Z" or offset.
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,6}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
  const QRegularExpressionMatch m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;

  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // Whole milliseconds of the fraction; digits beyond the third are below what QDateTime holds.
  const int ms = m.captured(7).leftJustified(3, u'0').left(3).toInt();
  // Missing seconds or fraction give empty captures, which count as 0: "2026-03-07 14:05" is
  // 14:05:00.000.
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
  if (!date.isValid() || !time.isValid()) return std::nullopt;

  const QString zone = m.captured(8);
  if (zone.isEmpty()) {
    const QDateTime local(date, time);
    // A zone-less local time skipped by a clock change is invalid and gives nothing.
    if (!local.isValid()) return std::nullopt;
    return local;
  }
  int offsetSecs = 0;
  if (zone != QStringLiteral("Z")) {
    const QString digits = zone.mid(1).remove(u':');
    // "+0530" and "+05:30" both give 5 hours 30 minutes, 19800 seconds; "-08" gives -28800; "Z"
    // keeps 0.
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59) return std::nullopt;
    offsetSecs = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
  }
  const QDateTime fixed(date, time, Qt::OffsetFromUTC, offsetSecs);
  if (!fixed.isValid()) return std::nullopt;
  return fixed.toLocalTime();
}

}  // namespace qm
