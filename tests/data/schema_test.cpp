#include "data/local/app_database.h"
#include "data/local/records.h"
#include "data/local/schema.h"
#include "support/await.h"
#include "support/env.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::asTask;
using test::await;

QStringList master(SQLite::Database& db, const char* type) {
  QStringList names;
  SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
  q.bind(1, type);
  while (q.executeStep()) names << QString::fromUtf8(q.getColumn(0).getText());
  return names;
}

TEST(Schema, NewFileHasVersion14FiveTablesEightIndexesInOrder) {
  test::TempDataDir dir;
  AppDatabase db(dir.file(QString::fromLatin1(AppDatabase::fileName)));
  const auto [version, tablesList, indexes] = await(asTask(db.run([](SQLite::Database& c) {
    return std::tuple{schema::userVersion(c), master(c, "table"), master(c, "index")};
  })));
  EXPECT_EQ(version, 14);
  EXPECT_EQ(tablesList, (QStringList{"tasks", "pomodoro_sessions", "session_attributions", "settings", "profiles"}));
  EXPECT_EQ(indexes, (QStringList{"idx_tasks_deleted_at", "idx_tasks_parent_id", "idx_tasks_completed",
                                  "idx_tasks_repeat_instance", "idx_sessions_started_at", "idx_sessions_status_type",
                                  "idx_attributions_session", "idx_attributions_task"}));
}

}  // namespace
}  // namespace qm
