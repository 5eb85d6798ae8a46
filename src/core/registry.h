#pragma once

#include "core/state.h"
#include "data/local/daos/task_dao.h"
#include "data/local/records.h"
#include "data/models/app_settings.h"
#include "data/sync/auth_service.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace qm {

class AppDatabase;
class AppLocalizations;
class Clock;
class PomodoroRepository;
class ReminderFollower;
class ProfileRepository;
class ReminderScheduler;
class SessionAttributionRepository;
class SettingsRepository;
class SupabaseService;
class SyncService;
class Subscription;
class TaskRepository;
class TimerEngine;
class AudioService;
class TrayIconService;
class NotificationService;
class NullAudioService;
class NullTrayIconService;
class NullNotificationSetup;

// State of `settingsProvider`: the settings as an asynchronous value. Screens change settings only
// through patch(); watchers see a change before it is stored.
class SettingsNotifier final : public QObject {
  Q_OBJECT
 public:
  SettingsNotifier(SettingsRepository& repo, QObject* parent = nullptr);

  const AsyncValue<AppSettings>& state() const { return state_; }
  // The settings, or their defaults while loading; raises a failed first load.
  AppSettings currentOrDefaults() const;

  // Loads from the store; the state is loading meanwhile (keeping earlier data).
  QCoro::Task<> build();
  // Completes once no load is running (at once when none is).
  QCoro::Task<> loaded();
  // Publishes update(current settings) at once (after a running load has finished), then stores the
  // fields it changed, and only those. A failed save is raised and the new value stays published. A
  // failed first load (with no data) is raised before anything.
  QCoro::Task<> patch(std::function<AppSettings(AppSettings)> update);

 Q_SIGNALS:
  // Every new state; `previous` is the data before (absent while none was loaded).
  void changed(const std::optional<qm::AppSettings>& previous, const std::optional<qm::AppSettings>& current);

 private:
  void setState(AsyncValue<AppSettings> next);

  SettingsRepository& repo_;
  AsyncValue<AppSettings> state_ = AsyncValue<AppSettings>::loading();
};

// Platform services and knobs the registry does not build itself (start-up passes the real ones,
// tests pass fakes).
struct RegistryConfig {
  QString dataDir;                               // folder of the store file
  const Clock* clock = nullptr;                  // null: the system clock
  ReminderScheduler* reminders = nullptr;        // null: reminders are dropped
  AudioService* audio = nullptr;                 // null: silent
  TrayIconService* tray = nullptr;               // null: no tray icon
  NotificationService* notifications = nullptr;  // null: no system notifications
  SupabaseService* cloud = nullptr;              // null: local-only
  // Builds the cloud sync service when the cloud is initialised; null keeps the local-only service.
  std::function<std::unique_ptr<SyncService>(class Registry&)> cloudSync;
  int autoSyncDebounceMs = 300;
  // The window follows commits of other processes (command line, quick add, widget actions): its
  // lists, counters, reminders and widget.json. Short-lived processes leave it off.
  bool followExternalWrites = false;
};

// The one container of shared services and state of the process. Entries are built on first read and
// keep their names from the design: dbProvider(), settingsProvider(), taskListProvider(), ...
class Registry final : public QObject {
  Q_OBJECT
 public:
  explicit Registry(RegistryConfig config, QObject* parent = nullptr);
  ~Registry() override;

  AppDatabase& dbProvider();
  AuthService& authServiceProvider();
  SettingsRepository& settingsRepoProvider();
  ProfileRepository& profileRepoProvider();
  TaskRepository& taskRepoProvider();
  PomodoroRepository& pomodoroRepoProvider();
  SessionAttributionRepository& sessionAttributionRepoProvider();
  StateCell<AsyncValue<AuthStateSnapshot>>& authStateProvider();
  SyncService& syncServiceProvider();
  // Installs the automatic sync trigger on first call; later calls do nothing.
  void autoSyncTriggerProvider();
  // From the first call on, the reminder timers follow taskListProvider, so rows that other processes
  // wrote are armed or cancelled too; later calls do nothing.
  void reminderFollowerProvider();
  SettingsNotifier& settingsProvider();
  // settings.deadlineNotifyMode, or "system" while the settings are absent.
  QString deadlineNotifyModeProvider();
  StateCell<AsyncValue<QList<Task>>>& taskListProvider();
  // The window's start: the task list's first screen comes from a head query (a few dozen rows, read
  // now) and the whole list is read only once releaseTaskList() is called (after the first frame),
  // so the first frame neither waits for 10,000 tasks nor shares the processor with reading them.
  // Until then taskListProvider() stays loading. Without deferTaskList() nothing changes.
  void deferTaskList(int headRows);
  void releaseTaskList();
  // The head read by deferTaskList(): nothing before it arrives, after a failure, or once the whole
  // list has data.
  StateCell<std::optional<TaskListHead>>& taskListHeadProvider();
  // Open, live tasks of the task list in its order; empty until the list has data.
  QList<Task> activeTasksProvider();
  // Tags of live tasks, most used first, ties by code-unit order.
  QStringList knownTagsProvider();
  StateCell<AsyncValue<std::optional<Profile>>>& currentProfileProvider();
  StateCell<std::optional<int>>& pendingInitialTabProvider();
  // settings.locale, or "zh" while the settings are absent.
  QString localeProvider();
  // The string table of the locale; a code without its own table gets English, as the window does.
  std::shared_ptr<const AppLocalizations> stringsProvider();

