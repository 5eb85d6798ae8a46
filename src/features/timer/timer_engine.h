#pragma once

#include "data/models/app_settings.h"
#include "data/models/timer_state.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qm {

class AudioService;
class Clock;
class NotificationService;
class PomodoroRepository;
class SessionAttributionRepository;
class SettingsRepository;
class TaskRepository;
class TrayIconService;

// The pomodoro state machine. It runs one work, short-break or long-break phase at a time, records
// every phase as a session, keeps its state under the "timer_" settings keys so that a running or
// paused phase survives a restart, and completes quietly a phase that ran out while the application
// was closed. A finished work phase leaves a pending attribution until attribute() or
// abandonPending() settles it.
//
// The countdown follows the phase's end instant, not the number of ticks: a tick that arrives late
// (busy event loop, machine asleep) shows the true remaining time, and a phase never outlives its
// persisted end.
//
// Every operation waits for the restore of the persisted state before it looks at the state: an
// action that arrives at start-up (a forwarded widget toggle, a key, a link) acts on the restored
// phase, never on the initial idle one. Beyond that, operations are not serialised against each
// other; callers offer only those valid in the current status. Every state change is published
// (stateChanged) before it is stored.
class TimerEngine final : public QObject {
  Q_OBJECT
 public:
  using SettingsSource = std::function<std::optional<AppSettings>()>;

  struct Dependencies {
    PomodoroRepository& pomodoros;
    SessionAttributionRepository& attributions;
    TaskRepository& tasks;
    SettingsRepository& settingsStore;
    AudioService& audio;
    TrayIconService& tray;
    NotificationService& notifications;
    const Clock& clock;
    // The current settings, read at each use; nothing while they load (defaults apply then).
    SettingsSource settings;
  };

  // Publishes the initial state (an idle work phase) and queues the restore of the persisted state
  // to run from the event loop.
  explicit TimerEngine(Dependencies deps, QObject* parent = nullptr);
  ~TimerEngine() override;

  const TimerState& state() const { return state_; }

  // Whether the restore after construction has finished (whatever it found).
  bool isRestored() const { return restored_; }
  // Completes once the restore has finished.
  QCoro::Task<> restored();

  // Running: nothing. Paused: resume(). Idle: records a session and starts the current phase.
  QCoro::Task<> start();
  // Running: pause(). Paused: resume(). Idle: start(). Decided on the restored state.
  QCoro::Task<> toggle();
  QCoro::Task<> pause();
  QCoro::Task<> resume();
  // Drops the current phase (its session becomes abandoned) and returns to an idle work phase.
  QCoro::Task<> abandon();
  // Gives a completed work session to the tasks (the first is its primary task) and recounts every
  // task whose attribution changed; clears the pending attribution.
  QCoro::Task<> attribute(QString sessionId, QStringList taskIds);
  // Discards a completed work session that waited for attribution.
  QCoro::Task<> abandonPending(QString sessionId);
  // Reloads completedWorkCount from the store.
  QCoro::Task<> syncCompletedCountFromDb();

  // One step of the countdown; the 1-second timer calls it. Harmless at any time.
  void tick();
  bool isTicking() const { return ticker_.isActive(); }
  // Whether the state is being written to the store (the completion of a phase, for one, ends with
  // such a write after the new state is published).
  bool isSaving() const { return savesInFlight_ > 0; }

 public Q_SLOTS:
  // While idle, the current phase takes its length from these settings (start() runs that length).
  void settingsChanged(std::optional<qm::AppSettings> previous, std::optional<qm::AppSettings> current);

 Q_SIGNALS:
  void stateChanged(const qm::TimerState& state);
  void restoreFinished();

 private:
  AppSettings currentSettings() const;
  void followDurationWhileIdle(const AppSettings& settings);
  QDateTime now() const;
  void setState(TimerState next);
  void syncTrayIcon();
  void startTicking(QDateTime end);
  void stopTicking();
  // Whole seconds left before the end instant, rounded up, within 1..totalSeconds.
  int remainingFromEnd(const QDateTime& now, int totalSeconds) const;

  // Completes at once once restored; otherwise when the restore finishes.
  QCoro::Task<> untilRestored();
  QCoro::Task<> runRestore();
  QCoro::Task<> restore();
  // Ends the phase described by `finished`: completes its session, decides the next phase and
  // stores the result. `announce` adds the bell, the tray flash and the notification (a live
  // completion); without it the phase ended while the application was closed.
  // `endedAt` is the phase's end instant, stored as the session's end.
  QCoro::Task<> finishPhase(TimerState finished, bool announce, QDateTime endedAt);
  QCoro::Task<> onComplete();
  QCoro::Task<> persist();

  Dependencies d_;
  TimerState state_;
  // End instant of the running phase; empty unless running.
  std::optional<QDateTime> end_;
  QTimer ticker_;
  bool restored_ = false;
  bool starting_ = false;
  bool completing_ = false;
  quint64 persistGeneration_ = 0;
  int savesInFlight_ = 0;
};

}  // namespace qm
