/*
 * Keeps the set of tasks each pomodoro session counts for. `setAttribute` and
 * `attributeAndRecount` run in the same order: refuse empty ids, de-duplicate the ids, read the
 * time and the signed-in user on the calling side, then make the whole change inside one
 * `db_.transaction`, built around `applyAttribution`. `attributeAndRecount` also rewrites the
 * session's own task link and recounts `completed_pomodoros` for the changed tasks in that same
 * transaction. After a local write, `writes` is posted through the event loop. The read and sync
 * methods hand straight to the DAO and emit nothing.
 */
#include "data/repositories/session_attribution_repository.h"

#include "data/local/app_database.h"
#include "data/local/encoding.h"
#include "data/local/sql.h"
#include "data/local/store_error.h"
#include "data/sync/auth_service.h"

#include <QMetaObject>

#include <utility>

// Every call is made in a statement of its own and its task awaited afterwards: GCC 12 can destroy
// the temporaries of a co_await expression (argument copies, capturing lambdas) twice.

namespace qm {

// The DAO is built on the same `AppDatabase`, so its reads and the transactional writes below work
// on one store.
SessionAttributionRepository::SessionAttributionRepository(AppDatabase& db, AuthService& auth, QObject* parent)
    : QObject(parent), db_(db), auth_(auth), dao_(db) {}

void SessionAttributionRepository::emitWrites() {
  // Queued: listeners get `writes` from the event loop after this call returns, never from inside
  // the caller's coroutine while it is still running.
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT writes(); }, Qt::QueuedConnection);
}

namespace {

void requireIds(const QString& sessionId, const QList<QString>& taskIds) {
  // `contains(QString())` matches both null and "" ids. When both the session id and a task id are
  // empty, the error names `session_id`. For example, session "s1" with ids {"a", ""} is refused
  // on `task_id` before any write.
  if (sessionId.isEmpty() || taskIds.contains(QString())) {
    throw ValidationError(sessionId.isEmpty() ? QStringLiteral("session_id") : QStringLiteral("task_id"),
                          QStringLiteral("Cannot attribute a session: empty session or task id"));
  }
}

// The ids the caller wants, once each, in order of first appearance.
QList<QString> distinctInOrder(const QList<QString>& ids) {
  // For example, {"b","a","b"} gives {"b","a"}: the first "b" fixes its place, and the second is
  // skipped through `seen`.
  QList<QString> out;
  QSet<QString> seen;
  for (const QString& id : ids) {
    if (seen.contains(id)) continue;
    seen.insert(id);
    out.append(id);
  }
  return out;
}

// On the worker: makes the live attributions of the session exactly `wanted`; returns the ids whose
// attribution was removed or added.
QSet<QString> applyAttribution(SQLite::Database& c, const QString& sessionId, const QList<QString>& wanted, qint64 now,
                               const std::optional<QString>& owner) {
  // Only live rows are read. A soft-deleted pair is therefore not in `current`, so a wanted id
  // with such a row reaches the upsert below and is revived.
  const QList<SessionAttribution> live = sql::selectRecords<SessionAttribution>(
      c, QStringLiteral("WHERE session_id = ? AND deleted_at IS NULL ORDER BY created_at ASC, rowid ASC"), {sessionId});
  QSet<QString> current;
  QSet<QString> changed;
  for (const auto& row : live) {
    current.insert(row.taskId);
    // A live id that is still wanted is left alone: no stamps, not counted as changed.
    if (wanted.contains(row.taskId)) continue;
    // Removal is a soft delete. It stamps `deleted_at` and `updated_at` and empties `synced_at`,
    // so the removal is pushed like any other edit.
    sql::execute(c,
                 QStringLiteral("UPDATE session_attributions SET deleted_at = ?, updated_at = ?, synced_at = NULL "
                                "WHERE session_id = ? AND task_id = ?"),
                 {now, now, sessionId, row.taskId});
    changed.insert(row.taskId);
  }
  for (const QString& taskId : wanted) {
    // Ids already live were handled in the first loop; only new or revived pairs are written here.
    if (current.contains(taskId)) continue;
    SessionAttributionPatch p;
    p.sessionId = sessionId;
    p.taskId = taskId;
    p.createdAt = encoding::fromSeconds(now);
    p.updatedAt = encoding::fromSeconds(now);
    // `owner` is empty when nobody is signed in; the row is then written without a user.
    p.userId = owner;
    p.deletedAt = std::nullopt;
    p.syncedAt = std::nullopt;
    const BoundColumns cols = p.bound();
    // The conflict target is the (`session_id`, `task_id`) pair, so a soft-deleted row for the
    // pair is rewritten with `deleted_at` NULL rather than duplicated.
    sql::execute(
        c, sql::upsertSql(SessionAttribution::table, cols, {QStringLiteral("session_id"), QStringLiteral("task_id")}),
        sql::values(cols));
    changed.insert(taskId);
  }
  return changed;
}

}  // namespace

