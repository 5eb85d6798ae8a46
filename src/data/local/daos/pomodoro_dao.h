#pragma once

#include "data/local/app_database.h"
#include "data/local/records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

// Typed queries over `pomodoro_sessions`. Terms used below: live = not soft-deleted; a tomato is a
// live session of type "work" with status "completed". An owner filter without an owner selects the
// rows written while signed out (user_id IS NULL); with one, that account's rows. "now" is taken from
// the database's clock when an operation starts. Every failure arrives as a StoreError.
class PomodoroDao final {
 public:
  explicit PomodoroDao(AppDatabase& db) : db_(&db) {}

  // --- reads ---------------------------------------------------------------------------------
  // Deleted rows too.
  QCoro::Task<std::optional<PomodoroSession>> getById(QString id);
  QCoro::Task<qint64> countCompletedWork(std::optional<QString> owner = std::nullopt);
  // Tomatoes started on today's local date: from its midnight to the next local midnight, so a day of
  // 23 or 25 hours counts exactly its own hours (the history's day buckets agree).
  QCoro::Task<qint64> countCompletedWorkToday(std::optional<QString> owner = std::nullopt);
  // Tomatoes with start <= started_at <= end (whole seconds), newest first. Invalid bounds are refused.
  QCoro::Task<QList<PomodoroSession>> getCompletedWorkByDateRange(QDateTime start, QDateTime end,
                                                                  std::optional<QString> owner = std::nullopt);
  // Only the start times (Unix seconds, ascending) of the same tomatoes: what counting them needs,
  // without decoding whole rows.
  QCoro::Task<QList<qint64>> getCompletedWorkStarts(QDateTime start, QDateTime end,
                                                    std::optional<QString> owner = std::nullopt);
  // Per task, the tomatoes of the same range that belong to it (its live attributions, or for a
  // tomato without any its own task id), newest latest start first; ties keep the attribution order.
  QCoro::Task<QList<TaskTally>> getTaskTallies(QDateTime start, QDateTime end,
                                               std::optional<QString> owner = std::nullopt);
  // Rows with local changes not yet pushed (deleted rows included).
  QCoro::Task<QList<PomodoroSession>> getPendingSync();

  // --- writes (each yields the number of rows changed) ------------------------------------------
  // Insert, or update the present columns of the existing row. id, type, started_at,
  // duration_minutes, status, created_at and updated_at must be present (rejected before any SQL).
  QCoro::Task<int> upsert(PomodoroSessionPatch patch);
  // Exactly the present columns; no stamps of its own. A patch that would empty a required column
  // or carries another row's id is refused before any SQL.
  QCoro::Task<int> updateEntry(QString id, PomodoroSessionPatch patch);
  // Stamps deleted_at and updated_at with one "now" and empties synced_at; an empty list runs no SQL.
  QCoro::Task<int> softDeleteMany(QList<QString> ids);
  // Rows of the cloud, as TaskDao::applyIfNewer and TaskDao::storePushed.
  QCoro::Task<int> applyIfNewer(PomodoroSessionPatch patch);
  QCoro::Task<int> storePushed(PomodoroSessionPatch returned, PomodoroSessionPatch pushed);
  // Gives every row without an owner (deleted rows too) to `owner`, which must not be empty.
  QCoro::Task<int> claimOrphans(QString owner);

 private:
  AppDatabase* db_;
};

}  // namespace qm
