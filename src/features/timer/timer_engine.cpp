#include "features/timer/timer_engine.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/timer_ports.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/timer/timer_notice.h"
#include "features/timer/timer_persistence.h"

#include <QMetaObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <exception>
#include <utility>

namespace qm {
namespace {

constexpr int tickIntervalMs = 1000;

QString errorText(const std::exception& e) {
  return QString::fromUtf8(e.what());
}

}  // namespace

TimerEngine::TimerEngine(Dependencies deps, QObject* parent) : QObject(parent), d_(std::move(deps)) {
  const int workSeconds = phaseSeconds(TimerPhase::work, currentSettings());
  state_.totalSeconds = workSeconds;
  state_.remainingSeconds = workSeconds;

  // A precise timer: a coarse one may fire a little early, which would show a second twice.
  ticker_.setTimerType(Qt::PreciseTimer);
  ticker_.setInterval(tickIntervalMs);
  connect(&ticker_, &QTimer::timeout, this, &TimerEngine::tick);

  QMetaObject::invokeMethod(
      this, [this] { detach(runRestore(), QStringLiteral("Timer restore failed: ")); }, Qt::QueuedConnection);
}

TimerEngine::~TimerEngine() = default;

QCoro::Task<> TimerEngine::restored() {
  if (restored_) co_return;
  QPointer<TimerEngine> self(this);
  // The engine outlives any sensible wait; the timeout only keeps a waiter from hanging forever.
  co_await qCoro(this, &TimerEngine::restoreFinished, std::chrono::minutes(1));
  if (!self || !restored_) throw std::runtime_error("timer restore did not finish");
}

QCoro::Task<> TimerEngine::untilRestored() {
  if (restored_) co_return;
  auto wait = restored();
  co_await std::move(wait);
}

AppSettings TimerEngine::currentSettings() const {
  if (!d_.settings) return AppSettings{};
  return d_.settings().value_or(AppSettings{});
}

QDateTime TimerEngine::now() const {
  return d_.clock.now();
}

void TimerEngine::setState(TimerState next) {
  if (next == state_) return;
  state_ = std::move(next);
  syncTrayIcon();
  Q_EMIT stateChanged(state_);
}

void TimerEngine::syncTrayIcon() {
  const double progress = state_.progress();
  if (state_.status == TimerStatus::idle) {
    d_.tray.setIdle();
  } else if (isBreak(state_.phase)) {
    d_.tray.setBreak(progress);
  } else {
    d_.tray.update(progress);
  }
}

void TimerEngine::startTicking(QDateTime end) {
  end_ = std::move(end);
  ticker_.start();
}

void TimerEngine::stopTicking() {
  ticker_.stop();
  end_.reset();
}

int TimerEngine::remainingFromEnd(const QDateTime& at, int totalSeconds) const {
  const qint64 ms = end_ ? at.msecsTo(*end_) : 0;
  qint64 seconds = ms <= 0 ? 0 : (ms + 999) / 1000;
  // A wall clock set back must not stretch the phase beyond its length.
  if (totalSeconds >= 1 && seconds > totalSeconds) seconds = totalSeconds;
  return static_cast<int>(std::max<qint64>(seconds, 1));
}

void TimerEngine::tick() {
  if (state_.status != TimerStatus::running || !end_ || completing_) return;
  const QDateTime at = now();
  if (at.msecsTo(*end_) <= 0) {
    // The end has come (or passed while ticks were held up): the phase is over, never shown at 00:00.
    ticker_.stop();
    detach(onComplete(), QStringLiteral("Timer completion failed: "));
    return;
  }
  TimerState next = state_;
  next.remainingSeconds = remainingFromEnd(at, next.totalSeconds);
  setState(std::move(next));
}

void TimerEngine::settingsChanged(std::optional<AppSettings> previous, std::optional<AppSettings> current) {
  (void)previous;
  if (!current) return;
  followDurationWhileIdle(*current);
}

void TimerEngine::followDurationWhileIdle(const AppSettings& settings) {
  // What an idle phase shows is what start() will run: its length always comes from the current
  // settings, whatever length was stored or shown before.
  if (state_.status != TimerStatus::idle) return;
  const int seconds = phaseSeconds(state_.phase, settings);
  if (state_.totalSeconds == seconds && state_.remainingSeconds == seconds) return;
  TimerState next = state_;
  next.totalSeconds = seconds;
  next.remainingSeconds = seconds;
  setState(std::move(next));
}

QCoro::Task<> TimerEngine::start() {
  if (!restored_) {
    QPointer<TimerEngine> self(this);
    co_await untilRestored();
    if (!self) co_return;
  }
  if (state_.status == TimerStatus::running) co_return;
  if (state_.status == TimerStatus::paused) {
    co_await resume();
    co_return;
  }
  // A second start while the first is still recording its session would leave an orphan
  // "running" session behind.
  if (starting_) co_return;
  starting_ = true;

  QPointer<TimerEngine> self(this);
  const AppSettings settings = currentSettings();
  d_.audio.setEnabled(settings.bellSoundEnabled);
  const TimerPhase phase = state_.phase;
  const int minutes = phaseMinutes(phase, settings);
  QString sessionId;
  try {
    sessionId = co_await d_.pomodoros.startSession(minutes, state_.activeTaskId, sessionTypeFor(phase));
  } catch (...) {
    if (self) self->starting_ = false;
    throw;
  }
  if (!self) co_return;
  starting_ = false;

  TimerState next = state_;
  next.phase = phase;
  next.status = TimerStatus::running;
  next.totalSeconds = minutes * 60;
  next.remainingSeconds = next.totalSeconds;
  next.activeSessionId = sessionId;
  startTicking(now().addSecs(next.totalSeconds));
  setState(std::move(next));
  co_await persist();
}

QCoro::Task<> TimerEngine::toggle() {
  if (!restored_) {
    QPointer<TimerEngine> self(this);
    co_await untilRestored();
    if (!self) co_return;
  }
  switch (state_.status) {
    case TimerStatus::running:
      co_await pause();
      break;
    case TimerStatus::paused:
      co_await resume();
      break;
    case TimerStatus::idle:
      co_await start();
      break;
  }
}

QCoro::Task<> TimerEngine::pause() {
  if (!restored_) {
    QPointer<TimerEngine> self(this);
    co_await untilRestored();
    if (!self) co_return;
  }
  if (state_.status != TimerStatus::running) co_return;
  TimerState next = state_;
  next.status = TimerStatus::paused;
  next.remainingSeconds = remainingFromEnd(now(), next.totalSeconds);
  stopTicking();
  setState(std::move(next));
  co_await persist();
}

QCoro::Task<> TimerEngine::resume() {
  if (!restored_) {
    QPointer<TimerEngine> self(this);
    co_await untilRestored();
    if (!self) co_return;
  }
  if (state_.status != TimerStatus::paused) co_return;
  d_.audio.setEnabled(currentSettings().bellSoundEnabled);
  TimerState next = state_;
  next.status = TimerStatus::running;
  startTicking(now().addSecs(next.remainingSeconds));
  setState(std::move(next));
  co_await persist();
}

QCoro::Task<> TimerEngine::abandon() {
  if (!restored_) {
    QPointer<TimerEngine> self(this);
    co_await untilRestored();
    if (!self) co_return;
  }
  QPointer<TimerEngine> self(this);
  // Held so that no completion starts while the session is being closed.
  const bool wasTicking = ticker_.isActive();
  ticker_.stop();
  if (const std::optional<QString> session = state_.activeSessionId) {
    try {
      co_await d_.pomodoros.abandonSession(*session);
    } catch (...) {
      // Nothing was dropped: keep counting down as before.
      if (self && wasTicking && self->state_.status == TimerStatus::running) self->ticker_.start();
      throw;
    }
    if (!self) co_return;
  }
  end_.reset();
  TimerState next = state_;
  next.phase = TimerPhase::work;
  next.status = TimerStatus::idle;
  next.totalSeconds = phaseSeconds(TimerPhase::work, currentSettings());
  next.remainingSeconds = next.totalSeconds;
  next.activeSessionId.reset();
  setState(std::move(next));
  co_await persist();
}

QCoro::Task<> TimerEngine::attribute(QString sessionId, QStringList taskIds) {
  if (!restored_) {
    QPointer<TimerEngine> self(this);
    co_await untilRestored();
    if (!self) co_return;
  }
  QPointer<TimerEngine> self(this);
  // The session's task, its attributions and the recounts are one transaction.
  auto step = d_.attributions.attributeAndRecount(sessionId, taskIds);
  co_await std::move(step);
  if (!self) co_return;
  TimerState next = state_;
  next.pendingAttributionSessionId.reset();
  setState(std::move(next));
  co_await persist();
}

QCoro::Task<> TimerEngine::abandonPending(QString sessionId) {
  if (!restored_) {
    QPointer<TimerEngine> self(this);
    co_await untilRestored();
    if (!self) co_return;
  }
  QPointer<TimerEngine> self(this);
  co_await d_.pomodoros.abandonSession(sessionId);
  if (!self) co_return;
  TimerState next = state_;
  next.pendingAttributionSessionId.reset();
  setState(std::move(next));
  co_await persist();
}

QCoro::Task<> TimerEngine::syncCompletedCountFromDb() {
  QPointer<TimerEngine> self(this);
  const auto count = co_await d_.pomodoros.countCompletedWork();
  if (!self) co_return;
  TimerState next = state_;
  next.completedWorkCount = static_cast<int>(count);
  setState(std::move(next));
  co_await persist();
}

QCoro::Task<> TimerEngine::onComplete() {
  co_await finishPhase(state_, true, end_.value_or(now()));
}

QCoro::Task<> TimerEngine::finishPhase(TimerState finished, bool announce, QDateTime endedAt) {
  QPointer<TimerEngine> self(this);
  const std::optional<QString> session = finished.activeSessionId;
  const bool wasWork = finished.phase == TimerPhase::work;

  if (announce) {
    completing_ = true;
    const AppSettings settings = currentSettings();
    // The setting as it is now: turned off during the phase, the bell stays silent.
    d_.audio.setEnabled(settings.bellSoundEnabled);
    d_.audio.playBell(wasWork ? settings.workBellSound : settings.breakBellSound);
    d_.tray.flashCompletion(
        [self] {
          if (self) self->syncTrayIcon();
        },
        wasWork);
  }

  // A failure here leaves the phase shown as running without ticks; the persisted end makes the
  // next start complete it quietly.
  try {
    // The session ended at the phase's end, however late the completion runs (a sleeping machine, a
    // restart the next morning): its length and the tasks finished "during" it depend on that.
    if (session) {
      auto close = d_.pomodoros.completeSession(*session, endedAt);
      co_await std::move(close);
    }
    if (!self) co_return;

    if (announce) {
      if (const std::optional<PhaseEndNotice> notice = phaseEndNotice(wasWork, currentSettings())) {
        // Notifications are optional: a failing one must not hold the timer at the end of a phase.
        try {
          co_await d_.notifications.notify(notice->title, notice->body);
        } catch (const std::exception& e) {
          log::debug(QStringLiteral("Timer notification failed: ") + errorText(e));
        }
        if (!self) co_return;
      }
    }

    int completedToday = finished.completedWorkCount;
    if (wasWork) {
      completedToday = static_cast<int>(co_await d_.pomodoros.countCompletedWorkToday());
      if (!self) co_return;
    }
    completing_ = false;

    // The user may have abandoned or paused the phase while it was being closed; that wins.
    if (announce && (state_.status != TimerStatus::running || state_.activeSessionId != session)) co_return;

    const AppSettings settings = currentSettings();
    const TimerPhase nextPhase = decideNextPhase(wasWork, completedToday, settings.longBreakInterval);
    TimerState next = state_;
    next.phase = nextPhase;
    next.status = TimerStatus::idle;
    next.totalSeconds = phaseSeconds(nextPhase, settings);
    next.remainingSeconds = next.totalSeconds;
    next.activeSessionId.reset();
    next.activeTaskId = finished.activeTaskId;
    next.completedWorkCount = finished.completedWorkCount + (wasWork ? 1 : 0);
    if (wasWork) {
      next.pendingAttributionSessionId = session;
    } else {
      next.pendingAttributionSessionId.reset();
      next.breakEndedTick = state_.breakEndedTick + 1;
    }
    stopTicking();
    setState(std::move(next));
  } catch (...) {
    if (self) self->completing_ = false;
    throw;
  }
  co_await persist();
}

QCoro::Task<> TimerEngine::runRestore() {
  QPointer<TimerEngine> self(this);
  try {
    co_await restore();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Timer restore failed: ") + errorText(e));
  }
  if (!self) co_return;
  restored_ = true;
  Q_EMIT restoreFinished();
}

QCoro::Task<> TimerEngine::restore() {
  QPointer<TimerEngine> self(this);
  const PersistedTimer stored = co_await readPersistedTimer(d_.settingsStore);
  if (!self) co_return;
  if (!stored.phase) co_return;  // nothing was ever stored

  const AppSettings settings = currentSettings();
  TimerState found = state_;
  found.phase = stored.phaseOrWork();
  found.totalSeconds = PersistedTimer::integer(stored.totalSeconds).value_or(phaseSeconds(found.phase, settings));
  found.completedWorkCount = PersistedTimer::integer(stored.completedWorkCount).value_or(0);
  found.activeTaskId = PersistedTimer::id(stored.activeTaskId);
  found.pendingAttributionSessionId = PersistedTimer::id(stored.pendingAttributionSessionId);
  found.activeSessionId.reset();

  const QString status = stored.statusText();
  if (status == timerStatusName(TimerStatus::running)) {
    const std::optional<QDateTime> end = stored.endInstant();
    if (!end) co_return;  // an unreadable end: leave everything as it is
    found.status = TimerStatus::running;
    found.activeSessionId = PersistedTimer::id(stored.activeSessionId);
    const QDateTime at = now();
    if (wholeSecondsUntil(at, *end) < 1) {
      found.remainingSeconds = 0;
      co_await finishPhase(found, false, *end);
      if (!self) co_return;
    } else {
      d_.audio.setEnabled(settings.bellSoundEnabled);
      QDateTime phaseEnd = *end;
      if (found.totalSeconds >= 1 && at.secsTo(phaseEnd) > found.totalSeconds) {
        phaseEnd = at.addSecs(found.totalSeconds);
      }
      startTicking(phaseEnd);
      found.remainingSeconds = remainingFromEnd(at, found.totalSeconds);
      setState(std::move(found));
    }
  } else if (status == timerStatusName(TimerStatus::paused)) {
    found.status = TimerStatus::paused;
    found.activeSessionId = PersistedTimer::id(stored.activeSessionId);
    found.remainingSeconds = PersistedTimer::integer(stored.remainingSeconds).value_or(found.totalSeconds);
    setState(std::move(found));
  } else {
    // An idle phase has no length of its own: the stored total may predate a settings change.
    found.status = TimerStatus::idle;
    found.totalSeconds = phaseSeconds(found.phase, settings);
    found.remainingSeconds = found.totalSeconds;
    setState(std::move(found));
  }

  try {
    co_await syncCompletedCountFromDb();
  } catch (const std::exception&) {
    // The restored count stays; a later reload (history deletions) catches up.
  }
}

QCoro::Task<> TimerEngine::persist() {
  QPointer<TimerEngine> self(this);
  // A newer persist writes every key again from its own snapshot; this one stops at its next key,
  // so the store never ends with a mix of an older and a newer state.
  const quint64 generation = ++persistGeneration_;
  const TimerState st = state_;
  QList<QPair<QString, QString>> entries = {
      {timer_keys::phase, timerPhaseName(st.phase)},
      {timer_keys::status, timerStatusName(st.status)},
      {timer_keys::totalSeconds, QString::number(st.totalSeconds)},
      {timer_keys::completedWorkCount, QString::number(st.completedWorkCount)},
      {timer_keys::activeSessionId, st.activeSessionId.value_or(QString())},
      {timer_keys::activeTaskId, st.activeTaskId.value_or(QString())},
      {timer_keys::pendingAttributionSessionId, st.pendingAttributionSessionId.value_or(QString())},
  };
  if (st.status == TimerStatus::running) {
    const QDateTime end = end_.value_or(now().addSecs(st.remainingSeconds));
    entries.append({timer_keys::endAt, formatTimerEndAt(end)});
    entries.append({timer_keys::endAtUtcMs, endAtUtcMsText(end)});
  } else {
    entries.append({timer_keys::remainingSeconds, QString::number(st.remainingSeconds)});
  }

  SettingsRepository& store = d_.settingsStore;
  ++savesInFlight_;
  for (const auto& [key, value] : entries) {
    if (!self || self->persistGeneration_ != generation) break;
    try {
      co_await store.setString(key, value);
    } catch (const std::exception& e) {
      // The state in memory is already changed; the next persist tries again.
      if (self) log::debug(QStringLiteral("Timer state not saved: ") + errorText(e));
      break;
    }
  }
  if (self) --self->savesInFlight_;
}

}  // namespace qm
