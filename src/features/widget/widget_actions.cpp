#include "features/widget/widget_actions.h"

#include "base/clock.h"
#include "base/run_to_completion.h"
#include "core/data_dir.h"
#include "core/registry.h"
#include "core/store_check.h"
#include "data/local/app_database.h"
#include "data/local/daos/settings_dao.h"
#include "data/models/app_settings.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/reminders.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "features/timer/timer_background.h"
#include "features/timer/timer_engine.h"
#include "features/timer/timer_persistence.h"

#include <QTextStream>

#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace qm {

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;

struct ToggleOutcome {
  bool ok = true;
  QString error;
};

// Ticks a task off, or reopens it. A top-level task with open subtasks stays as it is.
QCoro::Task<ToggleOutcome> toggleTask(TaskRepository& tasks, QString id) {
  auto read = tasks.getById(id);
  const std::optional<Task> task = co_await std::move(read);
  // A repeat template is the hidden source of its series, not a task anyone ticks off: completing
  // it would make a second open occurrence.
  if (!task || task->deletedAt || task->isTemplate)
    co_return ToggleOutcome{false, QStringLiteral("no task with the id ") + id.left(100)};
  if (task->isCompleted) {
    auto op = tasks.uncomplete(id);
    co_await std::move(op);
    co_return ToggleOutcome{};
  }
  if (!(task->parentId && !task->parentId->isEmpty())) {
    auto kids = tasks.activeChildrenOf(id);
    const QList<Task> open = co_await std::move(kids);
    if (!open.isEmpty()) co_return ToggleOutcome{};
  }
  auto op = tasks.complete(id);
  co_await std::move(op);
  co_return ToggleOutcome{};
}

}  // namespace

QCoro::Task<TimerState> storedTimerState(SettingsRepository& settings, const Clock& clock) {
  auto loadPrefs = settings.load();
  const AppSettings prefs = co_await std::move(loadPrefs);
  auto loadTimer = readPersistedTimer(settings);
  const PersistedTimer stored = co_await std::move(loadTimer);
  TimerState s;
  s.phase = stored.phaseOrWork();
  s.status = timerStatusFromName(stored.statusText()).value_or(TimerStatus::idle);
  s.totalSeconds = phaseSeconds(s.phase, prefs);
  if (s.status == TimerStatus::running) {
    const auto end = stored.endInstant();
    s.remainingSeconds = end ? static_cast<int>(std::max<qint64>(0, wholeSecondsUntil(clock.now(), *end))) : 0;
  } else if (s.status == TimerStatus::paused) {
    s.remainingSeconds = PersistedTimer::integer(stored.remainingSeconds).value_or(s.totalSeconds);
  } else {
    s.remainingSeconds = s.totalSeconds;
  }
  s.activeTaskId = PersistedTimer::id(stored.activeTaskId);
  co_return s;
}

