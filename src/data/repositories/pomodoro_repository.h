#pragma once

#include "data/local/daos/pomodoro_dao.h"
#include "data/local/records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class AppDatabase;
class AuthService;

// The life of every timer phase as a row of pomodoro_sessions: opened "running" when the phase
// starts, closed once as "completed" or "abandoned", then annotated, re-linked or deleted. Counters
// and ranges are those of the signed-in user (or of the rows written while signed out). Every local
// change is followed by `writes`, delivered from the event loop after the database work; a call on
// an id without a row changes nothing and still emits it. Store errors reach the caller.
class PomodoroRepository final : public QObject {
  Q_OBJECT
 public:
  PomodoroRepository(AppDatabase& db, AuthService& auth, QObject* parent = nullptr);

  // Records a new "running" phase and returns its id. `type` is "work" or "break"; the planned
  // length is in whole minutes and not negative (anything else is refused before any write).
  QCoro::Task<QString> startSession(int plannedMinutes, std::optional<QString> taskId, QString type);
  // Closes the phase as a tomato; its note is cleared. It ended now, or at `endedAt` when given (a
  // phase that ran out while the application was closed ended at its own end, not at the restart).
  QCoro::Task<> completeSession(QString id, std::optional<QDateTime> endedAt = std::nullopt);
  // Closes the phase as abandoned; its note is kept.
  QCoro::Task<> abandonSession(QString id);
  QCoro::Task<> updateNote(QString id, std::optional<QString> note);
  // Links the session to its first task (none clears the link); the note is cleared.
  QCoro::Task<> attribute(QString id, std::optional<QString> taskId);
  // Soft-deletes the sessions only: their attributions stay live and no task is recounted.
  // `writes` unless the list is empty.
  QCoro::Task<> deleteMany(QList<QString> ids);
  // Gives every session without an owner to `owner`; `writes` only when a row changed.
  QCoro::Task<> claimOrphans(QString owner);

  QCoro::Task<std::optional<PomodoroSession>> getById(QString id);
  QCoro::Task<qint64> countCompletedWork();
  QCoro::Task<qint64> countCompletedWorkToday();
  QCoro::Task<QList<PomodoroSession>> getCompletedWorkByDateRange(QDateTime start, QDateTime end);
  // Start times (Unix seconds, ascending) of the tomatoes in the range.
  QCoro::Task<QList<qint64>> getCompletedWorkStarts(QDateTime start, QDateTime end);
  // Per task, the tomatoes of the range that belong to it, newest latest start first.
  QCoro::Task<QList<TaskTally>> getTaskTallies(QDateTime start, QDateTime end);
  QCoro::Task<QList<PomodoroSession>> getPendingSync();
  // Stores a row received from the cloud as it is. No `writes`.
  QCoro::Task<> applyFromRemote(PomodoroSessionPatch patch);
  // As TaskRepository::applyFromRemoteIfNewer and TaskRepository::storePushed. No `writes`.
  QCoro::Task<bool> applyFromRemoteIfNewer(PomodoroSessionPatch patch);
  QCoro::Task<bool> storePushed(PomodoroSessionPatch returned, PomodoroSession pushed);

 Q_SIGNALS:
  void writes();

 private:
  void emitWrites();
  // The stamps every local change carries, with the session's own id.
  static PomodoroSessionPatch changeOf(const QString& id, const QDateTime& now);
  QCoro::Task<> change(QString id, PomodoroSessionPatch patch);

  AppDatabase& db_;
  AuthService& auth_;
  PomodoroDao dao_;
};

}  // namespace qm
