/*
 * Turns each step of a timer phase into a write on its pomodoro_sessions row through the dao, and
 * forwards reads scoped to the signed-in user. startSession inserts the row; the other local
 * changes build a patch from changeOf and go through change, which writes it and then queues
 * `writes`. The remote and push methods write through the dao without the signal, and the read
 * methods hand back the dao's task directly.
 */
#include "data/repositories/pomodoro_repository.h"

#include "data/local/app_database.h"
#include "data/local/store_error.h"
#include "data/sync/auth_service.h"

#include <QMetaObject>

#include <QUuid>
#include <utility>

// Every call is made in a statement of its own and its task awaited afterwards: GCC 12 can destroy
// the temporaries of a co_await expression (argument copies, capturing lambdas) twice.

namespace qm {

PomodoroRepository::PomodoroRepository(AppDatabase& db, AuthService& auth, QObject* parent)
    : QObject(parent), db_(db), auth_(auth), dao_(db) {}

// Queued, so receivers run from the event loop after the write has finished and never inside the
// caller's coroutine.
void PomodoroRepository::emitWrites() {
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT writes(); }, Qt::QueuedConnection);
}

// Every local change carries a fresh updatedAt and an empty syncedAt alongside the id; callers add
// only the columns they change.
PomodoroSessionPatch PomodoroRepository::changeOf(const QString& id, const QDateTime& now) {
  PomodoroSessionPatch p;
  p.id = id;
  p.updatedAt = now;
  p.syncedAt = std::nullopt;
  return p;
}

// The signal follows the awaited write, so a write that throws emits nothing.
QCoro::Task<> PomodoroRepository::change(QString id, PomodoroSessionPatch patch) {
  auto step = dao_.updateEntry(id, patch);
  co_await std::move(step);
  emitWrites();
}

// Both checks throw before any database call, so a refused start leaves no row behind.
QCoro::Task<QString> PomodoroRepository::startSession(int plannedMinutes, std::optional<QString> taskId, QString type) {
  if (type != QLatin1String("work") && type != QLatin1String("break")) {
    throw ValidationError(QStringLiteral("type"),
                          QStringLiteral("A session's type is \"work\" or \"break\", not \"%1\"").arg(type));
  }
  if (plannedMinutes < 0) {
    throw ValidationError(QStringLiteral("duration_minutes"),
                          QStringLiteral("A session's planned length cannot be negative (%1)").arg(plannedMinutes));
  }
  const QDateTime now = db_.now();
  // The id is a random UUID, unlike the name-based ids of repeat occurrences, since each started
  // phase is a new session.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  PomodoroSessionPatch p;
  p.id = id;
  p.taskId = taskId;
  p.type = type;
  p.startedAt = now;
  p.durationMinutes = qint64(plannedMinutes);
  p.status = QStringLiteral("running");
  p.createdAt = now;
  p.updatedAt = now;
  // The owner is whoever is signed in when the phase starts.
  p.userId = auth_.currentUserId();
  auto step = dao_.upsert(p);
  co_await std::move(step);
  emitWrites();
  co_return id;
}

QCoro::Task<> PomodoroRepository::completeSession(QString id, std::optional<QDateTime> endedAt) {
  const QDateTime now = db_.now();
  PomodoroSessionPatch p = changeOf(id, now);
  p.status = QStringLiteral("completed");
  // A phase that ran out while the application was closed passes its own end instant here.
  p.endedAt = endedAt.value_or(now);
  p.note = std::nullopt;
  auto step = change(id, p);
  co_await std::move(step);
}

QCoro::Task<> PomodoroRepository::abandonSession(QString id) {
  const QDateTime now = db_.now();
  PomodoroSessionPatch p = changeOf(id, now);
  p.status = QStringLiteral("abandoned");
  p.endedAt = now;
  auto step = change(id, p);
  co_await std::move(step);
}

QCoro::Task<> PomodoroRepository::updateNote(QString id, std::optional<QString> note) {
  PomodoroSessionPatch p = changeOf(id, db_.now());
  p.note = note;
  auto step = change(id, p);
  co_await std::move(step);
}

QCoro::Task<> PomodoroRepository::attribute(QString id, std::optional<QString> taskId) {
  PomodoroSessionPatch p = changeOf(id, db_.now());
  p.taskId = taskId;
  p.note = std::nullopt;
  auto step = change(id, p);
  co_await std::move(step);
}

QCoro::Task<> PomodoroRepository::deleteMany(QList<QString> ids) {
  // An empty list returns before touching the store and emits nothing.
  if (ids.isEmpty()) co_return;
  auto step = dao_.softDeleteMany(ids);
  co_await std::move(step);
  emitWrites();
}

QCoro::Task<> PomodoroRepository::claimOrphans(QString owner) {
  auto claim = dao_.claimOrphans(owner);
  // The dao reports how many rows it gave an owner; zero means nothing changed, so no signal.
  const int claimed = co_await std::move(claim);
  if (claimed > 0) emitWrites();
}

// Not a coroutine: the dao's task is returned as it is and awaited by the caller.
QCoro::Task<std::optional<PomodoroSession>> PomodoroRepository::getById(QString id) {
  return dao_.getById(id);
}

QCoro::Task<qint64> PomodoroRepository::countCompletedWork() {
  // Counts only the current user's completed work sessions.
  return dao_.countCompletedWork(auth_.currentUserId());
}

QCoro::Task<qint64> PomodoroRepository::countCompletedWorkToday() {
  return dao_.countCompletedWorkToday(auth_.currentUserId());
}

QCoro::Task<QList<PomodoroSession>> PomodoroRepository::getCompletedWorkByDateRange(QDateTime start, QDateTime end) {
  return dao_.getCompletedWorkByDateRange(start, end, auth_.currentUserId());
}

QCoro::Task<QList<qint64>> PomodoroRepository::getCompletedWorkStarts(QDateTime start, QDateTime end) {
  return dao_.getCompletedWorkStarts(start, end, auth_.currentUserId());
}

QCoro::Task<QList<TaskTally>> PomodoroRepository::getTaskTallies(QDateTime start, QDateTime end) {
  return dao_.getTaskTallies(start, end, auth_.currentUserId());
}

QCoro::Task<QList<PomodoroSession>> PomodoroRepository::getPendingSync() {
  return dao_.getPendingSync();
}

QCoro::Task<> PomodoroRepository::applyFromRemote(PomodoroSessionPatch patch) {
  auto step = dao_.upsert(patch);
  co_await std::move(step);
}

QCoro::Task<bool> PomodoroRepository::applyFromRemoteIfNewer(PomodoroSessionPatch patch) {
  // True when the dao reports a changed row, that is, when the remote row was applied.
  co_return co_await dao_.applyIfNewer(std::move(patch)) > 0;
}

QCoro::Task<bool> PomodoroRepository::storePushed(PomodoroSessionPatch returned, PomodoroSession pushed) {
  // The pushed session is turned into a patch so the dao can compare it with the stored row; true
  // when that stored row changed.
  co_return co_await dao_.storePushed(std::move(returned), PomodoroSessionPatch::from(pushed)) > 0;
}

}  // namespace qm
