// What exports and backups find at their targets: leftovers of killed runs, journals of a crashed
// store, a store another Quillmere has open, files of other programs, a missing store, a set of files
// that can only be written in part.

#include "cli/export_command.h"
#include "core/store_check.h"
#include "data/export/export_error.h"
#include "data/export/store_exports.h"
#include "data/export/target_file.h"
#include "support/await.h"
#include "support/task_repository_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

using test::await;

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

qint64 tasksIn(const QString& store) {
  SQLite::Database c(QFile::encodeName(store).toStdString(), SQLite::OPEN_READONLY);
  return c.execAndGet("SELECT count(*) FROM tasks").getInt64();
}

int check(const QString& store) {
  QString report, errors;
  QTextStream out(&report), err(&errors);
  return runStoreCheck(store, out, err);
}

class ExportTargetsTest : public test::TaskRepositoryFixture {
 protected:
  void seed(int tasks) {
    for (int i = 0; i < tasks; ++i) await(repo.create(QStringLiteral("task %1").arg(i)));
  }
};

// Killed runs leave ".NAME.PID.XXXXXX.part" files (and a journal, and a previous target kept aside);
// the next run for that name removes those whose process is gone, and nothing else.
TEST_F(ExportTargetsTest, TemporaryFilesOfKilledRunsAreRemovedByTheNextRun) {
  seed(3);
  const QString out = dir.file(QStringLiteral("out"));
  QDir().mkpath(out);
  const QString live = QStringLiteral(".tasks.csv.%1.Live01.part").arg(QCoreApplication::applicationPid());
  const QStringList stale = {QStringLiteral(".tasks.csv.999999999.AbCdEf.part"),
                             QStringLiteral(".tasks.csv.999999999.AbCdEf.part.old"),
                             QStringLiteral(".quillmere_db.sqlite.999999998.XyZ123.part"),
                             QStringLiteral(".quillmere_db.sqlite.999999998.XyZ123.part-journal")};
  const QStringList kept = {live, QStringLiteral(".tasks.csv.notours.part"),
                            QStringLiteral("tasks.csv.999999999.AbCdEf.part")};
  for (const QString& name : stale + kept) writeFile(QDir(out).filePath(name), "left over");

  await(exportStoreAsync(db, ExportFormat::csv, out, std::nullopt));
  await(backupStoreAsync(db, out));
  for (const QString& name : stale) EXPECT_FALSE(QFile::exists(QDir(out).filePath(name))) << name.toStdString();
  for (const QString& name : kept) EXPECT_TRUE(QFile::exists(QDir(out).filePath(name))) << name.toStdString();
}

// When one rename of a set fails, the ones already done are taken back: the earlier file returns, a
// file that was not there is gone again, and no temporary file is left.
TEST_F(ExportTargetsTest, ASetOfFilesIsReplacedWholeOrNotAtAll) {
  const QString folder = dir.file(QStringLiteral("set"));
  QDir().mkpath(folder + QStringLiteral("/c.csv/inside"));  // a rename over it fails
  writeFile(folder + QStringLiteral("/a.csv"), "earlier a");
  {
    TargetFile a(folder + QStringLiteral("/a.csv")), b(folder + QStringLiteral("/b.csv")),
        c(folder + QStringLiteral("/c.csv"));
    for (TargetFile* f : {&a, &b, &c}) f->write(QByteArray("new"));
    EXPECT_THROW(commitAll({&a, &b, &c}), ExportError);
  }
  EXPECT_EQ(readAll(folder + QStringLiteral("/a.csv")), "earlier a");
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/b.csv")));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.csv")});
}

TEST_F(ExportTargetsTest, AFailedExportTakesBackTheFoldersItMade) {
  seed(1);
  // The third table cannot be read: the export fails after making its folders.
  await(test::asTask(
      db.run([](SQLite::Database& c) { return c.exec("ALTER TABLE session_attributions RENAME TO gone"); })));
  const QString made = dir.file(QStringLiteral("new"));
  EXPECT_THROW(await(exportStoreAsync(db, ExportFormat::csv, made + QStringLiteral("/deeper"), std::nullopt)),
               ExportError);
  EXPECT_FALSE(QFileInfo::exists(made));
}

