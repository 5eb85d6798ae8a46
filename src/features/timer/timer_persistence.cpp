/*
 * Reads the timer's stored setting texts into a PersistedTimer and interprets them.
 * readPersistedTimer awaits one getString per key, each finishing before the next starts, so the
 * struct holds the raw texts and every accessor is a pure function of them. Phase and status fall
 * back to work and idle. Integers and ids read as absent when they fail to parse or are empty.
 * endInstant chooses between the two end keys, and endAtUtcMsText and wholeSecondsUntil are its
 * writing and countdown counterparts.
 */
#include "features/timer/timer_persistence.h"

#include "data/repositories/settings_repository.h"

#include <QRegularExpression>

#include <cstdlib>

namespace qm {

// An absent key and a name that matches no phase both give work, so the phase is never undefined.
TimerPhase PersistedTimer::phaseOrWork() const {
  return phase ? timerPhaseFromName(*phase).value_or(TimerPhase::work) : TimerPhase::work;
}

QString PersistedTimer::statusText() const {
  return status.value_or(timerStatusName(TimerStatus::idle));
}

// Surrounding whitespace is ignored, so " 42\n" reads 42. A fraction, a non-number or a value
// outside int fails toInt and gives nothing rather than 0.
std::optional<int> PersistedTimer::integer(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const int value = text->trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// An empty stored text and a missing row read the same: no id.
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
  stored.endAtUtcMs = co_await settings.getString(timer_keys::endAtUtcMs);
  stored.remainingSeconds = co_await settings.getString(timer_keys::remainingSeconds);
  co_return stored;
}

// The wall-clock reading is computed first so that each fallback below can return it.
std::optional<QDateTime> PersistedTimer::endInstant() const {
  const std::optional<QDateTime> wallClock = parseTimerEndAt(endAt.value_or(QString()));
  bool ok = false;
  // ok stays false when the UTC key is absent or not a number, and then the wall-clock text
  // decides alone.
  const qint64 ms = endAtUtcMs ? endAtUtcMs->trimmed().toLongLong(&ok) : 0;
  if (!ok) return wallClock;
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  if (!utc.isValid()) return wallClock;
  // With no wall-clock text there is nothing to cross-check, so the UTC instant is used.
  if (!endAt) return utc.toLocalTime();
  // The wall-clock text read as if it were UTC differs from the instant by the writer's zone offset:
  // a whole number of quarter hours within a day. A UTC key from some earlier phase does not agree.
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2}:\d{2})(?:\.(\d{3}))?)"))
          .match(endAt->trimmed());
  // Text in any other shape cannot be compared, so the wall-clock parse wins.
  if (!m.hasMatch()) return wallClock;
  const QDateTime naive(QDate::fromString(m.captured(1), Qt::ISODate),
                        QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss")).addMSecs(m.captured(3).toInt()),
                        Qt::UTC);
  // Example: an end at 10:00:00 UTC written in a zone at +08:00 reads 18:00:00 as naive UTC, an
  // offset of 28800000 ms, which is 32 quarter hours.
  const qint64 offsetMs = utc.msecsTo(naive);
  constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;
  constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
  if (naive.isValid() && offsetMs % kQuarterHourMs == 0 && std::abs(offsetMs) < kDayMs) return utc.toLocalTime();
  return wallClock;
}

QString endAtUtcMsText(const QDateTime& end) {
  return QString::number(end.toMSecsSinceEpoch());
}

// Integer division truncates toward zero: 1999 ms gives 1, and -1500 ms gives -1.
qint64 wholeSecondsUntil(const QDateTime& now, const QDateTime& end) {
  return now.msecsTo(end) / 1000;
}

}  // namespace qm
