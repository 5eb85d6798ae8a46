#pragma once

// `quillmere widget URI`: a home-widget action from a status bar or a script. With an instance
// running, app_main forwards the URI to it (its live timer engine and repositories act); otherwise
// runWidgetCommand acts on the store with its own connection, for the last signed-in user
// ("_auth_cached_user_id"), and refreshes widget.json.

#include "core/services/home_widget.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

#include <qcoro/qcorotask.h>

class QTextStream;

namespace qm {

class Clock;
class Registry;
class SettingsRepository;
class TaskRepository;

// The action with no instance running. A malformed URI, an unknown host, or a missing or unknown task
// id changes nothing: one line on `err`, exit code 2 (1 when the store fails). 0 on success.
int runWidgetCommand(QString uri, QString dataDir, QTextStream& err);
QCoro::Task<int> runWidgetInBackground(QString uri, QString dataDir, const Clock& clock, QString* error);

// The action in the running application, on its live engine and repositories; then a widget push.
// False (with the reason in `error`) for a URI runWidgetCommand would refuse.
QCoro::Task<bool> performWidgetAction(Registry& registry, QString uri, QString* error);

// Writes widget.json from the registry's current list and timer (the running application).
void pushHomeWidgetFromRegistry(Registry& registry);

// The timer as its stored keys describe it (no engine needed): phase, status and remaining seconds.
QCoro::Task<TimerState> storedTimerState(SettingsRepository& settings, const Clock& clock);

// Writes widget.json from what the store holds now: the open tasks of the signed-in user and the
// stored timer keys. For a process that has just started (quick add), whose task list is still
// loading and whose engine has not restored, so the registry's state would read as no tasks and an
// idle timer.
QCoro::Task<> pushHomeWidgetFromStore(Registry& registry);
// The same over given repositories; the tasks are those of the repositories' signed-in user. A file
// that cannot be written (refused or failing) is raised as an error with the reason.
QCoro::Task<> pushHomeWidgetFromStore(TaskRepository& tasks, SettingsRepository& settings, const Clock& clock,
                                      QString dataDir);

// Keeps widget.json in step with the running application: a burst of changes of the task list or the
// timer gives one push 500 ms after its first change (a ticking timer pushes at most twice a second).
// Nothing is pushed before the task list has data, so a start-up never wipes the file to no tasks.
class HomeWidgetPusher final : public QObject {
  Q_OBJECT
 public:
  explicit HomeWidgetPusher(Registry& registry, QObject* parent = nullptr);

 private:
  void schedule();
  bool timerValuesChanged();
  Registry& registry_;
  QTimer debounce_;
  std::optional<TimerState> lastTimer_;
  qint64 lastEnd_ = 0;
};

}  // namespace qm