// A crash of a Quillmere started on the backup's folder leaves journals beside the old target;
// SQLite would apply them to the new copy at its first open. They go before the copy is put in place,
// and the copy is checked again where it lies.
TEST_F(ExportTargetsTest, JournalsBesideTheTargetNeverReachTheBackup) {
  seed(20);
  const QString target = dir.file(QStringLiteral("backup.sqlite"));
  // A -wal whose frames are valid for any file: written by a connection still open, then copied.
  const QString other = dir.file(QStringLiteral("other.sqlite"));
  QByteArray staleWal;
  {
    SQLite::Database c(QFile::encodeName(other).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    c.exec("PRAGMA journal_mode=WAL");
    c.exec(
        "CREATE TABLE t (x); INSERT INTO t SELECT randomblob(3000) FROM (WITH r(i) AS (SELECT 1 UNION ALL "
        "SELECT i + 1 FROM r WHERE i < 40) SELECT i FROM r)");
    staleWal = readAll(other + QStringLiteral("-wal"));
  }
  ASSERT_FALSE(staleWal.isEmpty());
  struct Case {
    const char* suffix;
    QByteArray bytes;
  };
  const Case cases[] = {{"-wal", staleWal}, {"-shm", QByteArray(32768, '\x01')}, {"-journal", QByteArray(512, '\x02')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    await(backupStoreAsync(db, target));
    writeFile(target + QLatin1String(c.suffix), c.bytes);
    const BackupSummary summary = await(backupStoreAsync(db, target));
    EXPECT_EQ(summary.tasks, 20);
    for (const char* journal : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(QFile::exists(target + QLatin1String(journal)));
    EXPECT_EQ(check(target), 0);
    EXPECT_EQ(tasksIn(target), 20);
  }
}

TEST_F(ExportTargetsTest, AStoreAnotherQuillmereHasOpenIsNotReplaced) {
  seed(2);
  const QString live = dir.file(QStringLiteral("live/quillmere_db.sqlite"));
  QDir().mkpath(QFileInfo(live).absolutePath());
  {
    AppDatabase running(live, clock);
    TaskRepository tasks(running, auth, reminders);
    await(tasks.create(QStringLiteral("kept")));
    const QByteArray before = readAll(live);
    for (ReplaceRule rule : {ReplaceRule::ownKindOnly, ReplaceRule::anything}) {
      try {
        await(backupStoreAsync(db, live, rule));
        ADD_FAILURE() << "a store in use was replaced";
      } catch (const ExportError& e) {
        EXPECT_EQ(e.kind(), ExportError::Kind::TargetInUse) << e.message().toStdString();
      }
    }
    EXPECT_EQ(readAll(live), before);
    EXPECT_EQ(await(tasks.getAll()).size(), 1);
  }
  // Closed, it is an earlier copy like any other.
  EXPECT_EQ(await(backupStoreAsync(db, live, ReplaceRule::ownKindOnly)).tasks, 2);
}

struct CommandRun {
  int code;
  QString said;
};

CommandRun command(bool backup, const QStringList& args, AppDatabase& store) {
  QString printed, errors;
  QTextStream o(&printed), e(&errors);
  const int code = backup ? runBackupCommand(args, store, o, e) : runExportCommand(args, store, o, e);
  o.flush();
  e.flush();
  return {code, printed + errors};
}

// The command line replaces only what it writes itself (a Quillmere store, an earlier export) unless
// --force is given, and never reads a store that is not there.
TEST_F(ExportTargetsTest, TheCommandLineReplacesOnlyItsOwnFilesAndNeedsAStore) {
  seed(1);
  const QString notes = dir.file(QStringLiteral("notes.txt"));
  const QString csv = dir.file(QStringLiteral("csv"));
  const QString ics = dir.file(QStringLiteral("due.ics"));
  writeFile(notes, "my notes");
  const QString pipe = dir.file(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  writeFile(ics, "BEGIN:VCALENDAR\r\nPRODID:-//Someone else//EN\r\n");
  QDir().mkpath(csv);
  writeFile(csv + QStringLiteral("/tasks.csv"), "my own table");

  struct Case {
    bool backup;
    QStringList args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {true, {notes}, 1, "is not a Quillmere store; give --force"},
      {true, {pipe}, 1, "is not a Quillmere store; give --force"},  // never opened, so never waited on
      {true, {"--force", pipe}, 0, "1 tasks"},
      {false, {"--format", "csv", csv}, 1, "is not a Quillmere export; give --force"},
      {false, {"--format", "ics", ics}, 1, "give --force"},
      {true, {"--force", notes}, 0, "1 tasks"},
      {true, {notes}, 0, "notes.txt"},  // now a Quillmere store
      {false, {"--format", "csv", "--force", csv}, 0, "1 tasks"},
      {false, {"--format", "csv", csv}, 0, "1 tasks"},  // an earlier export
      {false, {"--format", "json", csv}, 0, "quillmere-export.json"},
      {false, {"--format", "json", csv}, 0, "quillmere-export.json"},
      {false, {"--format", "ics", "--force", ics}, 0, "due.ics"},
      {false, {"--format", "ics", ics}, 0, "due.ics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandRun r = command(c.backup, c.args, db);
    EXPECT_EQ(r.code, c.code) << r.said.toStdString();
    EXPECT_TRUE(r.said.contains(QLatin1String(c.says))) << r.said.toStdString();
    if (c.code != 0 && c.backup) {
      EXPECT_EQ(readAll(notes), "my notes");
    }
  }
  EXPECT_EQ(check(notes), 0);

  // A mistyped data folder: refused, and neither a store nor an export folder appears.
  const QString typo = dir.file(QStringLiteral("typo"));
  AppDatabase missing(typo + QStringLiteral("/quillmere_db.sqlite"), clock);
  for (bool backup : {false, true}) {
    const CommandRun r = command(backup,
                                 backup ? QStringList{dir.file(QStringLiteral("b.sqlite"))}
                                        : QStringList{"--format", "csv", dir.file(QStringLiteral("fresh"))},
                                 missing);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.said.contains(QStringLiteral("no Quillmere store in"))) << r.said.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(typo));
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("fresh"))));
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("b.sqlite"))));
}

