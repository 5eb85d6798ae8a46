#include "data/repositories/session_attribution_repository.h"

#include "data/local/app_database.h"
#include "data/local/store_error.h"
#include "data/sync/auth_service.h"

#include <QMetaObject>

#include <utility>

// Every call is made in a statement of its own and its task awaited afterwards: GCC 12 can destroy
// the temporaries of a co_await expression (argument copies, capturing lambdas) twice.

namespace qm {

SessionAttributionRepository::SessionAttributionRepository(AppDatabase& db, AuthService& auth, QObject* parent)
    : QObject(parent), db_(db), auth_(auth), dao_(db) {}

void SessionAttributionRepository::emitWrites() {
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT writes(); }, Qt::QueuedConnection);
}

QCoro::Task<QSet<QString>> SessionAttributionRepository::setAttribute(QString sessionId, QList<QString> taskIds) {
  if (sessionId.isEmpty() || taskIds.contains(QString())) {
    throw ValidationError(sessionId.isEmpty() ? QStringLiteral("session_id") : QStringLiteral("task_id"),
                          QStringLiteral("Cannot attribute a session: empty session or task id"));
  }
  // The ids the caller wants, once each, in order of first appearance.
  QList<QString> wanted;
  QSet<QString> wantedSet;
  for (const QString& id : taskIds) {
    if (!wantedSet.contains(id)) {
      wantedSet.insert(id);
      wanted.append(id);
    }
  }

  auto read = dao_.getBySession(sessionId);
  const QList<SessionAttribution> live = co_await std::move(read);
  QSet<QString> current;
  for (const auto& row : live) current.insert(row.taskId);
  const QDateTime now = db_.now();
  const std::optional<QString> owner = auth_.currentUserId();

  QSet<QString> changed;
  for (const auto& row : live) {
    if (wantedSet.contains(row.taskId)) continue;
    auto step = dao_.softDelete(sessionId, row.taskId);
    co_await std::move(step);
    changed.insert(row.taskId);
  }
  for (const QString& taskId : wanted) {
    if (current.contains(taskId)) continue;
    SessionAttributionPatch p;
    p.sessionId = sessionId;
    p.taskId = taskId;
    p.createdAt = now;
    p.updatedAt = now;
    p.userId = owner;
    p.deletedAt = std::nullopt;
    p.syncedAt = std::nullopt;
    auto step = dao_.upsert(p);
    co_await std::move(step);
    changed.insert(taskId);
  }
  if (!changed.isEmpty()) emitWrites();
  co_return changed;
}

QCoro::Task<QList<SessionAttribution>> SessionAttributionRepository::getForSessions(QList<QString> sessionIds) {
  return dao_.getForSessions(sessionIds);
}

QCoro::Task<qint64> SessionAttributionRepository::countLiveForTask(QString taskId) {
  return dao_.countLiveForTask(taskId);
}

QCoro::Task<std::optional<SessionAttribution>> SessionAttributionRepository::getBySessionAndTask(QString sessionId,
                                                                                                 QString taskId) {
  return dao_.getBySessionAndTask(sessionId, taskId);
}

QCoro::Task<QList<SessionAttribution>> SessionAttributionRepository::getPendingSync() {
  return dao_.getPendingSync();
}

QCoro::Task<> SessionAttributionRepository::applyFromRemote(SessionAttributionPatch patch) {
  auto step = dao_.upsert(patch);
  co_await std::move(step);
}

}  // namespace qm
