#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

struct AppSettings;

// Phases in their stored order; the stored name is the enumerator's name.
enum class TimerPhase { work, rest, longRest };
enum class TimerStatus { idle, running, paused };

QString timerPhaseName(TimerPhase phase);
// Nothing when the text names no phase (exact match only).
std::optional<TimerPhase> timerPhaseFromName(const QString& name);
QString timerStatusName(TimerStatus status);
std::optional<TimerStatus> timerStatusFromName(const QString& name);

inline bool isBreak(TimerPhase phase) {
  return phase != TimerPhase::work;
}
// The session type recorded for a phase: "work", or "break" for both breaks.
QString sessionTypeFor(TimerPhase phase);
// Length of a phase in minutes and in seconds, from the settings' durations.
int phaseMinutes(TimerPhase phase, const AppSettings& settings);
int phaseSeconds(TimerPhase phase, const AppSettings& settings);

// After a break comes work. After work comes a long break when `completedToday` (counted with the
// phase just finished) is a multiple of a positive `longBreakInterval`, else a short break.
TimerPhase decideNextPhase(bool wasWork, int completedToday, int longBreakInterval);

// One snapshot of the timer. The engine never changes a state in place; it publishes a new one.
struct TimerState {
  TimerPhase phase = TimerPhase::work;
  TimerStatus status = TimerStatus::idle;
  int totalSeconds = 25 * 60;
  int remainingSeconds = 25 * 60;
  std::optional<QString> activeSessionId;
  std::optional<QString> activeTaskId;
  int completedWorkCount = 0;
  std::optional<QString> pendingAttributionSessionId;
  // Grows by one each time a break completes; only its changes mean anything.
  int breakEndedTick = 0;

  // "MM:SS" of the remaining time; minutes have at least two digits and may have more.
  QString displayTime() const;
  // Share of the phase already spent, 0 for a phase shorter than a second.
  double progress() const;

  bool operator==(const TimerState&) const = default;
};

// The persisted end instant: local wall-clock time without an offset, always with milliseconds
// ("2026-03-07T14:05:09.120").
QString formatTimerEndAt(const QDateTime& instant);
// Reads what formatTimerEndAt writes, and also the forms other writers of the same key used: no or
// up to six fraction digits, a space instead of "T", and an explicit "Z" or offset. Nothing for
// anything else.
std::optional<QDateTime> parseTimerEndAt(const QString& text);

}  // namespace qm
