/*
 * Runs each history load as a detached coroutine that reads sessions, potatoes, attributions and
 * tasks in turn. After every await it checks that the loader still exists and that no newer load
 * has started, and stops quietly otherwise, so only the newest load can clear pending_ and emit.
 * Task lookups go in two rounds: first the ids named by tallies, attributions or own task ids,
 * then the parents of all tasks gathered.
 */
#include "features/history/logic/history_loader.h"

#include "base/async.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"

#include <QPointer>
#include <QSet>

#include <exception>

namespace qm::history {

HistoryLoader::HistoryLoader(PomodoroRepository& sessions, SessionAttributionRepository& attributions,
                             TaskRepository& tasks, QObject* parent)
    : QObject(parent), sessions_(sessions), attributions_(attributions), tasks_(tasks) {}

quint64 HistoryLoader::load(Window window, Window period, bool counted) {
  // Raising latest_ before the coroutine starts means any earlier run sees a newer number at its
  // next check and stops.
  const quint64 mine = ++latest_;
  pending_ = true;
  // self is a QPointer, so after each await the coroutine can tell whether the loader was
  // destroyed.
  detach(run(QPointer<HistoryLoader>(this), mine, window, period, counted), QStringLiteral("History load failed: "));
  return mine;
}

QCoro::Task<> HistoryLoader::run(QPointer<HistoryLoader> self, quint64 mine, Window window, Window period,
                                 bool counted) {
  HistoryData data;
  QString error;
  try {
    PomodoroRepository& sessions = self->sessions_;
    SessionAttributionRepository& attributions = self->attributions_;
    TaskRepository& tasks = self->tasks_;
    QSet<QString> wanted;
    if (counted) {
      data.tomatoStarts = co_await sessions.getCompletedWorkStarts(window.start, window.end);
      if (!self || self->latest_ != mine) co_return;
      data.tallies = co_await sessions.getTaskTallies(period.start, period.end);
      if (!self || self->latest_ != mine) co_return;
      for (const TaskTally& t : std::as_const(*data.tallies)) wanted.insert(t.taskId);
    } else {
      data.tomatoes = co_await sessions.getCompletedWorkByDateRange(window.start, window.end);
      if (!self || self->latest_ != mine) co_return;
    }
    data.potatoes = co_await tasks.getCompletedByDateRange(window.start, window.end);
    if (!self || self->latest_ != mine) co_return;

    QList<QString> inPeriod;
    // In counted mode data.tomatoes is not filled here, so no attributions are read and the wanted
    // ids come from the tallies alone.
    for (const PomodoroSession& s : data.tomatoes) {
      if (period.contains(s.startedAt)) inPeriod.append(s.id);
    }
    if (!inPeriod.isEmpty()) {
      const QList<SessionAttribution> rows = co_await attributions.getForSessions(inPeriod);
      if (!self || self->latest_ != mine) co_return;
      for (const SessionAttribution& a : rows) data.attributions[a.sessionId].append(a.taskId);
    }
    for (const auto& ids : std::as_const(data.attributions)) {
      for (const QString& id : ids) wanted.insert(id);
    }
    for (const PomodoroSession& s : data.tomatoes) {
      if (s.taskId && !s.taskId->isEmpty() && period.contains(s.startedAt)) wanted.insert(*s.taskId);
    }
    // Potatoes already loaded need no second lookup; only ids still absent go to tasksForIds.
    for (const Task& t : data.potatoes) data.tasks.insert(t.id, t);
    QSet<QString> missing;
    for (const QString& id : std::as_const(wanted)) {
      if (!data.tasks.contains(id)) missing.insert(id);
    }
    if (!missing.isEmpty()) {
      const QHash<QString, Task> found = co_await tasks.tasksForIds(missing);
      if (!self || self->latest_ != mine) co_return;
      data.tasks.insert(found);
    }
    QSet<QString> parents;
    for (const Task& t : std::as_const(data.tasks)) {
      // Parents are looked up once, not recursively: a parent's own parent is not fetched.
      if (t.parentId && !data.tasks.contains(*t.parentId)) parents.insert(*t.parentId);
    }
    if (!parents.isEmpty()) {
      const QHash<QString, Task> found = co_await tasks.tasksForIds(parents);
      if (!self || self->latest_ != mine) co_return;
      data.tasks.insert(found);
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  // A superseded or orphaned run returns without touching pending_, which belongs to the newest
  // load.
  if (!self) co_return;
  if (self->latest_ != mine) co_return;
  self->pending_ = false;
  if (!error.isEmpty()) {
    Q_EMIT self->failed(mine, error);
  } else {
    Q_EMIT self->loaded(mine, data);
  }
}

}  // namespace qm::history
