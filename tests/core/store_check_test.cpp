/*
 * Tests runStoreCheck, which inspects a store file at a given path and returns an exit code. It
 * returns 0 for a healthy store and prints the schema version, the integrity result and a row
 * count for each table. It returns 2 for a missing, empty, foreign or locked file, and a non-zero
 * code for damage. Most tests first build the file with raw SQLite and take its SHA-256. They then
 * require the same digest afterwards and no -wal or -shm beside it, because the check must only
 * read.
 */
#include "core/store_check.h"

#include "data/local/app_database.h"
#include "support/await.h"
#include "support/env.h"
#include "support/store_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace qm {
namespace {

using test::await;

// The exit code plus everything written to the output and error streams.
struct CheckRun {
  int code;
  QString out;
  QString err;
};

// QTextStream buffers its writes, so both streams are flushed before their strings are returned;
// otherwise the captured text could be cut short.
CheckRun check(const QString& path) {
  QString o, e;
  QTextStream out(&o), err(&e);
  const int code = runStoreCheck(path, out, err);
  out.flush();
  err.flush();
  return {code, o, e};
}

// A current store, as the application makes it (the check itself creates none).
void makeStore(const QString& path) {
  // Some callers put the store in a subfolder that does not exist yet, such as live/.
  QDir().mkpath(QFileInfo(path).absolutePath());
  AppDatabase made(path);
  // One query is awaited on the application's own connection before made goes out of scope and
  // closes it.
  await(test::asTask(made.run([](SQLite::Database& c) { return c.execAndGet("PRAGMA user_version").getInt(); })));
}

// An unreadable file gives an empty digest, so a file that vanished would not match a real earlier
// hash.
QByteArray digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A check only reads: a folder without a store (a mistyped --data-dir) is refused and stays as it is.
TEST(StoreCheck, AFolderWithoutAStoreIsRefusedAndNothingIsCreated) {
  // Two refusals are covered: a path inside a subfolder that does not exist, and a zero-byte file.
  // Both must exit with 2, and afterwards the subfolder is still absent and the empty file is
  // still 0 bytes long.
  test::TempDataDir dir;
  QFile empty(dir.file(QStringLiteral("empty.sqlite")));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  for (const QString& path : {dir.file(QStringLiteral("sub/quillmere_db.sqlite")), empty.fileName()}) {
    SCOPED_TRACE(path.toStdString());
    const CheckRun r = check(path);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no store at"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nothing was created."))) << r.err.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("sub"))));
  EXPECT_EQ(QFileInfo(empty.fileName()).size(), 0);
}

// Each table line is indented by two spaces and uses "rows" even for zero.
TEST(StoreCheck, AFreshStoreReportsVersion14AndFiveEmptyTables) {
  test::TempDataDir dir;
  const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
  makeStore(path);
  const CheckRun r = check(path);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Schema version: 14")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("Integrity: ok")));
  EXPECT_TRUE(r.out.contains(path));
  for (const char* t : {"tasks", "pomodoro_sessions", "session_attributions", "settings", "profiles"}) {
    EXPECT_TRUE(r.out.contains(QStringLiteral("  %1: 0 rows").arg(QLatin1String(t)))) << t;
  }
}

// The file starts at schema 10 with two tasks and one completed work session on task a. No
// attribution row is inserted here, yet the report shows version 14 and "1 row" in
// session_attributions, singular. That row comes from the single session and its task_id.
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

// Two kinds of damage are tested. The first is 8192 bytes of 'x', which is not a database at all.
// The second is a real schema at version 14, padded with 200 random rows so that the file grows
// past the overwritten offset.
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
    // This guarantees that the 300 bytes written next land inside the file and do not extend it.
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

// Another program's database is refused by name and left exactly as it was, whatever version it
// carries: no switch to WAL (header bytes 18-19), no -wal or -shm file, no exit 0.
TEST(StoreCheck, AnotherProgramsDatabaseIsRefusedUntouched) {
  // The versions lie below, at and above the current 14, and none of them may make a foreign table
  // layout pass. A fresh folder is used for each version, so each iteration checks only its own
  // file.
  for (int version : {0, 5, 14, 20, 1000}) {
    SCOPED_TRACE(version);
    test::TempDataDir dir;
    const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
    {
      SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      raw.exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me')");
      // user_version is set after the notes table exists, so only the version differs between
      // iterations.
      raw.exec("PRAGMA user_version = " + std::to_string(version));
    }
    const QByteArray before = digest(path);
    const CheckRun r = check(path);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("not a Quillmere database"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Integrity: ok")));
    EXPECT_EQ(digest(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
  }
}

// A damaged store in WAL mode (as Quillmere writes it) is read without SQLite creating its -wal and
// -shm files beside it.
TEST(StoreCheck, ADamagedWalStoreLeavesNoJournalFilesBehind) {
  // WAL mode is recorded in the file itself, so the check opens a WAL store. Three hundred
  // settings rows make the file larger than eight times 4096 bytes before a later region is
  // overwritten.
  test::TempDataDir dir;
  const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
  {
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    raw.exec("PRAGMA journal_mode = WAL");
    test::buildOldSchema(raw, 13);
    raw.exec("PRAGMA user_version = 14");
    raw.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO settings SELECT 'k' || i, hex(randomblob(200)) FROM n");
  }
  // The writer has closed, so any -wal that exists after the check must have come from the check.
  ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 4096 * 8);
    f.seek(4096 * 5);
    f.write(QByteArray(300, '\x7f'));
  }
  const QByteArray before = digest(path);
  const CheckRun r = check(path);
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
  EXPECT_EQ(digest(path), before);
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
}

// A store left with its -wal by a process that was killed is healthy: the check reads the journal's
// rows too and says so.
TEST(StoreCheck, AHealthyStoreBesideALeftoverJournalChecksFine) {
  // With autocheckpoint off, the two inserted settings rows stay only in live's -wal. Both files
  // are copied while writer is still open, so closing it cannot merge the journal into the copy
  // first. A fresh store has 0 settings rows, so "2 rows" proves that the check read the journal.
  test::TempDataDir dir;
  const QString live = dir.file(QStringLiteral("live/quillmere_db.sqlite"));
  const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
  makeStore(live);
  {
    SQLite::Database writer(live.toStdString(), SQLite::OPEN_READWRITE);
    writer.exec("PRAGMA wal_autocheckpoint = 0");
    writer.exec("INSERT INTO settings VALUES ('a', '1'), ('b', '2')");
    // What a kill leaves behind: the file and its unmerged journal.
    ASSERT_TRUE(QFile::copy(live, path));
    ASSERT_TRUE(QFile::copy(live + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
  }
  const CheckRun r = check(path);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Integrity: ok")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("  settings: 2 rows"))) << r.out.toStdString();
}

// Needs an ordinary user: permissions do not hold root back.
TEST(StoreCheck, AHealthyStoreInAReadOnlyFolderChecksFine) {
  // Only read and execute are left on the folder, so nothing can be created beside the store.
  // Write permission is restored before any assertion, so the temporary folder can still be
  // removed.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  test::TempDataDir dir;
  const QString folder = dir.file(QStringLiteral("ro"));
  const QString path = folder + QStringLiteral("/quillmere_db.sqlite");
  makeStore(path);
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const CheckRun r = check(path);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("damaged")));
}

// other keeps an exclusive transaction open for the whole check. The check exits with 2 and names
// the path as locked, and after the rollback the file still matches its earlier digest.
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