  // The timer engine (state holder of the timer). The registry holds it but never builds it: the
  // timer's own layer installs a maker (installTimerEntries in features/timer/timer_entries.h) and the
  // first call builds the engine with it. Without a maker installed this is a programming error.
  using TimerEnginePtr = std::unique_ptr<TimerEngine, void (*)(TimerEngine*)>;
  using TimerMaker = std::function<TimerEnginePtr(Registry&)>;
  void setTimerMaker(TimerMaker maker) { timerMaker_ = std::move(maker); }
  bool hasTimerMaker() const { return bool(timerMaker_); }
  TimerEngine& timerProvider();
  // The two tomato counters, recomputed whenever the sessions table, the day or the signed-in user
  // changes.
  StateCell<AsyncValue<qint64>>& pomodoroTodayCountProvider();
  StateCell<AsyncValue<qint64>>& pomodoroTotalCountProvider();

  const Clock& clock() const;
  const RegistryConfig& config() const { return config_; }
  // The desktop services of the configuration, or silent stand-ins where it gives none.
  AudioService& audioService();
  TrayIconService& trayService();
  NotificationService& notificationService();

  // Entries declared by the layers above this one (the history page's leaderboard): built by `make` on
  // the first read of `name`, owned by the registry for its life and destroyed before everything else.
  QObject& upperEntry(const QByteArray& name, const std::function<std::unique_ptr<QObject>(Registry&)>& make);

  // Counting known tags is a pure function of the list; exposed for reuse and tests.
  static QStringList knownTags(const QList<Task>& tasks);

 Q_SIGNALS:
  // The language of the settings changed (or was first known).
  void localeChanged(const QString& locale);
  // The clock form of times of day (language or 12-hour setting) changed; already published.
  void timeOfDayChanged();

 private:
  void subscribeTaskList();
  void subscribeProfile();
  void fireAutoSync();
  void refreshCounts();
  // The counters also follow session rows written by anyone (sync, claims, deletions) and the
  // change of the local day.
  void watchCountInputs();
  void armDayTimer();
  void onDayTimer();

  RegistryConfig config_;
  std::unique_ptr<ReminderScheduler> nullReminders_;
  std::unique_ptr<NullAudioService> nullAudio_;
  std::unique_ptr<NullTrayIconService> nullTray_;
  std::unique_ptr<NullNotificationSetup> nullNotifications_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<AuthService> auth_;
  std::unique_ptr<SettingsRepository> settingsRepo_;
  std::unique_ptr<ProfileRepository> profileRepo_;
  std::unique_ptr<TaskRepository> taskRepo_;
  std::unique_ptr<PomodoroRepository> pomodoroRepo_;
  std::unique_ptr<SessionAttributionRepository> attributionRepo_;
  std::unique_ptr<StateCell<AsyncValue<AuthStateSnapshot>>> authState_;
  std::unique_ptr<SyncService> sync_;
  std::unique_ptr<SettingsNotifier> settings_;
  std::unique_ptr<StateCell<AsyncValue<QList<Task>>>> taskList_;
  std::unique_ptr<ReminderFollower> reminderFollower_;
  std::unique_ptr<Subscription> taskListSubscription_;
  std::unique_ptr<StateCell<std::optional<TaskListHead>>> taskListHead_;
  bool taskListDeferred_ = false;
  int taskListHeadRows_ = 0;
  std::unique_ptr<StateCell<AsyncValue<std::optional<Profile>>>> profile_;
  std::unique_ptr<Subscription> profileSubscription_;
  std::unique_ptr<StateCell<std::optional<int>>> pendingTab_;
  TimerMaker timerMaker_;
  TimerEnginePtr timer_{nullptr, nullptr};
  std::unique_ptr<StateCell<AsyncValue<qint64>>> todayCount_;
  std::unique_ptr<StateCell<AsyncValue<qint64>>> totalCount_;
  quint64 countGeneration_ = 0;
  bool countInputsWatched_ = false;
  bool countRefreshQueued_ = false;
  QPointer<QTimer> dayTimer_;
  QDate countedDay_;
  QPointer<QTimer> autoSyncTimer_;
  bool autoSyncInstalled_ = false;
  QList<QMetaObject::Connection> autoSyncConnections_;
  QString lastLocale_;
  std::vector<std::pair<QByteArray, std::unique_ptr<QObject>>> upperEntries_;
};

}  // namespace qm