QCoro::Task<int> runWidgetInBackground(QString uri, QString dataDir, const Clock& clock, QString* error) {
  QString why;
  const std::optional<WidgetAction> action = parseWidgetUri(uri, &why);
  if (!action) {
    if (error) *error = why;
    co_return kUsage;  // nothing opened, nothing written
  }
  // Refused before the action, so a command that cannot refresh the file changes nothing either.
  if (const std::optional<QString> refused = homeWidgetFileRefusal(dataDir)) {
    if (error) *error = *refused;
    co_return kFailed;
  }
  // It writes the timer or a task: a store that `--check` calls damaged is refused, as by `todo`.
  {
    QString report;
    QTextStream reportErr(&report);
    if (const int checked = refuseDamagedStore(databasePath(dataDir), reportErr); checked != 0) {
      reportErr.flush();
      if (error) *error = report.trimmed();
      co_return kFailed;
    }
  }
  AppDatabase db(databasePath(dataDir), clock);
  SettingsRepository settings{SettingsDao(db)};
  AuthService auth;
  NullReminderScheduler reminders;
  PomodoroRepository pomodoros(db, auth, nullptr);
  TaskRepository tasks(db, auth, reminders);
  int code = 0;
  try {
    // The rows of the last signed-in user: their tasks to toggle, their tomatoes for today's count.
    auto readUser = settings.getString(QStringLiteral("_auth_cached_user_id"));
    const std::optional<QString> user = co_await std::move(readUser);
    if (user && !user->isEmpty()) auth.setSnapshot(AuthStateSnapshot{true, AuthUser{*user, QString()}});
    switch (action->kind) {
      case WidgetAction::Kind::ToggleTimer: {
        auto op = toggleTimerInBackground(pomodoros, settings, clock);
        co_await std::move(op);
        break;
      }
      case WidgetAction::Kind::CancelTimer: {
        auto op = cancelTimerInBackground(pomodoros, settings);
        co_await std::move(op);
        break;
      }
      case WidgetAction::Kind::ToggleTask: {
        auto op = toggleTask(tasks, action->taskId);
        const ToggleOutcome outcome = co_await std::move(op);
        if (!outcome.ok) {
          why = outcome.error;
          code = kUsage;
        }
        break;
      }
      case WidgetAction::Kind::Refresh:
        break;
    }
    if (code == 0) {
      auto push = pushHomeWidgetFromStore(tasks, settings, clock, dataDir);
      co_await std::move(push);
    }
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
    code = kFailed;
  }
  db.close();
  if (error) *error = why;
  co_return code;
}

QCoro::Task<bool> performWidgetAction(Registry& registry, QString uri, QString* error) {
  QString why;
  const std::optional<WidgetAction> action = parseWidgetUri(uri, &why);
  if (!action) {
    if (error) *error = why;
    co_return false;
  }
  TimerEngine& engine = registry.timerProvider();
  switch (action->kind) {
    case WidgetAction::Kind::ToggleTimer: {
      // Decided by the engine on its restored state: at start-up the state shown is not yet it.
      auto op = engine.toggle();
      co_await std::move(op);
      break;
    }
    case WidgetAction::Kind::CancelTimer: {
      auto op = engine.abandon();
      co_await std::move(op);
      break;
    }
    case WidgetAction::Kind::ToggleTask: {
      auto op = toggleTask(registry.taskRepoProvider(), action->taskId);
      const ToggleOutcome outcome = co_await std::move(op);
      if (!outcome.ok) {
        if (error) *error = outcome.error;
        co_return false;
      }
      break;
    }
    case WidgetAction::Kind::Refresh:
      break;
  }
  pushHomeWidgetFromRegistry(registry);
  co_return true;
}

void pushHomeWidgetFromRegistry(Registry& registry) {
  const auto list = registry.taskListProvider().get().dataOrPrevious();
  pushHomeWidgetData(registry.config().dataDir, registry.activeTasksProvider(), list.value_or(QList<Task>{}),
                     registry.timerProvider().state(), registry.clock().now());
}

}  // namespace qm

namespace qm {

QCoro::Task<> pushHomeWidgetFromStore(TaskRepository& tasks, SettingsRepository& settings, const Clock& clock,
                                      QString dataDir) {
  // Every live task of the user, completed ones included: the rows list the open ones, and a
  // parent's subtask counts take its completed subtasks too, as the running application counts them.
  auto readTasks = tasks.getAll();
  const QList<Task> all = co_await std::move(readTasks);
  QList<Task> open;
  for (const Task& t : all)
    if (!t.isCompleted) open << t;
  auto readTimer = storedTimerState(settings, clock);
  const TimerState timer = co_await std::move(readTimer);
  QString why;
  if (!pushHomeWidgetData(dataDir, open, all, timer, clock.now(), &why)) throw std::runtime_error(why.toStdString());
}

QCoro::Task<> pushHomeWidgetFromStore(Registry& registry) {
  auto push = pushHomeWidgetFromStore(registry.taskRepoProvider(), registry.settingsRepoProvider(), registry.clock(),
                                      registry.config().dataDir);
  co_await std::move(push);
}

}  // namespace qm
