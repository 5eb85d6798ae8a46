// Exports and backups of a store whose texts are hard to carry: Chinese, commas, quotes, line breaks,
// empty texts beside NULLs. What was exported reads back exactly; a failure leaves nothing behind;
// the live store is never a target; a backup taken while another connection writes passes the check.

#include "cli/export_command.h"
#include "core/data_dir.h"
#include "core/store_check.h"
#include "data/export/export_error.h"
#include "data/export/store_exports.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "support/await.h"
#include "support/task_repository_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace qm {
namespace {

using test::await;
using Row = QList<std::optional<QString>>;

// RFC 4180 as read by a careful reader: a quoted empty field is an empty text, a bare one is NULL.
QList<Row> parseCsv(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  QList<Row> rows;
  Row row;
  QString field;
  bool quoted = false, inQuotes = false, any = false;
  auto endField = [&] {
    row << (quoted || !field.isEmpty() ? std::optional<QString>(field) : std::nullopt);
    field.clear();
    quoted = false;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    any = true;
    if (inQuotes) {
      if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        inQuotes = false;
      } else {
        field += c;
      }
    } else if (c == u'"') {
      inQuotes = quoted = true;
    } else if (c == u',') {
      endField();
    } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      endField();
      rows << row;
      row.clear();
      ++i;
      any = false;
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(any) << "the last row has no CRLF";
  return rows;
}

class StoreExportTest : public test::TaskRepositoryFixture {
 protected:
  StoreExportTest() {
    clock.set(QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC));
  }

  // Tasks, a tomato for two of them and a break with a note, all with texts that need quoting.
  void seed() {
    const QStringList titles = {QStringLiteral("买土豆，再买番茄"), QStringLiteral("He said \"done\", twice"),
                                QStringLiteral("line one\nline two\r\nline three"), QStringLiteral("🍅 #专注 focus"),
                                QStringLiteral(" leading and trailing ")};
    for (const QString& t : titles) {
      NewTaskOptions o;
      o.notes = t.size() % 2 ? std::optional<QString>(QStringLiteral("note, with \"quotes\"\nand a line")) : QString();
      ids << await(repo.create(t, o)).id;
    }
    PomodoroRepository pomodoros(db, auth);
    SessionAttributionRepository attributions(db, auth);
    const QString work = await(pomodoros.startSession(25, ids[0], QStringLiteral("work")));
    await(pomodoros.completeSession(work));
    await(attributions.setAttribute(work, {ids[0], ids[3]}));
    const QString rest = await(pomodoros.startSession(5, std::nullopt, QStringLiteral("break")));
    await(pomodoros.updateNote(rest, QStringLiteral("茶, \"tea\"\n")));
  }

  // Every row of a table as stored, NULLs kept apart from texts.
  QList<Row> stored(const QString& table) {
    SQLite::Database c(QFile::encodeName(db.path()).toStdString(), SQLite::OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT * FROM " + table.toUtf8();
    sqlite3_prepare_v2(c.getHandle(), sql.constData(), -1, &st, nullptr);
    QList<Row> rows;
    Row header;
    for (int i = 0; i < sqlite3_column_count(st); ++i) header << QString::fromUtf8(sqlite3_column_name(st, i));
    rows << header;
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (sqlite3_column_type(st, i) == SQLITE_NULL) {
          r << std::nullopt;
        } else {
          r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        }
      }
      rows << r;
    }
    sqlite3_finalize(st);
    return rows;
  }

  qint64 taskCount() { return stored(QStringLiteral("tasks")).size() - 1; }

  QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList(QStringList{QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden);
  }

  QList<QString> ids;
};

