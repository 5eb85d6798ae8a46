/*
 * Toggles or cancels the timer by reading and writing only its stored settings keys, with no live
 * engine. Toggling reads the persisted timer once and branches on its stored status. A running
 * phase with time left becomes paused, a running phase whose end has passed is completed in place,
 * and a paused phase gets a fresh end instant. Any other status starts a new session. Each key is
 * written by its own awaited setString, one after another.
 */
#include "features/timer/timer_background.h"

#include "base/clock.h"
#include "data/models/app_settings.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "features/timer/timer_persistence.h"
#include "data/models/timer_state.h"

namespace qm {

QCoro::Task<> toggleTimerInBackground(PomodoroRepository& pomodoros, SettingsRepository& settings, const Clock& clock) {
  // Loaded first because every branch needs the phase lengths, and completion needs the long-break
  // interval.
  const AppSettings prefs = co_await settings.load();
  const PersistedTimer stored = co_await readPersistedTimer(settings);
  const TimerPhase phase = stored.phaseOrWork();
  const QString status = stored.statusText();
  const std::optional<QString> taskId = PersistedTimer::id(stored.activeTaskId);
  const std::optional<QString> sessionId = PersistedTimer::id(stored.activeSessionId);
  // When integer() yields nothing, the count is taken as 0.
  const int count = PersistedTimer::integer(stored.completedWorkCount).value_or(0);

  if (status == timerStatusName(TimerStatus::running)) {
    const std::optional<QDateTime> end = stored.endInstant();
    // A missing or unreadable end counts as 0 seconds left, so the phase is treated as ended
    // rather than paused.
    const qint64 remaining = end ? wholeSecondsUntil(clock.now(), *end) : 0;
    if (remaining > 0) {
      // The endAt keys are left as they are. Only status and remainingSeconds change, and the
      // session stays open; for example, an end 90 seconds ahead stores "90".
      co_await settings.setString(timer_keys::status, timerStatusName(TimerStatus::paused));
      co_await settings.setString(timer_keys::remainingSeconds, QString::number(remaining));
      co_return;
    }
    // The phase ran out: complete it as the engine would, quietly.
    const bool wasWork = phase == TimerPhase::work;
    if (sessionId) {
      // It ended at its end instant (there is one: remaining <= 0 means it was read), not now.
      const QDateTime endedAt = end.value_or(clock.now());
      auto close = pomodoros.completeSession(*sessionId, endedAt);
      co_await std::move(close);
    }
    // (Values are worked out before each co_await: a conditional expression around one
    // miscompiles with GCC 12.)
    int completedToday = count;
    // This runs after completeSession has been awaited, so the count is read once the session is
    // closed. After a break, the stored count is used unchanged.
    if (wasWork) completedToday = static_cast<int>(co_await pomodoros.countCompletedWorkToday());
    const TimerPhase next = decideNextPhase(wasWork, completedToday, prefs.longBreakInterval);
    // The count only grows after work; for example, a stored 3 becomes "4", while after a break it
    // stays "3".
    const QString newCount = QString::number(wasWork ? count + 1 : count);
    QString pending;
    // Outside a finished work session, the empty string clears any earlier pending attribution.
    if (wasWork && sessionId) pending = *sessionId;
    co_await settings.setString(timer_keys::phase, timerPhaseName(next));
    co_await settings.setString(timer_keys::status, timerStatusName(TimerStatus::idle));
    co_await settings.setString(timer_keys::totalSeconds, QString::number(phaseSeconds(next, prefs)));
    co_await settings.setString(timer_keys::completedWorkCount, newCount);
    // remainingSeconds is not written here. An engine restoring an idle phase takes both lengths
    // from the current settings.
    co_await settings.setString(timer_keys::activeSessionId, QString());
    co_await settings.setString(timer_keys::pendingAttributionSessionId, pending);
    co_return;
  }

  if (status == timerStatusName(TimerStatus::paused)) {
    // If no remaining time was stored, the full length of the stored phase is used. For example,
    // 300 stored seconds give an end five minutes from now.
    const int remaining = PersistedTimer::integer(stored.remainingSeconds).value_or(phaseSeconds(phase, prefs));
    const QDateTime endAt = clock.now().addSecs(remaining);
    co_await settings.setString(timer_keys::status, timerStatusName(TimerStatus::running));
    co_await settings.setString(timer_keys::endAt, formatTimerEndAt(endAt));
    co_await settings.setString(timer_keys::endAtUtcMs, endAtUtcMsText(endAt));
    co_return;
  }

  // Reached for idle or any unrecognised status. The session is recorded with the stored task and
  // the phase's session type before any key changes.
  const int minutes = phaseMinutes(phase, prefs);
  const QString newSession = co_await pomodoros.startSession(minutes, taskId, sessionTypeFor(phase));
  // The phase is written too: on a store where nothing was persisted yet, the engine restores only
  // when it finds a phase, and would otherwise never see (or close) the session started here.
  co_await settings.setString(timer_keys::phase, timerPhaseName(phase));
  co_await settings.setString(timer_keys::status, timerStatusName(TimerStatus::running));
  // For example, 25 minutes gives "1500". While running, the remaining time is carried by the end
  // keys, not by remainingSeconds.
  co_await settings.setString(timer_keys::totalSeconds, QString::number(minutes * 60));
  const QDateTime endAt = clock.now().addSecs(minutes * 60);
  co_await settings.setString(timer_keys::endAt, formatTimerEndAt(endAt));
  co_await settings.setString(timer_keys::endAtUtcMs, endAtUtcMsText(endAt));
  co_await settings.setString(timer_keys::activeSessionId, newSession);
}

QCoro::Task<> cancelTimerInBackground(PomodoroRepository& pomodoros, SettingsRepository& settings) {
  const AppSettings prefs = co_await settings.load();
  // Only the session key is read here, not the whole persisted timer. When it yields no id,
  // nothing is abandoned.
  const std::optional<QString> sessionId = PersistedTimer::id(co_await settings.getString(timer_keys::activeSessionId));
  if (sessionId) co_await pomodoros.abandonSession(*sessionId);
  const QString workSeconds = QString::number(phaseSeconds(TimerPhase::work, prefs));
  co_await settings.setString(timer_keys::phase, timerPhaseName(TimerPhase::work));
  co_await settings.setString(timer_keys::status, timerStatusName(TimerStatus::idle));
  co_await settings.setString(timer_keys::totalSeconds, workSeconds);
  // Both lengths are set to the work length, and pendingAttributionSessionId is left untouched.
  co_await settings.setString(timer_keys::remainingSeconds, workSeconds);
  co_await settings.setString(timer_keys::activeSessionId, QString());
}

}  // namespace qm
