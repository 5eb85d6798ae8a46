/*
 * Owns the program's shared services and state cells, each made on first request by its provider.
 * Repositories are built on dbProvider and authServiceProvider. The task list, profile and
 * pomodoro counters are built on the repositories. A change of signed-in user subscribes the task
 * list and the profile again, while session-table writes, a change of user and a day timer reload
 * the counters. SettingsNotifier loads settings in the background and saves patches field by
 * field. The task list can wait behind a cheaper head read until releaseTaskList.
 */
#include "core/registry.h"

#include "base/async.h"
#include "base/log.h"
#include "core/data_dir.h"
#include "core/services/null_services.h"
#include "core/services/reminder_follower.h"
#include "data/local/app_database.h"
#include "data/local/daos/profile_dao.h"
#include "data/local/daos/settings_dao.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/profile_repository.h"
#include "data/repositories/reminders.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/cloud_config.h"
#include "data/sync/sync_service.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

#include <QHash>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace qm {

// ---- SettingsNotifier -------------------------------------------------------------------------

SettingsNotifier::SettingsNotifier(SettingsRepository& repo, QObject* parent) : QObject(parent), repo_(repo) {}

// Default AppSettings whenever read() has nothing, as while loading or after a failed first load.
AppSettings SettingsNotifier::currentOrDefaults() const {
  return state_.read().value_or(AppSettings{});
}

// Listeners get the last known record before and after, through dataOrPrevious, so a loading or
// error state still passes on the earlier data.
void SettingsNotifier::setState(AsyncValue<AppSettings> next) {
  const std::optional<AppSettings> previous = state_.dataOrPrevious();
  state_ = std::move(next);
  Q_EMIT changed(previous, state_.dataOrPrevious());
}

// Marks the state as loading while keeping the old record, then publishes data or the error. If
// the notifier was destroyed during the load, the result is dropped.
QCoro::Task<> SettingsNotifier::build() {
  QPointer<SettingsNotifier> self(this);
  setState(AsyncValue<AppSettings>::loading(state_.dataOrPrevious()));
  // The state is published outside the catch block: publishing resumes awaiting coroutines, which
  // must not run inside an exception handler.
  std::optional<AppSettings> loaded;
  std::exception_ptr error;
  try {
    loaded = co_await repo_.load();
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) {
    setState(AsyncValue<AppSettings>::error(error, state_.dataOrPrevious()));
  } else {
    setState(AsyncValue<AppSettings>::data(std::move(*loaded)));
  }
}

// Each wait ends at the next `changed` or after 30 seconds, and then the state is tested again.
// Returns once loading is over or the notifier is gone.
QCoro::Task<> SettingsNotifier::loaded() {
  QPointer<SettingsNotifier> self(this);
  while (self && state_.isLoading()) {
    co_await qCoro(this, &SettingsNotifier::changed, std::chrono::seconds(30));
  }
}

QCoro::Task<> SettingsNotifier::patch(std::function<AppSettings(AppSettings)> update) {
  // A patch applies to what the store holds: while a load runs, the record held may be stale.
  if (state_.isLoading()) {
    QPointer<SettingsNotifier> self(this);
    co_await loaded();
    if (!self) co_return;
  }
  std::optional<AppSettings> current = state_.dataOrPrevious();
  // With no record at all and a failed load, the patch throws the load's error instead of building
  // on defaults.
  if (!current && state_.hasError()) std::rethrow_exception(state_.errorPtr());
  const AppSettings base = current.value_or(AppSettings{});
  AppSettings next = update(base);
  // Published before the save, so readers see the new values at once. `base` and `next` then give
  // the save just the difference.
  setState(AsyncValue<AppSettings>::data(next));
  // Only the fields this patch changed: the rest of the record held here may be older than the store
  // (the one-time migrations set their flags after the first load), and writing it back would undo
  // those writes.
  auto save = repo_.saveChanges(base, next);
  co_await std::move(save);
}

// ---- Registry ---------------------------------------------------------------------------------

