#pragma once

#include "data/local/app_database.h"
#include "data/local/records.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

// Typed queries over `session_attributions`, one row per (session, task). A live row has no
// deleted_at; a removed row keeps its key and is revived by an upsert that empties deleted_at.
// "now" is taken from the database's clock when an operation starts. Every failure arrives as a
// StoreError.
class SessionAttributionDao final {
 public:
  explicit SessionAttributionDao(AppDatabase& db) : db_(&db) {}

  // --- reads ---------------------------------------------------------------------------------
  // Live rows of the session, oldest first (rows created in the same second in insertion order).
  QCoro::Task<QList<SessionAttribution>> getBySession(QString sessionId);
  // The row with that key, live or removed.
  QCoro::Task<std::optional<SessionAttribution>> getBySessionAndTask(QString sessionId, QString taskId);
  // Live rows of any of the sessions; an empty list runs no SQL.
  QCoro::Task<QList<SessionAttribution>> getForSessions(QList<QString> sessionIds);
  QCoro::Task<qint64> countLiveForTask(QString taskId);
  // Rows with local changes not yet pushed (removed rows included).
  QCoro::Task<QList<SessionAttribution>> getPendingSync();

  // --- writes (each yields the number of rows changed) ------------------------------------------
  // Insert, or update the present columns of the existing row. session_id, task_id, created_at and
  // updated_at must be present (rejected before any SQL).
  QCoro::Task<int> upsert(SessionAttributionPatch patch);
  // Rows of the cloud, as TaskDao::applyIfNewer and TaskDao::storePushed.
  QCoro::Task<int> applyIfNewer(SessionAttributionPatch patch);
  QCoro::Task<int> storePushed(SessionAttributionPatch returned, SessionAttributionPatch pushed);
  // Inserts the row only when no row (live or removed) has its key; yields 1 when inserted.
  QCoro::Task<int> insertIfMissing(SessionAttributionPatch patch);
  // Stamps deleted_at and updated_at with one "now" and empties synced_at (a removed row too); 0 when
  // there is no such row.
  QCoro::Task<int> softDelete(QString sessionId, QString taskId);

 private:
  AppDatabase* db_;
};

}  // namespace qm
