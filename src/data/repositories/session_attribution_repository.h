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
  // any write. A failing step leaves the earlier steps written and emits nothing.
  QCoro::Task<QSet<QString>> setAttribute(QString sessionId, QList<QString> taskIds);

  QCoro::Task<QList<SessionAttribution>> getForSessions(QList<QString> sessionIds);
  QCoro::Task<qint64> countLiveForTask(QString taskId);
  QCoro::Task<std::optional<SessionAttribution>> getBySessionAndTask(QString sessionId, QString taskId);
  QCoro::Task<QList<SessionAttribution>> getPendingSync();
  // Stores a row received from the cloud as it is. No `writes`.
  QCoro::Task<> applyFromRemote(SessionAttributionPatch patch);

 Q_SIGNALS:
  void writes();

 private:
  void emitWrites();

  AppDatabase& db_;
  AuthService& auth_;
  SessionAttributionDao dao_;
};

}  // namespace qm