TEST_F(StoreExportTest, CsvAndJsonReadBackExactly) {
  seed();
  const QString out = dir.file(QStringLiteral("out"));
  const ExportSummary csv = await(exportStoreAsync(db, ExportFormat::csv, out));
  EXPECT_EQ(csv.tasks, ids.size());
  EXPECT_EQ(csv.sessions, 2);
  EXPECT_EQ(csv.attributions, 2);
  for (const QString& table : exportedTables()) {
    SCOPED_TRACE(table.toStdString());
    QFile f(QDir(out).filePath(csvFileName(table)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(parseCsv(bytes), stored(table));
  }

  await(exportStoreAsync(db, ExportFormat::json, out));
  QFile f(QDir(out).filePath(jsonFileName()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(root.value(QStringLiteral("schemaVersion")).toInt(), AppDatabase::schemaVersion);
  for (const QString& table : exportedTables()) {
    SCOPED_TRACE(table.toStdString());
    const QList<Row> expected = stored(table);
    const QJsonArray rows = root.value(table).toArray();
    ASSERT_EQ(rows.size(), expected.size() - 1);
    for (qsizetype r = 0; r < rows.size(); ++r) {
      const QJsonObject row = rows[r].toObject();
      for (qsizetype c = 0; c < expected[0].size(); ++c) {
        const QJsonValue v = row.value(*expected[0][c]);
        const std::optional<QString> got =
            v.isNull() ? std::nullopt : std::optional<QString>(v.isString() ? v.toString() : QString::number(v.toInteger()));
        EXPECT_EQ(got, expected[r + 1][c]) << expected[0][c]->toStdString();
      }
    }
  }
  EXPECT_TRUE(leftovers(out).isEmpty());
}

TEST_F(StoreExportTest, AnExportThatCannotBeWrittenFailsAndReplacesNothing) {
  seed();
  QFile blocker(dir.file(QStringLiteral("a-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A folder that already holds an older export, one of whose names is now taken by a folder.
  const QString older = dir.file(QStringLiteral("older"));
  QDir().mkpath(older + QStringLiteral("/pomodoro_sessions.csv"));
  QFile previous(older + QStringLiteral("/tasks.csv"));
  ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
  previous.write("kept");
  previous.close();

  struct Case {
    QString folder;
    ExportError::Kind kind;
  };
  const Case cases[] = {
      {dir.file(QStringLiteral("a-file/inside")), ExportError::Kind::FolderNotWritable},
      {dir.file(QStringLiteral("a-file")), ExportError::Kind::FolderNotWritable},
      {older, ExportError::Kind::TargetIsFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    try {
      await(exportStoreAsync(db, ExportFormat::csv, c.folder));
      ADD_FAILURE() << "the export succeeded";
    } catch (const ExportError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
      EXPECT_FALSE(e.message().isEmpty());
    }
  }
  QFile kept(older + QStringLiteral("/tasks.csv"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "kept");
  EXPECT_TRUE(leftovers(older).isEmpty());
  EXPECT_EQ(taskCount(), ids.size());
}

TEST_F(StoreExportTest, TheLiveStoreIsNeverATarget) {
  seed();
  const QString store = db.path();
  const QString folder = QFileInfo(store).absolutePath();
  QFile::link(store, dir.file(QStringLiteral("link-to-store")));
  std::error_code ec;
  std::filesystem::create_hard_link(QFile::encodeName(store).toStdString(),
                                    QFile::encodeName(dir.file(QStringLiteral("hard-link"))).toStdString(), ec);
  QStringList targets = {store, folder + QStringLiteral("/./quillmere_db.sqlite"), folder,
                         dir.file(QStringLiteral("link-to-store")), store + QStringLiteral("-wal")};
  if (!ec) targets << dir.file(QStringLiteral("hard-link"));
  const QByteArray before = [&] {
    QFile f(store);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    try {
      await(backupStoreAsync(db, target));
      ADD_FAILURE() << "the backup went ahead";
    } catch (const ExportError& e) {
      EXPECT_EQ(e.kind(), ExportError::Kind::TargetIsStore);
    }
    try {
      await(exportCalendarAsync(db, target));
      ADD_FAILURE() << "the calendar export went ahead";
    } catch (const ExportError& e) {
      EXPECT_TRUE(e.kind() == ExportError::Kind::TargetIsStore || e.kind() == ExportError::Kind::TargetIsFolder);
    }
  }
  QFile after(store);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("link-to-store"))).isSymLink());
  EXPECT_TRUE(leftovers(folder).isEmpty());
  EXPECT_EQ(taskCount(), ids.size());
}

TEST_F(StoreExportTest, ABackupTakenDuringWritesPassesTheCheckAndOpensAsADataFolder) {
  seed();
  // Another process's connection keeps writing while the backups run.
  AppDatabase other(db.path(), clock);
  TaskRepository writer(other, auth, reminders);
  auto writes = [](TaskRepository* repo) -> QCoro::Task<> {
    for (int i = 0; i < 150; ++i) co_await repo->create(QStringLiteral("写入 %1, \"quoted\"").arg(i));
  };
  auto writing = writes(&writer);
  QStringList backups;
  for (int i = 0; i < 3; ++i) {
    const QString folder = dir.file(QStringLiteral("copy%1").arg(i));
    QDir().mkpath(folder);
    backups << await(backupStoreAsync(db, folder)).file;
  }
  await(std::move(writing));
  const QString file = dir.file(QStringLiteral("named.sqlite"));
  EXPECT_EQ(await(backupStoreAsync(db, file)).file, QFileInfo(file).absoluteFilePath());
  backups << file;

  for (const QString& backup : backups) {
    SCOPED_TRACE(backup.toStdString());
    EXPECT_FALSE(QFile::exists(backup + QStringLiteral("-wal")));
    QString report, errors;
    QTextStream out(&report), err(&errors);
    EXPECT_EQ(runStoreCheck(backup, out, err), 0) << errors.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Integrity: ok"))) << report.toStdString();
  }
  // A copy made into a folder is that folder's store.
  AppDatabase copy(databasePath(dir.file(QStringLiteral("copy0"))), clock);
  auto count = copy.run([](SQLite::Database& c) {
    return static_cast<qint64>(c.execAndGet("SELECT count(*) FROM tasks").getInt64());
  });
  const qint64 rows = await(test::asTask(std::move(count)));
  EXPECT_GE(rows, ids.size());
  EXPECT_LE(rows, ids.size() + 150);
}

TEST_F(StoreExportTest, TheCommandLineSaysWhatItWroteOrWhyNot) {
  seed();
  struct Case {
    bool backup;
    QStringList args;
    int code;
    const char* says;
  };
  const QString out = dir.file(QStringLiteral("cli"));
  const Case cases[] = {
      {false, {"--format", "csv", out}, 0, "tasks.csv"},
      {false, {"--format=json", out}, 0, "quillmere-export.json"},
      {false, {"--format", "ics", out + "/due.ics"}, 0, "due.ics"},
      {false, {"--format", "xml", out}, 2, "unknown format xml"},
      {false, {out}, 2, "needs --format"},
      {false, {"--format", "csv"}, 2, "needs --format"},
      {true, {}, 2, "one destination"},
      {true, {db.path()}, 1, "the Quillmere store itself"},
      {true, {out + "/b.sqlite"}, 0, "b.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QString printed, errors;
    QTextStream o(&printed), e(&errors);
    const int code = c.backup ? runBackupCommand(c.args, db, o, e) : runExportCommand(c.args, db, o, e);
    o.flush();
    e.flush();
    EXPECT_EQ(code, c.code) << errors.toStdString();
    EXPECT_TRUE((printed + errors).contains(QLatin1String(c.says))) << (printed + errors).toStdString();
  }
}

}  // namespace
}  // namespace qm
