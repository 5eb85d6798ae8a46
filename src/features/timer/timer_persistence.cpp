#include "features/timer/timer_persistence.h"

#include "data/repositories/settings_repository.h"

namespace qm {

TimerPhase PersistedTimer::phaseOrWork() const {
  return phase ? timerPhaseFromName(*phase).value_or(TimerPhase::work) : TimerPhase::work;
}

QString PersistedTimer::statusText() const {
  return status.value_or(timerStatusName(TimerStatus::idle));
}

std::optional<int> PersistedTimer::integer(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const int value = text->trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> PersistedTimer::id(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

QCoro::Task<PersistedTimer> readPersistedTimer(SettingsRepository& settings) {
  PersistedTimer stored;
  stored.phase = co_await settings.getString(timer_keys::phase);
  stored.status = co_await settings.getString(timer_keys::status);
  stored.totalSeconds = co_await settings.getString(timer_keys::totalSeconds);
  stored.completedWorkCount = co_await settings.getString(timer_keys::completedWorkCount);
  stored.activeSessionId = co_await settings.getString(timer_keys::activeSessionId);
  stored.activeTaskId = co_await settings.getString(timer_keys::activeTaskId);
  stored.pendingAttributionSessionId = co_await settings.getString(timer_keys::pendingAttributionSessionId);
  stored.endAt = co_await settings.getString(timer_keys::endAt);
  stored.remainingSeconds = co_await settings.getString(timer_keys::remainingSeconds);
  co_return stored;
}

qint64 wholeSecondsUntil(const QDateTime& now, const QDateTime& end) {
  return now.msecsTo(end) / 1000;
}

}  // namespace qm
