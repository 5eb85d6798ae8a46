#include "core/store_check.h"

#include "support/env.h"
#include "support/store_fixtures.h"

#include <QCryptographicHash>
#include <QFile>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

struct CheckRun {
  int code;
  QString out;
  QString err;
};

CheckRun check(const QString& path) {
  QString o, e;
  QTextStream out(&o), err(&e);
  const int code = runStoreCheck(path, out, err);
  out.flush();
  err.flush();
  return {code, o, e};
}

QByteArray digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST(StoreCheck, AFreshFolderReportsVersion14AndFiveEmptyTables) {
  test::TempDataDir dir;
  const QString path = dir.file(QStringLiteral("sub/quillmere_db.sqlite"));
  const CheckRun r = check(path);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Schema version: 14")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("Integrity: ok")));
  EXPECT_TRUE(r.out.contains(path));
  for (const char* t : {"tasks", "pomodoro_sessions", "session_attributions", "settings", "profiles"}) {
    EXPECT_TRUE(r.out.contains(QStringLiteral("  %1: 0 rows").arg(QLatin1String(t)))) << t;
  }
}

TEST(StoreCheck, AnOlderFileComesOutAtVersion14WithItsRows) {
  test::TempDataDir dir;
  const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
  {
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    test::buildOldSchema(raw, 10);
    raw.exec("INSERT INTO tasks (id, title, created_at, updated_at) VALUES ('a', 'A', 1, 1), ('b', 'B', 1, 1)");
    raw.exec(
        "INSERT INTO pomodoro_sessions (id, task_id, type, started_at, duration_minutes, status, created_at, "
        "updated_at) VALUES ('s', 'a', 'work', 1, 25, 'completed', 1, 1)");
  }
  const CheckRun r = check(path);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Schema version: 14")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("  tasks: 2 rows")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("  session_attributions: 1 row")));
}

TEST(StoreCheck, DamagedFilesAreReportedAndLeftByteForByte) {
  test::TempDataDir dir;
  const QString notDb = dir.file(QStringLiteral("a/quillmere_db.sqlite"));
  const QString corrupt = dir.file(QStringLiteral("b/quillmere_db.sqlite"));
  QDir().mkpath(dir.file(QStringLiteral("a")));
  QDir().mkpath(dir.file(QStringLiteral("b")));
  {
    QFile f(notDb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
  }
  {
    SQLite::Database raw(corrupt.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    test::buildOldSchema(raw, 13);
    raw.exec("PRAGMA user_version = 14");
    raw.exec("CREATE TABLE filler (x TEXT)");
    raw.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO filler SELECT hex(randomblob(200)) FROM n");
  }
  {
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 4096 * 6);
    f.seek(4096 * 4);  // scribble over a b-tree page header
    f.write(QByteArray(300, '\x7f'));
  }
  for (const QString& path : {notDb, corrupt}) {
    SCOPED_TRACE(path.toStdString());
    const QByteArray before = digest(path);
    const CheckRun r = check(path);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("not changed")));
    EXPECT_EQ(digest(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
  }
}

TEST(StoreCheck, AFileLockedByAnotherProgramIsReportedAsLocked) {
  test::TempDataDir dir;
  const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
  SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  other.exec("CREATE TABLE t (x); PRAGMA user_version = 14; BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)");
  const QByteArray before = digest(path);
  const CheckRun r = check(path);  // waits out the busy timeout first
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains(path + QStringLiteral(" is locked by another program"))) << r.err.toStdString();
  other.exec("ROLLBACK");
  EXPECT_EQ(digest(path), before);
}

}  // namespace
}  // namespace qm