Registry::Registry(RegistryConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {}

Registry::~Registry() {
  // Upper entries watch the services below; they go first.
  upperEntries_.clear();
  // The timer engine goes next, then the sync triggers and subscriptions, so none of them fires
  // into services that are being torn down. The database is closed last.
  timer_.reset();
  if (autoSyncTimer_) autoSyncTimer_->stop();
  for (const auto& c : autoSyncConnections_) disconnect(c);
  taskListSubscription_.reset();
  profileSubscription_.reset();
  if (db_) db_->close();
}

// Linear search by name. The first request builds the entry with `make`, which may call other
// providers, and later requests return the same object. Entries stay in creation order.
QObject& Registry::upperEntry(const QByteArray& name,
                              const std::function<std::unique_ptr<QObject>(Registry&)>& make) {
  for (auto& [key, entry] : upperEntries_) {
    if (key == name) return *entry;
  }
  upperEntries_.emplace_back(name, make(*this));
  return *upperEntries_.back().second;
}

const Clock& Registry::clock() const {
  // A configured clock wins; otherwise the system clock is used.
  return config_.clock ? *config_.clock : SystemClock::instance();
}

AppDatabase& Registry::dbProvider() {
  if (!db_) {
    // The store file inside the data folder is opened once. Watching for writes by other processes
    // is turned on only when the config asks for it.
    db_ = std::make_unique<AppDatabase>(databasePath(config_.dataDir), clock());
    if (config_.followExternalWrites) db_->followExternalWrites();
  }
  return *db_;
}

AuthService& Registry::authServiceProvider() {
  if (!auth_) {
    auth_ = std::make_unique<AuthService>();
    // The snapshot starts with the cloud's initialized flag and no user.
    if (config_.cloud) auth_->setSnapshot(AuthStateSnapshot{config_.cloud->initialized(), std::nullopt});
  }
  return *auth_;
}

SettingsRepository& Registry::settingsRepoProvider() {
  if (!settingsRepo_) settingsRepo_ = std::make_unique<SettingsRepository>(SettingsDao(dbProvider()));
  return *settingsRepo_;
}

ProfileRepository& Registry::profileRepoProvider() {
  if (!profileRepo_) profileRepo_ = std::make_unique<ProfileRepository>(ProfileDao(dbProvider()), clock());
  return *profileRepo_;
}

TaskRepository& Registry::taskRepoProvider() {
  if (!taskRepo_) {
    ReminderScheduler* reminders = config_.reminders;
    // Without a configured scheduler, a null one is made and owned here, so the repository always
    // has one.
    if (!reminders) {
      nullReminders_ = std::make_unique<NullReminderScheduler>();
      reminders = nullReminders_.get();
    }
    taskRepo_ = std::make_unique<TaskRepository>(dbProvider(), authServiceProvider(), *reminders);
  }
  return *taskRepo_;
}

PomodoroRepository& Registry::pomodoroRepoProvider() {
  if (!pomodoroRepo_) pomodoroRepo_ = std::make_unique<PomodoroRepository>(dbProvider(), authServiceProvider());
  return *pomodoroRepo_;
}

SessionAttributionRepository& Registry::sessionAttributionRepoProvider() {
  if (!attributionRepo_) {
    attributionRepo_ = std::make_unique<SessionAttributionRepository>(dbProvider(), authServiceProvider());
  }
  return *attributionRepo_;
}

namespace {
QCoro::Task<> readTaskListHead(QPointer<Registry> registry, TaskRepository* repo, QDateTime now, int rows,
                               std::optional<QString> owner);
}  // namespace

// Starts from auth's current snapshot and mirrors every later change.
StateCell<AsyncValue<AuthStateSnapshot>>& Registry::authStateProvider() {
  if (!authState_) {
    AuthService& auth = authServiceProvider();
    authState_ =
        std::make_unique<StateCell<AsyncValue<AuthStateSnapshot>>>(AsyncValue<AuthStateSnapshot>::data(auth.current()));
    connect(&auth, &AuthService::changed, this, [this](const AuthStateSnapshot& s) {
      const auto before = authState_->get().read();
      // A first snapshot, or a different user id, counts as a change of owner.
      const bool ownerChanged = !before || before->userId() != s.userId();
      authState_->set(AsyncValue<AuthStateSnapshot>::data(s));
      // A configured cloud with nobody new signed in shows the same rows: reading them again would
      // cost a start-up its whole list before the first frame.
      if (!ownerChanged) return;
      // Signing in or out swaps the visible data at once; a list still held back reads its head again.
      if (taskListDeferred_) {
        // A list still held back gets a new head read for the new owner instead of a full
        // subscription.
        detach(readTaskListHead(this, &taskRepoProvider(), clock().now(), taskListHeadRows_, s.userId()));
      } else if (taskList_) {
        subscribeTaskList();
      }
      if (profile_) subscribeProfile();
    });
  }
  return *authState_;
}

SyncService& Registry::syncServiceProvider() {
  if (!sync_) {
    // A real sync service needs a configured and initialized cloud and a factory. A factory that
    // returns null also leaves the no-op service.
    if (config_.cloud && config_.cloud->initialized() && config_.cloudSync) sync_ = config_.cloudSync(*this);
    if (!sync_) sync_ = std::make_unique<NoopSyncService>();
  }
  return *sync_;
}

void Registry::autoSyncTriggerProvider() {
  // Installed at most once, even when sync turns out to be a no-op.
  if (autoSyncInstalled_) return;
  autoSyncInstalled_ = true;
  if (syncServiceProvider().isNoop()) return;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  // With, for example, a 2000 ms debounce, writes 500 ms apart keep restarting the timer, and one
  // sync runs 2000 ms after the last of them.
  timer->setInterval(config_.autoSyncDebounceMs);
  connect(timer, &QTimer::timeout, this, &Registry::fireAutoSync);
  autoSyncTimer_ = timer;
  // Trailing debounce: every write restarts the timer, so a burst gives one sync after the last write.
  auto restart = [timer] { timer->start(); };
  autoSyncConnections_ << connect(&taskRepoProvider(), &TaskRepository::writes, timer, restart);
  autoSyncConnections_ << connect(&pomodoroRepoProvider(), &PomodoroRepository::writes, timer, restart);
  autoSyncConnections_ << connect(&sessionAttributionRepoProvider(), &SessionAttributionRepository::writes, timer,
                                  restart);
}

namespace {
// A finished triggered sync logs its summary, if any; a failed one logs why (the indicator shows it
// in plain words), and nothing reaches the user otherwise.
QCoro::Task<> runTriggeredSync(SyncService* sync) {
  try {
    const SyncStatus status = co_await sync->syncNow();
    if (status.message) log::debug(QStringLiteral("[autoSync] ") + *status.message);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("[autoSync] failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    log::debug(QStringLiteral("[autoSync] failed"));
  }
}
}  // namespace

void Registry::fireAutoSync() {
  // Not awaited: runTriggeredSync logs its own result and failure.
  detach(runTriggeredSync(&syncServiceProvider()));
}

SettingsNotifier& Registry::settingsProvider() {
  if (!settings_) {
    settings_ = std::make_unique<SettingsNotifier>(settingsRepoProvider());
    connect(settings_.get(), &SettingsNotifier::changed, this, [this](const auto&, const auto& current) {
      // A failed first load has no locale to announce (and readers of it get the error).
      if (!current) return;
      // Published first, so every screen that redraws on this change reads the new clock.
      const TimeOfDayFormat clock{current->use12HourFormat, current->locale};
      if (clock != currentTimeOfDayFormat()) {
        setCurrentTimeOfDayFormat(clock);
        Q_EMIT timeOfDayChanged();
      }
      const QString locale = current->locale;
      if (locale != lastLocale_) {
        lastLocale_ = locale;
        Q_EMIT localeChanged(locale);
      }
    });
    // The load starts right away and is not awaited; the `changed` handler above publishes the
    // clock format and locale once data arrives.
    detach(settings_->build(), QStringLiteral("Settings load failed: "));
  }
  return *settings_;
}

QString Registry::deadlineNotifyModeProvider() {
  // "system" while settings have not been read.
  const auto s = settingsProvider().state().read();
  return s ? s->deadlineNotifyMode : QStringLiteral("system");
}

QString Registry::localeProvider() {
  const auto s = settingsProvider().state().read();
  // "zh" while settings have not been read.
  return s ? s->locale : QStringLiteral("zh");
}

std::shared_ptr<const AppLocalizations> Registry::stringsProvider() {
  const QString locale = localeProvider();
  // Every locale other than "zh" gets the English strings.
  return appStringsFor(locale == QLatin1String("zh") ? QStringLiteral("zh") : QStringLiteral("en"));
}

StateCell<AsyncValue<QList<Task>>>& Registry::taskListProvider() {
  if (!taskList_) {
    // Starts as loading with no data, and subscribes at once unless the list is held back.
    taskList_ = std::make_unique<StateCell<AsyncValue<QList<Task>>>>(AsyncValue<QList<Task>>::loading());
    if (!taskListDeferred_) subscribeTaskList();
  }
  return *taskList_;
}

StateCell<std::optional<TaskListHead>>& Registry::taskListHeadProvider() {
  if (!taskListHead_) taskListHead_ = std::make_unique<StateCell<std::optional<TaskListHead>>>();
  return *taskListHead_;
}

namespace {
// A failed head read is dropped without a trace; the full list reports the store's error.
QCoro::Task<> readTaskListHead(QPointer<Registry> registry, TaskRepository* repo, QDateTime now, int rows,
                               std::optional<QString> owner) {
  std::optional<TaskListHead> head;
  try {
    head = co_await repo->getListHead(now, rows, owner);
  } catch (...) {
    // The whole list reports the store's error.
    co_return;
  }
  if (!registry) co_return;
  // The whole list may have come first (a hold released early).
  if (registry->taskListProvider().get().dataOrPrevious()) co_return;
  registry->taskListHeadProvider().set(std::move(head));
}
}  // namespace

// Does nothing when the list cell already exists. Otherwise it marks the list as held back and
// starts a head read of `headRows` rows for the current owner.
void Registry::deferTaskList(int headRows) {
  if (taskList_) return;  // already read
  taskListDeferred_ = true;
  taskListHeadRows_ = headRows;
  const auto snapshot = authStateProvider().get().read();
  const std::optional<QString> owner = snapshot ? snapshot->userId() : std::nullopt;
  detach(readTaskListHead(this, &taskRepoProvider(), clock().now(), headRows, owner));
}

// Subscribes only when the list cell was requested while held back. If it was not,
// taskListProvider subscribes when it is first asked, because the hold is now off.
void Registry::releaseTaskList() {
  if (!taskListDeferred_) return;
  taskListDeferred_ = false;
  if (taskList_ && !taskListSubscription_) subscribeTaskList();
}

// Replacing taskListSubscription_ drops the previous subscription. The list shows loading while
// keeping the old rows until the new owner's rows arrive.
void Registry::subscribeTaskList() {
  const auto snapshot = authStateProvider().get().read();
  const std::optional<QString> owner = snapshot ? snapshot->userId() : std::nullopt;
  taskList_->set(AsyncValue<QList<Task>>::loading(taskList_->get().dataOrPrevious()));
  taskListSubscription_ = std::make_unique<Subscription>(taskRepoProvider().watchAll(owner).listen(
      this,
      [this](const QList<Task>& tasks) {
        taskList_->set(AsyncValue<QList<Task>>::data(tasks));
        // The head has served its turn.
        if (taskListHead_ && taskListHead_->get()) taskListHead_->set(std::nullopt);
      },
      [this](std::exception_ptr e) {
        taskList_->set(AsyncValue<QList<Task>>::error(e, taskList_->get().dataOrPrevious()));
      }));
}

void Registry::reminderFollowerProvider() {
  // Made only when reminders are configured, and only once.
  if (reminderFollower_ || !config_.reminders) return;
  reminderFollower_ = std::make_unique<ReminderFollower>(*config_.reminders, clock());
  const auto follow = [this] {
    // Only a fresh list: a reload or a failed read (a damaged store) keeps the timers as they are.
    const auto& state = taskList_->get();
    if (!state.isLoading() && !state.hasError() && state.hasData()) reminderFollower_->apply(*state.dataOrPrevious());
  };
  taskListProvider().listen(this, follow);
  // Applied once at once as well, since the list may already hold data before any change is heard.
  follow();
}

// Empty while the list has no data. Completed and deleted tasks are left out.
QList<Task> Registry::activeTasksProvider() {
  const auto tasks = taskListProvider().get().read();
  QList<Task> out;
  if (!tasks) return out;
  for (const auto& t : *tasks) {
    if (!t.isCompleted && !t.deletedAt) out << t;
  }
  return out;
}

// Counts each tag over tasks that are not deleted, completed ones included; empty pieces are
// skipped. Sorts by count, highest first, then by name. Tags "a,b" and "b" give [b, a].
QStringList Registry::knownTags(const QList<Task>& tasks) {
  QHash<QString, int> counts;
  for (const auto& t : tasks) {
    if (t.deletedAt || !t.tags) continue;
    for (const auto& tag : t.tags->split(QLatin1Char(','), Qt::SkipEmptyParts)) ++counts[tag];
  }
  QStringList tags = counts.keys();
  std::sort(tags.begin(), tags.end(), [&counts](const QString& a, const QString& b) {
    const int ca = counts.value(a);
    const int cb = counts.value(b);
    if (ca != cb) return ca > cb;
    return a < b;  // QString compares UTF-16 code units
  });
  return tags;
}

QStringList Registry::knownTagsProvider() {
  const auto tasks = taskListProvider().get().read();
  return tasks ? knownTags(*tasks) : QStringList{};
}

StateCell<AsyncValue<std::optional<Profile>>>& Registry::currentProfileProvider() {
  if (!profile_) {
    profile_ =
        std::make_unique<StateCell<AsyncValue<std::optional<Profile>>>>(AsyncValue<std::optional<Profile>>::loading());
    subscribeProfile();
  }
  return *profile_;
}

// Signed out means no subscription and a known empty profile, not a loading state.
void Registry::subscribeProfile() {
  const auto snapshot = authStateProvider().get().read();
  const std::optional<QString> user = snapshot ? snapshot->userId() : std::nullopt;
  profileSubscription_.reset();
  if (!user) {
    profile_->set(AsyncValue<std::optional<Profile>>::data(std::nullopt));
    return;
  }
  profileSubscription_ = std::make_unique<Subscription>(profileRepoProvider().watch(*user).listen(
      this, [this](const std::optional<Profile>& p) { profile_->set(AsyncValue<std::optional<Profile>>::data(p)); },
      [this](std::exception_ptr e) {
        profile_->set(AsyncValue<std::optional<Profile>>::error(e, profile_->get().dataOrPrevious()));
      }));
}

AudioService& Registry::audioService() {
  // A configured service is used when there is one; otherwise a null one is made once and owned
  // here. The same holds for the tray and notification services below.
  if (config_.audio) return *config_.audio;
  if (!nullAudio_) nullAudio_ = std::make_unique<NullAudioService>();
  return *nullAudio_;
}

TrayIconService& Registry::trayService() {
  if (config_.tray) return *config_.tray;
  if (!nullTray_) nullTray_ = std::make_unique<NullTrayIconService>();
  return *nullTray_;
}

NotificationService& Registry::notificationService() {
  if (config_.notifications) return *config_.notifications;
  if (!nullNotifications_) nullNotifications_ = std::make_unique<NullNotificationSetup>();
  return *nullNotifications_;
}

TimerEngine& Registry::timerProvider() {
  if (!timer_) {
    // timerMaker_ must be installed before the first call; after that the engine is made once and
    // kept.
    if (!timerMaker_) throw std::logic_error("Registry::timerProvider: no timer maker installed");
    timer_ = timerMaker_(*this);
  }
  return *timer_;
}

StateCell<AsyncValue<qint64>>& Registry::pomodoroTodayCountProvider() {
  if (!todayCount_) {
    todayCount_ = std::make_unique<StateCell<AsyncValue<qint64>>>(AsyncValue<qint64>::loading());
    // Both counter providers call this; the flag inside makes the watching happen once.
    watchCountInputs();
    refreshCounts();
  }
  return *todayCount_;
}

StateCell<AsyncValue<qint64>>& Registry::pomodoroTotalCountProvider() {
  if (!totalCount_) {
    totalCount_ = std::make_unique<StateCell<AsyncValue<qint64>>>(AsyncValue<qint64>::loading());
    watchCountInputs();
    refreshCounts();
  }
  return *totalCount_;
}

namespace {
// Loads one counter into its cell; a result of an older request than the newest is dropped.
QCoro::Task<> loadCount(QPointer<Registry> registry, StateCell<AsyncValue<qint64>>* cell, bool today,
                        const quint64* generation, quint64 mine) {
  cell->set(AsyncValue<qint64>::loading(cell->get().dataOrPrevious()));
  std::optional<qint64> n;
  std::exception_ptr error;
  try {
    PomodoroRepository& repo = registry->pomodoroRepoProvider();
    auto count = today ? repo.countCompletedWorkToday() : repo.countCompletedWork();
    n = co_await std::move(count);
  } catch (...) {
    error = std::current_exception();
  }
  if (!registry || *generation != mine) co_return;
  cell->set(error ? AsyncValue<qint64>::error(error, cell->get().dataOrPrevious()) : AsyncValue<qint64>::data(*n));
}
}  // namespace

void Registry::watchCountInputs() {
  if (countInputsWatched_) return;
  countInputsWatched_ = true;
  // The counts are the signed-in user's: only a change of user changes them.
  connect(&authServiceProvider(), &AuthService::changed, this,
          [this, owner = std::make_shared<std::optional<QString>>(authServiceProvider().currentUserId())](
              const AuthStateSnapshot& s) {
            if (s.userId() == *owner) return;
            *owner = s.userId();
            refreshCounts();
          });
  connect(&dbProvider(), &AppDatabase::tablesChanged, this, [this](unsigned changed) {
    // Only changes to the sessions table matter, and a reload already queued absorbs the rest of a
    // burst.
    if (!(changed & tables::Sessions) || countRefreshQueued_) return;
    // A burst of session writes (a sync page, a claim) gives one reload.
    countRefreshQueued_ = true;
    // A zero timeout runs once control returns to the event loop, after the current burst of
    // change signals.
    QTimer::singleShot(0, this, [this] {
      countRefreshQueued_ = false;
      refreshCounts();
    });
  });
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, &Registry::onDayTimer);
  dayTimer_ = timer;
  countedDay_ = clock().now().date();
  armDayTimer();
}

void Registry::armDayTimer() {
  const QDateTime now = clock().now();
  // At 23:50 this is 600000 ms, so the timer fires 600050 ms later, just past midnight.
  const qint64 toMidnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
  // At most an hour ahead: timers stand still while the machine sleeps, so a night in suspend is
  // noticed within the hour after waking rather than a day late.
  dayTimer_->start(int(std::clamp<qint64>(toMidnight + 50, 50, 3'600'000)));
}

// Re-arms every time, but reloads only when the date has changed since the last count.
void Registry::onDayTimer() {
  const QDate today = clock().now().date();
  if (today != countedDay_) {
    countedDay_ = today;
    refreshCounts();
  }
  armDayTimer();
}

void Registry::refreshCounts() {
  // Both counters share the new generation, so any load still running from earlier is dropped.
  const quint64 mine = ++countGeneration_;
  if (todayCount_) detach(loadCount(this, todayCount_.get(), true, &countGeneration_, mine));
  if (totalCount_) detach(loadCount(this, totalCount_.get(), false, &countGeneration_, mine));
}

StateCell<std::optional<int>>& Registry::pendingInitialTabProvider() {
  // Starts empty; a deep link's "open" sets the tab index here.
  if (!pendingTab_) pendingTab_ = std::make_unique<StateCell<std::optional<int>>>(std::nullopt);
  return *pendingTab_;
}

}  // namespace qm
