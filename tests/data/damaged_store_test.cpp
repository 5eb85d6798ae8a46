// A store that shows any sign of damage is used for nothing more: every statement fails with an error
// naming the file, the file is not written, and watched lists deliver that error.

#include "data/local/app_database.h"
#include "data/local/store_error.h"
#include "data/repositories/reminders.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"
#include "support/await.h"
#include "support/env.h"
#include "support/store_fixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

QByteArray digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A store with a few hundred tasks (several pages of rows and indexes), closed and checkpointed.
void fillStore(const QString& path) {
  AppDatabase db(path);
  test::insertPlainTasks(db, 400);
  db.close();
}

struct Damage {
  const char* name;
  int firstPage;
  int pages;
};

class DamagedStoreTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStoreTest, EveryStatementIsRefusedAndTheFileIsNotWritten) {
  test::TempDataDir dir;
  const QString path = dir.file(QString::fromLatin1(AppDatabase::fileName));
  fillStore(path);
  test::damagePages(path, GetParam().firstPage, GetParam().pages);
  const QByteArray before = digest(path);

  AppDatabase db(path);
  AuthService auth;
  NullReminderScheduler reminders;
  TaskRepository repo(db, auth, reminders);
  QSignalSpy damaged(&db, &AppDatabase::damaged);
  std::optional<std::exception_ptr> listError;
  auto sub = repo.watchAll().listen(
      &db, [](const QList<Task>&) {}, [&](std::exception_ptr e) { listError = e; });

  for (int attempt = 0; attempt < 2; ++attempt) {  // the first statement finds it; the next is refused
    try {
      await(repo.create(QStringLiteral("one more")));
      ADD_FAILURE() << "a write into a damaged store succeeded";
    } catch (const StoreDamagedError& e) {
      EXPECT_EQ(e.path(), path);
      EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("--check"))) << e.message().toStdString();
    }
  }
  EXPECT_THROW(await(repo.getAllActive()), StoreDamagedError);
  ASSERT_TRUE(test::waitUntil([&] { return listError.has_value() && damaged.size() == 1; }));
  EXPECT_THROW(std::rethrow_exception(*listError), StoreDamagedError);
  db.close();
  EXPECT_EQ(digest(path), before);
}

// Page 1 is the header (not a database); the pages after it hold the tables and indexes, which the
// quick check at open reads even where no statement goes.
INSTANTIATE_TEST_SUITE_P(Pages, DamagedStoreTest,
                         ::testing::Values(Damage{"Header", 1, 1}, Damage{"TablesAndIndexes", 3, 4},
                                           Damage{"LastPages", 12, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
