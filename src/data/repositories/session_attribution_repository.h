#pragma once

#include "data/local/daos/session_attribution_dao.h"
#include "data/local/records.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class AppDatabase;
class AuthService;

// Which tasks each finished work phase counts for. It does not recount tasks itself: a caller that
// changes attributions recounts the tasks reported as changed (countLiveForTask, then the task
// repository's setCompletedPomodoros). Local changes are followed by `writes`, delivered from the
// event loop after the database work. Store errors reach the caller.
class SessionAttributionRepository final : public QObject {
  Q_OBJECT
 public:
  SessionAttributionRepository(AppDatabase& db, AuthService& auth, QObject* parent = nullptr);

  // Makes the session's live attributions exactly the distinct ids of `taskIds` and returns the ids
  // whose attribution was removed or added (a removed pair is revived, not duplicated). Ids kept on
  // both sides are untouched. One `writes` when the result is not empty. Empty ids are refused before
  // any write. One transaction: a failure leaves nothing written and emits nothing.
  QCoro::Task<QSet<QString>> setAttribute(QString sessionId, QList<QString> taskIds);
  // The whole attribution of a finished work phase as one transaction: the session's own task becomes
  // the first id (none for an empty list) and its note is cleared, its live attributions become
  // exactly `taskIds` (as setAttribute), and every task whose attribution changed gets its
  // completed_pomodoros recounted from its live attributions. All of it is written or none. Returns
  // the changed task ids; one `writes` (the sync picks up all three tables).
  QCoro::Task<QSet<QString>> attributeAndRecount(QString sessionId, QList<QString> taskIds);

  QCoro::Task<QList<SessionAttribution>> getForSessions(QList<QString> sessionIds);
  QCoro::Task<qint64> countLiveForTask(QString taskId);
  QCoro::Task<std::optional<SessionAttribution>> getBySessionAndTask(QString sessionId, QString taskId);
  QCoro::Task<QList<SessionAttribution>> getPendingSync();
  // Stores a row received from the cloud as it is. No `writes`.
  QCoro::Task<> applyFromRemote(SessionAttributionPatch patch);
  // As TaskRepository::applyFromRemoteIfNewer and TaskRepository::storePushed. No `writes`.
  QCoro::Task<bool> applyFromRemoteIfNewer(SessionAttributionPatch patch);
  QCoro::Task<bool> storePushed(SessionAttributionPatch returned, SessionAttribution pushed);
  // Inserts the row only when the pair has no row at all (a removed one included); true when
  // inserted. No `writes`.
  QCoro::Task<bool> insertIfMissing(SessionAttributionPatch patch);

 Q_SIGNALS:
  void writes();

 private:
  void emitWrites();

  AppDatabase& db_;
  AuthService& auth_;
  SessionAttributionDao dao_;
};

}  // namespace qm
