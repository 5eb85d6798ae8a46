/*
 * Tests SettingsDao on a real AppDatabase in a temporary directory. get returns nullopt for a key
 * never written, set keeps one row per key, and keys and values are handled as plain data.
 * rowCount reads the settings table straight through db.run, so it sees exactly what the DAO
 * stored.
 */
#include "data/local/daos/settings_dao.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/env.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::asTask;
using test::await;

class SettingsDaoTest : public ::testing::Test {
 protected:
  qint64 rowCount() {
    return await(
        asTask(db.run([](SQLite::Database& c) { return c.execAndGet("SELECT COUNT(*) FROM settings").getInt64(); })));
  }

  test::TempDataDir dir;
  AppDatabase db{dir.file(QString::fromLatin1(AppDatabase::fileName))};
  SettingsDao dao{db};
};

TEST_F(SettingsDaoTest, AbsentUntilWrittenAndEmptyTextIsAValue) {
  EXPECT_EQ(await(dao.get("locale")), std::nullopt);
  await(dao.set("locale", ""));
  EXPECT_EQ(await(dao.get("locale")), std::optional<QString>(""));
  await(dao.set("other", QString()));  // a null text is stored as empty, never as NULL
  EXPECT_EQ(await(dao.get("other")), std::optional<QString>(""));
}

// The second set overwrites the first value in place rather than adding a row.
TEST_F(SettingsDaoTest, SecondSetReplacesTheValueInOneRow) {
  await(dao.set("workDuration", "25"));
  await(dao.set("workDuration", "50"));
  EXPECT_EQ(await(dao.get("workDuration")), std::optional<QString>("50"));
  EXPECT_EQ(rowCount(), 1);
}

// A key holding SQL text and a value with quotes, placeholders and non-ASCII text round-trip
// unchanged. The prefix "k" finds nothing, and the table still holds exactly one row.
TEST_F(SettingsDaoTest, OutsideTextIsOnlyData) {
  const QString key = QStringLiteral("k'; DROP TABLE settings; --");
  const QString value = QStringLiteral("番茄 🍅 \"quoted\" ' %s ?");
  await(dao.set(key, value));
  EXPECT_EQ(await(dao.get(key)), std::optional<QString>(value));
  EXPECT_EQ(await(dao.get("k")), std::nullopt);
  EXPECT_EQ(rowCount(), 1);
}

}  // namespace
}  // namespace qm
