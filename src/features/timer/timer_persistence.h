#pragma once

// The timer's keys in the settings table and how their stored texts read. Shared by the engine and
// by the background functions that work on the stored keys alone.

#include "data/models/timer_state.h"

#include <QDateTime>
#include <QLatin1String>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class SettingsRepository;

namespace timer_keys {
inline constexpr QLatin1String phase{"timer_phase"};
inline constexpr QLatin1String status{"timer_status"};
inline constexpr QLatin1String totalSeconds{"timer_totalSeconds"};
inline constexpr QLatin1String completedWorkCount{"timer_completedWorkCount"};
inline constexpr QLatin1String activeSessionId{"timer_activeSessionId"};
inline constexpr QLatin1String activeTaskId{"timer_activeTaskId"};
inline constexpr QLatin1String pendingAttributionSessionId{"timer_pendingAttributionSessionId"};
// Written only while running: the end as local wall-clock text without an offset.
inline constexpr QLatin1String endAt{"timer_endAt"};
// Written with it: the same end instant as milliseconds since the epoch, which a change of time zone
// or the repeated hour of a daylight-saving change cannot misread.
inline constexpr QLatin1String endAtUtcMs{"timer_endAtUtcMs"};
// Written only while not running.
inline constexpr QLatin1String remainingSeconds{"timer_remainingSeconds"};
}  // namespace timer_keys

// The stored texts of every timer key, each absent when the key has no row.
struct PersistedTimer {
  std::optional<QString> phase;
  std::optional<QString> status;
  std::optional<QString> totalSeconds;
  std::optional<QString> completedWorkCount;
  std::optional<QString> activeSessionId;
  std::optional<QString> activeTaskId;
  std::optional<QString> pendingAttributionSessionId;
  std::optional<QString> endAt;
  std::optional<QString> endAtUtcMs;
  std::optional<QString> remainingSeconds;

  // The end instant of a running phase: the UTC key when it is there and agrees with the wall-clock
  // key (that text is the same instant in some zone, to the millisecond), else the wall-clock key as
  // local time (a store written by an older release, or one whose UTC key an older release left
  // stale). Nothing when neither reads.
  std::optional<QDateTime> endInstant() const;

  // The phase, work when the stored name matches none.
  TimerPhase phaseOrWork() const;
  // The status text, "idle" when absent (unknown texts are kept; callers treat them as idle).
  QString statusText() const;
  // A stored decimal integer; nothing when absent or not a number.
  static std::optional<int> integer(const std::optional<QString>& text);
  // A stored id; nothing when absent or "".
  static std::optional<QString> id(const std::optional<QString>& text);
};

// Reads every timer key, one after another.
QCoro::Task<PersistedTimer> readPersistedTimer(SettingsRepository& settings);

// The texts of the two end keys for an end instant, in the order they are written.
QString endAtUtcMsText(const QDateTime& end);

// Whole seconds from `now` to `end`, truncated toward zero (negative once the end has passed).
qint64 wholeSecondsUntil(const QDateTime& now, const QDateTime& end);

}  // namespace qm
