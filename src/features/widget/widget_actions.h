#pragma once

// Home-widget actions (quillmere://toggle_timer, toggle_task, refresh_widget) and widget.json pushes.
// In the running application an action runs on its live engine and repositories; in a process of its
// own (`quillmere widget URI` with no window) it runs on the store with its own connection, for the
// last signed-in user ("_auth_cached_user_id"), and refreshes widget.json.

#include "core/services/home_widget.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace qm {

class Clock;
class Registry;
class SettingsRepository;
class TaskRepository;

// The action with no instance running. A malformed URI, an unknown host, or a missing or unknown task
// id changes nothing: the reason in `error` and code 2 (1 when the store fails). 0 on success.
QCoro::Task<int> runWidgetInBackground(QString uri, QString dataDir, const Clock& clock, QString* error);

// The action in the running application, on its live engine and repositories; then a widget push.
// False (with the reason in `error`) for a URI runWidgetInBackground would refuse.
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

}  // namespace qm