// The command line has no sign-in: it exports the account the window last knew to be signed in.
TEST_F(ExportTargetsTest, TheCommandLineExportsTheLastSignedInAccount) {
  await(repo.create(QStringLiteral("signed out")));
  signIn(QStringLiteral("user-a"));
  await(repo.create(QStringLiteral("of a")));
  await(repo.create(QStringLiteral("also of a")));
  const QString out = dir.file(QStringLiteral("out"));
  EXPECT_TRUE(command(false, {"--format", "csv", out}, db).said.contains(QStringLiteral("1 tasks")));
  await(test::asTask(db.run([](SQLite::Database& c) {
    return c.exec("INSERT INTO settings (key, value) VALUES ('_auth_cached_user_id', 'user-a')");
  })));
  EXPECT_TRUE(command(false, {"--format", "csv", out}, db).said.contains(QStringLiteral("2 tasks")));
}

// A full disk is said as such, and the folder the export made is gone again. The disk is a small
// tmpfs mounted for this thread alone (its own mount namespace), so this needs root.
TEST_F(ExportTargetsTest, AFullDiskIsSaidAndTheMadeFolderRemoved) {
  seed(300);
  const QString disk = dir.file(QStringLiteral("disk"));
  QDir().mkpath(disk);
  const QByteArray mountPoint = QFile::encodeName(disk);
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small disk here (needs root)";
  }
  // On this thread, with a connection of its own: the store's worker would not see this mount.
  db.close();
  SQLite::Database c(QFile::encodeName(db.path()).toStdString(), SQLite::OPEN_READONLY);
  for (ExportFormat format : {ExportFormat::csv, ExportFormat::json}) {
    try {
      exportStore(c, format, disk + QStringLiteral("/new/deeper"), clock.now(), std::nullopt);
      ADD_FAILURE() << "the export fitted";
    } catch (const ExportError& e) {
      EXPECT_EQ(e.kind(), ExportError::Kind::DiskFull);
      EXPECT_TRUE(e.message().contains(QStringLiteral("the disk is full"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(disk + QStringLiteral("/new")));
  }
  try {
    backupStore(c, disk + QStringLiteral("/copy.sqlite"));
    ADD_FAILURE() << "the backup fitted";
  } catch (const ExportError& e) {
    EXPECT_EQ(e.kind(), ExportError::Kind::DiskFull) << e.message().toStdString();
  }
  EXPECT_TRUE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  ::umount(mountPoint.constData());
}

}  // namespace
}  // namespace qm
