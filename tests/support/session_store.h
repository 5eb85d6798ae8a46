#pragma once

// A temporary store with a fake clock and an auth service, plus raw-SQL helpers for the session,
// attribution and task rows that the session and attribution tests set up and inspect.

#include "base/clock.h"
#include "data/local/app_database.h"
#include "data/local/records.h"
#include "data/sync/auth_service.h"
#include "support/env.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace qm::test {

class SessionStoreTest : public ::testing::Test {
 protected:
  SessionStoreTest();

  // A complete session row, stamped and unsynced, ready for insertSessions.
  static PomodoroSessionPatch session(const QString& id, const QString& type, const QString& status,
                                      const QDateTime& startedAt, std::optional<QString> owner = std::nullopt);
  static SessionAttributionPatch attribution(const QString& sessionId, const QString& taskId, const QDateTime& at,
                                             std::optional<QDateTime> deletedAt = std::nullopt);

  // Plain INSERTs, bypassing the code under test.
  void insertSessions(const QList<PomodoroSessionPatch>& rows);
  void insertAttributions(const QList<SessionAttributionPatch>& rows);
  void insertTask(const QString& id, qint64 completedPomodoros);

  std::optional<PomodoroSession> readSession(const QString& id);
  QList<SessionAttribution> readAttributions(const QString& sessionId);  // every row, by task id
  qint64 completedPomodoros(const QString& taskId);
  qint64 count(const QString& table);

  void signIn(const QString& userId);

  // Counts `writes` of a repository; queued deliveries are let through before reading.
  template <typename Repo>
  void countWrites(Repo& repo) {
    QObject::connect(&repo, &Repo::writes, &repo, [this] { ++writes_; });
  }
  int writesSeen();

  TempDataDir dir_;
  FakeClock clock_;
  AppDatabase db_;
  AuthService auth_;
  int writes_ = 0;
};

}  // namespace qm::test
