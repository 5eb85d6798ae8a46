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
#include <SQLiteCpp/Statement.h>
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
  // A small state machine over UTF-16 characters. inQuotes tracks being inside quotes, quoted
  // records that the current field had quotes even if it is empty, and any tracks text seen since
  // the last row ended. Traced, `"",,x` followed by CRLF gives {"", null, "x"}.
  const QString text = QString::fromUtf8(bytes);
  QList<Row> rows;
  Row row;
  QString field;
  bool quoted = false, inQuotes = false, any = false;
  auto endField = [&] {
    // A field that had quotes or holds text is a string; a bare empty field is NULL.
    row << (quoted || !field.isEmpty() ? std::optional<QString>(field) : std::nullopt);
    field.clear();
    quoted = false;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    any = true;
    if (inQuotes) {
      // Inside quotes, a doubled quote stands for one literal quote and consumes both characters.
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
      // any is reset at each row end, so text after the last CRLF makes the expectation below
      // fail.
      any = false;
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(any) << "the last row has no CRLF";
  return rows;
}

// The clock is fixed in UTC, so exportedAt is the same in the export and in the reference JSON
// that is built from clock.now().
class StoreExportTest : public test::TaskRepositoryFixture {
 protected:
  StoreExportTest() {
    clock.set(QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC));
  }

  // Tasks, a tomato for two of them and a break with a note, all with texts that need quoting.
  void seed() {
    // Whether a task gets the awkward note or an empty one depends on its title length. For
    // example, the first title has 8 UTF-16 units, which is even, so its notes are empty.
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
    // One completed work session on ids[0] is attributed to two tasks, and one break without a
    // task carries a note. This gives the 2 sessions and 2 attributions that the exports count.
    const QString work = await(pomodoros.startSession(25, ids[0], QStringLiteral("work")));
    await(pomodoros.completeSession(work));
    await(attributions.setAttribute(work, {ids[0], ids[3]}));
    const QString rest = await(pomodoros.startSession(5, std::nullopt, QStringLiteral("break")));
    await(pomodoros.updateNote(rest, QStringLiteral("茶, \"tea\"\n")));
  }

  // Every row of a table as stored, NULLs kept apart from texts.
  QList<Row> stored(const QString& table) {
    // A separate read-only connection with the raw sqlite3 API is used, so a NULL can be told
    // apart from an empty text by column type. The first row returned holds the column names.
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

  // One row less, for the header.
  qint64 taskCount() { return stored(QStringLiteral("tasks")).size() - 1; }

  // Hidden files matching ".*.part*" in the folder; an empty list means no partial file was left
  // behind.
  QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList(QStringList{QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden);
  }

  QList<QString> ids;
};

// Every table's CSV must have no UTF-8 byte-order mark and must parse to exactly the stored rows,
// header included, in the same order. The JSON must have one object per row whose values, looked
// up by column name, equal the stored texts.
TEST_F(StoreExportTest, CsvAndJsonReadBackExactly) {
  seed();
  const QString out = dir.file(QStringLiteral("out"));
  const ExportSummary csv = await(exportStoreAsync(db, ExportFormat::csv, out, std::nullopt));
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

  await(exportStoreAsync(db, ExportFormat::json, out, std::nullopt));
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
      await(exportStoreAsync(db, ExportFormat::csv, c.folder, std::nullopt));
      // Reached only when no ExportError is thrown.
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

// The targets reach the live store by its own path, by a path with "/./" in it, by its folder, by
// a symbolic link, by its -wal path and, where supported, by a hard link. The backup must refuse
// each one as the store. The calendar export may also refuse the folder target as a folder.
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
  // A hard link can fail, for example across file systems, and then that target is left out.
  if (!ec) targets << dir.file(QStringLiteral("hard-link"));
  // The store's bytes are taken once, so every refused attempt is compared against the same
  // content.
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
      await(exportCalendarAsync(db, target, std::nullopt));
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

// other is a second connection on the same file that creates 150 tasks while three backups are
// taken into folders. The test also checks that a backup to a file path reports that path in
// absolute form.
TEST_F(StoreExportTest, ABackupTakenDuringWritesPassesTheCheckAndOpensAsADataFolder) {
  seed();
  // Another process's connection keeps writing while the backups run.
  AppDatabase other(db.path(), clock);
  TaskRepository writer(other, auth, reminders);
  auto writes = [](TaskRepository* repo) -> QCoro::Task<> {
    for (int i = 0; i < 150; ++i) co_await repo->create(QStringLiteral("写入 %1, \"quoted\"").arg(i));
  };
  // writing holds the coroutine, which is awaited only after the folder backups, so the backups
  // run alongside its writes.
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
    // Each backup must pass the store check and have no -wal file beside it.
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

// Each case names the command, its arguments, the expected exit code and a text that must appear
// in the combined output. A missing destination and a missing format both produce "needs
// --format".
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
    // Both streams are flushed before their texts are read.
    const int code = c.backup ? runBackupCommand(c.args, db, o, e) : runExportCommand(c.args, db, o, e);
    o.flush();
    e.flush();
    EXPECT_EQ(code, c.code) << errors.toStdString();
    EXPECT_TRUE((printed + errors).contains(QLatin1String(c.says))) << (printed + errors).toStdString();
  }
}

// What the JSON export wrote before it streamed: the whole document built with QJsonDocument.
QByteArray jsonAsQtWritesIt(SQLite::Database& c, const QDateTime& now) {
  // The reference document is built in memory: the header fields, then each table's rows keyed by
  // column name, with each value typed by its SQLite storage class. Blobs and texts both go
  // through the text branch. QJsonObject keeps its keys sorted, so the streamed export has to
  // write them in that order too.
  QJsonObject root;
  root.insert(QStringLiteral("app"), QStringLiteral("Quillmere"));
  root.insert(QStringLiteral("schemaVersion"), AppDatabase::schemaVersion);
  root.insert(QStringLiteral("exportedAt"), now.toUTC().toString(Qt::ISODate));
  for (const QString& table : exportedTables()) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.getHandle(), ("SELECT * FROM " + table.toUtf8()).constData(), -1, &st, nullptr);
    QJsonArray rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
      QJsonObject row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_NULL:
            row.insert(name, QJsonValue::Null);
            break;
          case SQLITE_INTEGER:
            row.insert(name, QJsonValue(qint64(sqlite3_column_int64(st, i))));
            break;
          case SQLITE_FLOAT:
            row.insert(name, sqlite3_column_double(st, i));
            break;
          default:
            row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                               sqlite3_column_bytes(st, i)));
        }
      }
      rows.append(row);
    }
    sqlite3_finalize(st);
    root.insert(table, rows);
  }
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// An unreadable file gives an empty array, so the byte comparison fails instead of stopping the
// test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts that are hard to write as JSON (a byte-order mark, bytes that are not UTF-8, NUL and other
// control characters, surrogates, U+2028), numbers at the edges of 64 bits, reals and a blob, streamed
// byte for byte as QJsonDocument wrote them; and an empty table.
TEST_F(StoreExportTest, StreamedJsonIsByteForByteWhatQtWrites) {
  // The updates rewrite rows 1 to 5 by rowid with awkward texts and 64-bit integer edges, put
  // reals into sort_order, and make the session note a real. Both JSON files are built from the
  // same connection and the same fixed clock time.
  seed();
  auto exec = [this](const char* sql) {
    await(test::asTask(db.run([sql](SQLite::Database& c) { return c.exec(sql); })));
  };
  const char* const updates[] = {
      "UPDATE tasks SET title = CAST(x'EFBBBF41' AS TEXT) WHERE rowid = 1",
      "UPDATE tasks SET title = CAST(x'41FF42C0AFEDA080F09F8D85E280A8' AS TEXT), notes = x'00FF10' WHERE rowid = 2",
      "UPDATE tasks SET title = 'a' || char(0, 1, 8, 9, 10, 12, 13, 31, 127) || '\\/\"', "
      "estimated_pomodoros = 9223372036854775807 WHERE rowid = 3",
      "UPDATE tasks SET sort_order = 1.5, completed_pomodoros = -9223372036854775808 WHERE rowid = 4",
      "UPDATE tasks SET sort_order = 1e300, estimated_pomodoros = 9007199254740993 WHERE rowid = 5",
      "UPDATE pomodoro_sessions SET note = 0.1 WHERE note IS NOT NULL",
  };
  for (const char* sql : updates) exec(sql);
  const QString out = dir.file(QStringLiteral("json"));
  await(exportStoreAsync(db, ExportFormat::json, out, std::nullopt));
  // clock.now() is captured by value, so the reference's exportedAt matches the export's.
  const QByteArray expected =
      await(test::asTask(db.run([now = clock.now()](SQLite::Database& c) { return jsonAsQtWritesIt(c, now); })));
  EXPECT_EQ(readAll(QDir(out).filePath(jsonFileName())), expected);

  // With every attribution deleted, the table must still be written as an empty array.
  exec("DELETE FROM session_attributions");
  await(exportStoreAsync(db, ExportFormat::json, out, std::nullopt));
  const QByteArray withoutAttributions =
      await(test::asTask(db.run([now = clock.now()](SQLite::Database& c) { return jsonAsQtWritesIt(c, now); })));
  EXPECT_EQ(readAll(QDir(out).filePath(jsonFileName())), withoutAttributions);
}