QCoro::Task<QSet<QString>> SessionAttributionRepository::setAttribute(QString sessionId, QList<QString> taskIds) {
  requireIds(sessionId, taskIds);
  const QList<QString> wanted = distinctInOrder(taskIds);
  // One time, taken before the transaction, is used for every stamp of this change, so all rows it
  // touches carry the same second.
  const qint64 now = encoding::toSeconds(db_.now());
  const std::optional<QString> owner = auth_.currentUserId();
  // The removals and additions of one session are one change: all of them or none.
  auto op = db_.transaction(sql::guarded([sessionId, wanted, now, owner](SQLite::Database& c) {
                              return applyAttribution(c, sessionId, wanted, now, owner);
                            }),
                            tables::Attributions);
  const QSet<QString> changed = co_await op;
  // No signal when the live set already matched `wanted`.
  if (!changed.isEmpty()) emitWrites();
  co_return changed;
}

QCoro::Task<QSet<QString>> SessionAttributionRepository::attributeAndRecount(QString sessionId,
                                                                             QList<QString> taskIds) {
  requireIds(sessionId, taskIds);
  const QList<QString> wanted = distinctInOrder(taskIds);
  const qint64 now = encoding::toSeconds(db_.now());
  const std::optional<QString> owner = auth_.currentUserId();
  // The session's own task is the first distinct id. For example, {"b","a","b"} links the session
  // to "b", and an empty list stores NULL.
  const std::optional<QString> primary = wanted.isEmpty() ? std::nullopt : std::optional<QString>(wanted.first());

  // The session's link, its attributions and the tasks' counts agree only together: a failure or a
  // cut-off between them would leave a tomato counted for a task it no longer belongs to.
  auto op = db_.transaction(
      sql::guarded([sessionId, wanted, now, owner, primary](SQLite::Database& c) {
        // The session row is always rewritten (link, cleared note, stamps), even when its
        // attributions do not change.
        sql::execute(c,
                     QStringLiteral("UPDATE pomodoro_sessions SET task_id = ?, note = NULL, updated_at = ?, "
                                    "synced_at = NULL WHERE id = ?"),
                     {primary ? SqlValue(*primary) : SqlValue(nullptr), now, sessionId});
        const QSet<QString> changed = applyAttribution(c, sessionId, wanted, now, owner);
        // Each changed task is recounted from all of its live attributions across every session.
        // For example, a task live in three sessions that loses this one goes from 3 to 2.
        for (const QString& taskId : changed) {
          sql::execute(c,
                       QStringLiteral("UPDATE tasks SET completed_pomodoros = (SELECT COUNT(*) FROM "
                                      "session_attributions a WHERE a.task_id = tasks.id AND a.deleted_at IS NULL), "
                                      "updated_at = ?, synced_at = NULL WHERE id = ?"),
                       {now, taskId});
        }
        return changed;
      }),
      tables::Sessions | tables::Attributions | tables::Tasks);
  const QSet<QString> changed = co_await op;
  // Emitted even when `changed` is empty, because the session row itself was written.
  emitWrites();
  co_return changed;
}

QCoro::Task<QList<SessionAttribution>> SessionAttributionRepository::getForSessions(QList<QString> sessionIds) {
  // Reads go straight to the DAO, outside any transaction, and emit no signal.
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

QCoro::Task<bool> SessionAttributionRepository::applyFromRemoteIfNewer(SessionAttributionPatch patch) {
  // The DAO's result is compared with zero: a positive count means the remote row was written.
  co_return co_await dao_.applyIfNewer(std::move(patch)) > 0;
}

QCoro::Task<bool> SessionAttributionRepository::storePushed(SessionAttributionPatch returned,
                                                            SessionAttribution pushed) {
  // The pushed row is turned into a patch so the DAO can compare the columns that were sent with
  // the row now stored.
  co_return co_await dao_.storePushed(std::move(returned), SessionAttributionPatch::from(pushed)) > 0;
}

QCoro::Task<bool> SessionAttributionRepository::insertIfMissing(SessionAttributionPatch patch) {
  // True only when the DAO reports a row inserted.
  co_return co_await dao_.insertIfMissing(std::move(patch)) > 0;
}

}  // namespace qm
