#pragma once

#include "base/clock.h"
#include "data/local/app_database.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "support/env.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace qm::test {

// A task repository over a fresh database, a fake clock, a signed-out auth state and recorded
// reminders, counting `writes`.
class TaskRepositoryFixture : public ::testing::Test {
 protected:
  TaskRepositoryFixture();

  // The stored row (deleted ones too); fails the test when there is none.
  Task row(const QString& id);
  std::optional<Task> find(const QString& id);
  // Every row of the table, deleted ones and templates included.
  QList<Task> allRows();
  // The `writes` delivered since the last call.
  int takeWrites();
  void signIn(const QString& userId);

  TempDataDir dir;
  FakeClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
  AppDatabase db{dir.file(QStringLiteral("quillmere_db.sqlite")), clock};
  AuthService auth;
  RecordingReminders reminders;
  TaskRepository repo{db, auth, reminders};
  int writes = 0;
};

}  // namespace qm::test