// The screens' rule: a signed-in user sees their own rows, a signed-out user the rows written while
// signed out; attributions go with their session. An export holds exactly that.
TEST_F(StoreExportTest, AnExportHoldsTheRowsOfOneAccount) {
  // plant adds a task, a completed session and an attribution under whoever is signed in. Traced:
  // one set is planted signed out, two as user-a and one as user-b. Each owner's CSV, JSON and
  // calendar must hold exactly that owner's rows, and "nobody" gets none.
  PomodoroRepository pomodoros(db, auth);
  SessionAttributionRepository attributions(db, auth);
  auto plant = [&](const QString& title) {
    const QString task = await(repo.create(title)).id;
    const QString session = await(pomodoros.startSession(25, task, QStringLiteral("work")));
    await(pomodoros.completeSession(session));
    await(attributions.setAttribute(session, {task}));
  };
  plant(QStringLiteral("signed out"));
  signIn(QStringLiteral("user-a"));
  plant(QStringLiteral("of a"));
  plant(QStringLiteral("also of a"));
  signIn(QStringLiteral("user-b"));
  plant(QStringLiteral("of b"));
  // A deadline puts every task into the calendar as well.
  await(test::asTask(
      db.run([](SQLite::Database& c) { return c.exec("UPDATE tasks SET deadline = 1893456000"); })));

  struct Case {
    std::optional<QString> owner;
    QStringList titles;
  };
  const Case cases[] = {
      {std::nullopt, {QStringLiteral("signed out")}},
      {QStringLiteral("user-a"), {QStringLiteral("of a"), QStringLiteral("also of a")}},
      {QStringLiteral("user-b"), {QStringLiteral("of b")}},
      {QStringLiteral("nobody"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner.value_or(QStringLiteral("(signed out)")).toStdString());
    // Each owner writes to its own folder, so one case's files never satisfy another's.
    const QString out = dir.file(QStringLiteral("account-") + c.owner.value_or(QStringLiteral("none")));
    const ExportSummary csv = await(exportStoreAsync(db, ExportFormat::csv, out, c.owner));
    EXPECT_EQ(csv.tasks, c.titles.size());
    EXPECT_EQ(csv.sessions, c.titles.size());
    EXPECT_EQ(csv.attributions, c.titles.size());
    const QList<Row> tasks = parseCsv(readAll(QDir(out).filePath(QStringLiteral("tasks.csv"))));
    const qsizetype title = tasks[0].indexOf(QStringLiteral("title"));
    QStringList found;
    for (qsizetype r = 1; r < tasks.size(); ++r) found << *tasks[r][title];
    EXPECT_EQ(found, c.titles);

    const ExportSummary json = await(exportStoreAsync(db, ExportFormat::json, out, c.owner));
    EXPECT_EQ(json.tasks, csv.tasks);
    EXPECT_EQ(json.attributions, csv.attributions);
    const QJsonObject root = QJsonDocument::fromJson(readAll(QDir(out).filePath(jsonFileName()))).object();
    for (const QString& table : exportedTables()) EXPECT_EQ(root.value(table).toArray().size(), c.titles.size());

    const CalendarSummary ics = await(exportCalendarAsync(db, QDir(out).filePath(QStringLiteral("open.ics")), c.owner));
    EXPECT_EQ(ics.todos, c.titles.size());
    QStringList summaries;
    // Calendar lines end in CRLF; mid(8) drops the 8-character "SUMMARY:" prefix. Both lists are
    // sorted, because the calendar order is not part of the rule.
    for (const QString& line : QString::fromUtf8(readAll(ics.file)).split(QStringLiteral("\r\n"))) {
      if (line.startsWith(QLatin1String("SUMMARY:"))) summaries << line.mid(8);
    }
    summaries.sort();
    QStringList expected = c.titles;
    expected.sort();
    EXPECT_EQ(summaries, expected);
  }
}

// A text a spreadsheet would run as a formula gets a leading apostrophe in CSV; JSON keeps it exact.
TEST_F(StoreExportTest, CsvTextsThatLookLikeFormulasAreNeutralised) {
  // Texts beginning with =, +, -, @, a tab or a CR get a leading apostrophe in the CSV. The same
  // characters later in the text, or after a leading space, are left as they are. Each title is
  // set by a bound-parameter UPDATE, so the stored text is exactly the case text.
  struct Case {
    const char* title;
    const char* inCsv;
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tindented", "'\tindented"},
      {"\rreturn", "'\rreturn"},
      {"a=b, -c", "a=b, -c"},
      {" =spaced", " =spaced"},
  };
  for (const Case& c : cases) {
    const QString id = await(repo.create(QStringLiteral("placeholder"))).id;
    const QString title = QString::fromUtf8(c.title);
    await(test::asTask(db.run([id, title](SQLite::Database& conn) {
      SQLite::Statement q(conn, "UPDATE tasks SET title = ? WHERE id = ?");
      q.bind(1, title.toStdString());
      q.bind(2, id.toStdString());
      return q.exec();
    })));
  }
  const QString out = dir.file(QStringLiteral("formulas"));
  await(exportStoreAsync(db, ExportFormat::csv, out, std::nullopt));
  await(exportStoreAsync(db, ExportFormat::json, out, std::nullopt));
  const QList<Row> rows = parseCsv(readAll(QDir(out).filePath(QStringLiteral("tasks.csv"))));
  const QJsonArray json = QJsonDocument::fromJson(readAll(QDir(out).filePath(jsonFileName())))
                              .object()
                              .value(QStringLiteral("tasks"))
                              .toArray();
  const qsizetype title = rows[0].indexOf(QStringLiteral("title"));
  // One header row plus one row per case, in creation order, which the index i + 1 below depends
  // on.
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].title);
    // The JSON has no header row, so its index is i while the CSV's is i + 1.
    EXPECT_EQ(*rows[qsizetype(i) + 1][title], QString::fromUtf8(cases[i].inCsv));
    EXPECT_EQ(json[qsizetype(i)].toObject().value(QStringLiteral("title")).toString(),
              QString::fromUtf8(cases[i].title));
  }
}

}  // namespace
}  // namespace qm
