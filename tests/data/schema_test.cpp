#include "data/local/schema.h"
#include "data/local/app_database.h"
#include "data/local/records.h"
#include "support/await.h"
#include "support/env.h"
#include "support/store_fixtures.h"

#include <SQLiteCpp/Statement.h>

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include <sqlite3.h>

namespace qm {
namespace {

using test::asTask;
using test::await;

// Returns the names of schema objects of one type, 'table' or 'index', leaving out SQLite's
// internal sqlite_ objects. The list comes back in rowid order, which the new-file test compares
// exactly and the upgrade test sorts away.
QStringList master(SQLite::Database& db, const char* type) {
  QStringList names;
  SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
  q.bind(1, type);
  while (q.executeStep()) names << QString::fromUtf8(q.getColumn(0).getText());
  return names;
}

// table -> column -> "type|notnull|default" (order-free: upgraded files append columns in history order)
using ColumnMap = std::map<std::string, std::map<std::string, std::string>>;
// Builds the ColumnMap for every user table. Each value is type|notnull|default|pk, and a missing
// default becomes an empty string. For example, 'TEXT|1||2' is a NOT NULL TEXT column with no
// default that is the second column of the primary key.
ColumnMap columnsOf(SQLite::Database& db) {
  ColumnMap out;
  for (const auto& t : master(db, "table")) {
    // notnull is quoted because NOTNULL is also an operator keyword in SQLite's SQL.
    SQLite::Statement q(db, "SELECT name, type, \"notnull\", COALESCE(dflt_value, ''), pk FROM pragma_table_info(?)");
    q.bind(1, t.toStdString());
    while (q.executeStep()) {
      out[t.toStdString()][q.getColumn(0).getString()] = q.getColumn(1).getString() + "|" + q.getColumn(2).getString() +
                                                         "|" + q.getColumn(3).getString() + "|" +
                                                         q.getColumn(4).getString();
    }
  }
  return out;
}

// Holds everything compared between a new and an upgraded file: user_version, table and index
// names in rowid order, and the per-column map.
struct Snapshot {
  int version = 0;
  QStringList tables;
  QStringList indexes;
  ColumnMap columns;
};

// Takes all four readings inside one run call, so they see a single connection state after the
// open is done.
Snapshot snapshot(AppDatabase& db) {
  return await(asTask(db.run([](SQLite::Database& c) {
    Snapshot s;
    s.version = schema::userVersion(c);
    s.tables = master(c, "table");
    s.indexes = master(c, "index");
    s.columns = columnsOf(c);
    return s;
  })));
}

// Runs a query and returns the first column of its first row. For QString, NULL becomes an empty
// QString; any other T is built from getInt64. The default qint64 lets numeric checks skip the
// template argument.
template <typename T = qint64>
T scalar(AppDatabase& db, std::string sql) {
  return await(asTask(db.run([sql](SQLite::Database& c) {
    SQLite::Statement q(c, sql);
    q.executeStep();
    if constexpr (std::is_same_v<T, QString>) {
      return q.getColumn(0).isNull() ? QString() : QString::fromUtf8(q.getColumn(0).getText());
    } else {
      // getInt64 turns a text result such as '1177' into an integer, which is how the '||'
      // concatenation checks compare against numbers.
      return T(q.getColumn(0).getInt64());
    }
  })));
}

// A database of some other program: its own tables, and a version number of its own.
void otherAppDatabase(const QString& path, int version) {
  SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  raw.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('keep me')");
  // The file's only table stays notes, so the failure cases built on it show that a version number
  // alone does not get a file accepted.
  raw.exec("PRAGMA user_version = " + std::to_string(version));
}

// Each test gets its own data directory; path() is AppDatabase::fileName inside it.
class SchemaTest : public ::testing::Test {
 protected:
  QString path() const { return dir_.file(QString::fromLatin1(AppDatabase::fileName)); }
  test::TempDataDir dir_;
};

TEST_F(SchemaTest, NewFileHasVersion14FiveTablesEightIndexesInOrder) {
  AppDatabase db(path());
  const Snapshot s = snapshot(db);
  // A new file must have exactly these five tables and eight indexes, in this order, at version
  // 14.
  EXPECT_EQ(s.version, 14);
  EXPECT_EQ(s.tables, (QStringList{"tasks", "pomodoro_sessions", "session_attributions", "settings", "profiles"}));
  EXPECT_EQ(s.indexes, (QStringList{"idx_tasks_deleted_at", "idx_tasks_parent_id", "idx_tasks_completed",
                                    "idx_tasks_repeat_instance", "idx_sessions_started_at", "idx_sessions_status_type",
                                    "idx_attributions_session", "idx_attributions_task"}));
  // Column order of a new file follows the record order.
  QStringList taskColumns;
  for (const auto& c : Task::columns()) taskColumns << QString::fromLatin1(c.name);
  EXPECT_EQ(scalar<QString>(db, "SELECT group_concat(name, ',') FROM pragma_table_info('tasks')"),
            taskColumns.join(','));
  EXPECT_EQ(s.columns.at("session_attributions").at("task_id"), "TEXT|1||2");  // second part of the key
  // NOT NULL, default 0, and not part of the primary key.
  EXPECT_EQ(s.columns.at("profiles").at("anonymous_in_leaderboard"), "INTEGER|1|0|0");
}

// Flag columns must refuse 2 and -1. The failed insert runs inside run, and its SQLite::Exception
// reaches the test through await.
TEST_F(SchemaTest, FlagColumnsRejectValuesOtherThanZeroAndOne) {
  AppDatabase db(path());
  EXPECT_THROW(
      await(asTask(db.run([](SQLite::Database& c) {
        c.exec("INSERT INTO tasks (id, title, created_at, updated_at, is_completed) VALUES ('a', 't', 0, 0, 2)");
      }))),
      SQLite::Exception);
  EXPECT_THROW(await(asTask(db.run([](SQLite::Database& c) {
                 c.exec(
                     "INSERT INTO profiles (user_id, nickname, created_at, updated_at, anonymous_in_leaderboard) "
                     "VALUES ('u', 'n', 0, 0, -1)");
               }))),
               SQLite::Exception);
}

// Every older version comes up to the current schema and keeps its rows.
TEST_F(SchemaTest, EveryOlderVersionUpgradesToTheCurrentSchemaKeepingRows) {
  test::TempDataDir freshDir;
  // The reference schema comes from a new file in a separate directory; every upgraded file must
  // match its columns and indexes.
  AppDatabase fresh(freshDir.file(QStringLiteral("fresh.sqlite")));
  const Snapshot expected = snapshot(fresh);

  for (int version = 1; version <= 13; ++version) {
    SCOPED_TRACE(version);
    test::TempDataDir d;
    const QString file = d.file(QStringLiteral("old.sqlite"));
    {
      // The inner scope closes this raw connection before AppDatabase opens the same file.
      SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      test::buildOldSchema(raw, version);
      // This insert runs against every version from 1 on, so it can only name columns that exist
      // at each of them.
      raw.exec(
          "INSERT INTO tasks (id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed, completed_at, "
          "is_pinned, sort_order, created_at, updated_at, user_id, deleted_at, synced_at) VALUES ('t1', 'Write', "
          "'n', 3, 0, 1, 1700000100, 1, 2000, 1700000000, 1700000050, 'u1', NULL, 1700000060)");
      raw.exec("INSERT INTO settings (key, value) VALUES ('workDuration', '50')");
    }
    AppDatabase db(file);
    const Snapshot s = snapshot(db);
    EXPECT_EQ(s.version, 14);
    // Upgrades may create indexes in another order, so both index lists are sorted before
    // comparing. Table lists are not compared.
    EXPECT_EQ(s.columns, expected.columns);
    QStringList gotIndexes = s.indexes, wantIndexes = expected.indexes;
    gotIndexes.sort();
    wantIndexes.sort();
    EXPECT_EQ(gotIndexes, wantIndexes);
    // The expected string is the values t1, Write, n, 3, 1, 1700000100, 1, 2000, 1700000000,
    // 1700000050, u1 and 1700000060 joined with nothing between them. completed_pomodoros and
    // deleted_at are left out.
    EXPECT_EQ(scalar<QString>(db,
                              "SELECT id || title || notes || estimated_pomodoros || is_completed || completed_at || "
                              "is_pinned || sort_order || created_at || updated_at || user_id || synced_at FROM tasks"),
              "t1Writen3117000001001200017000000001700000050u11700000060");
    EXPECT_EQ(scalar<QString>(db, "SELECT value FROM settings WHERE key = 'workDuration'"), "50");
  }
}

TEST_F(SchemaTest, Version8KeepsEveryTaskValueThroughTheRebuild) {
  {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    test::buildOldSchema(raw, 8);
    // Two rows fill almost every version-8 task column: a repeating parent with tags, and a pinned
    // child that is soft-deleted and points to the parent.
    raw.exec(
        "INSERT INTO tasks (id, title, notes, estimated_pomodoros, completed_pomodoros, is_completed, completed_at, "
        "is_pinned, sort_order, created_at, updated_at, user_id, deleted_at, synced_at, parent_id, deadline, "
        "reminder_at, deadline_is_date_only, repeat_type, repeat_config, repeat_end_date, repeat_template_id, "
        "repeat_instance_date, repeat_count, tags) VALUES "
        "('p', 'Parent', 'notes', 4, 0, 0, NULL, 0, 1000, 100, 200, 'u', NULL, 300, NULL, 1741132800, 1741129200, 0, "
        "'daily', '{\"days\":null,\"lunarMonth\":null,\"lunarDay\":null}', 1750000000, NULL, NULL, 5, 'home,work'),"
        "('c', 'Child', NULL, NULL, 0, 0, NULL, 1, 0, 101, 201, NULL, 400, NULL, 'p', NULL, NULL, 0, NULL, NULL, "
        "NULL, NULL, NULL, NULL, NULL)");
    raw.exec(
        "INSERT INTO profiles (user_id, nickname, country, nickname_updated_at, created_at, updated_at) VALUES "
        "('u', 'Potato', 'CN', 10, 11, 12)");
  }
  AppDatabase db(path());
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), 14);
  // NULLs become '-' so each position stays visible, and rows are joined with ';' in id order, so
  // 'c' comes first. Both rows have deadline_is_date_only 0, so the parent's deadline and reminder
  // stay as stored. Columns added after version 8 end each row as last_reminded_at '-' and
  // is_template 0.
  EXPECT_EQ(scalar<QString>(db,
                            "SELECT group_concat(id || '|' || title || '|' || IFNULL(notes, '-') || '|' || "
                            "IFNULL(estimated_pomodoros, '-') || '|' || sort_order || '|' || is_pinned || '|' || "
                            "created_at || '|' || updated_at || '|' || IFNULL(user_id, '-') || '|' || "
                            "IFNULL(deleted_at, '-') || '|' || IFNULL(synced_at, '-') || '|' || IFNULL(parent_id, '-') "
                            "|| '|' || IFNULL(deadline, '-') || '|' || IFNULL(reminder_at, '-') || '|' || "
                            "IFNULL(repeat_type, '-') || '|' || IFNULL(repeat_config, '-') || '|' || "
                            "IFNULL(repeat_end_date, '-') || '|' || IFNULL(repeat_count, '-') || '|' || "
                            "IFNULL(tags, '-') || '|' || IFNULL(last_reminded_at, '-') || '|' || is_template, ';') "
                            "FROM (SELECT * FROM tasks ORDER BY id)"),
            "c|Child|-|-|0|1|101|201|-|400|-|p|-|-|-|-|-|-|-|-|0;"
            "p|Parent|notes|4|1000|0|100|200|u|-|300|-|1741132800|1741129200|daily|"
            "{\"days\":null,\"lunarMonth\":null,\"lunarDay\":null}|1750000000|5|home,work|-|0");
  // The profile keeps its values and gains anonymous_in_leaderboard with 0.
  EXPECT_EQ(scalar<QString>(db, "SELECT nickname || country || anonymous_in_leaderboard FROM profiles"), "PotatoCN0");
}

TEST_F(SchemaTest, Version10GainsAttributionsCountsTemplatesAndCalendarDates) {
  // The zone is pinned because the date-only conversion uses the local calendar date; both
  // constants below depend on it.
  test::ScopedTimeZone tz("America/Los_Angeles");
  // 2025-03-05 00:00 local (PST) = 08:00 UTC; 2025-03-05 00:00 UTC is its calendar-date form.
  const qint64 localMidnight = 1741161600;
  // utcMidnight is 28800 seconds (eight hours) earlier than localMidnight, the zone's offset at
  // that instant.
  const qint64 utcMidnight = 1741132800;
  {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    test::buildOldSchema(raw, 10);
    // a: two sessions (one deleted) but a stale count of 5; b: count already right (1); c: no sessions, count 0.
    raw.exec(
        "INSERT INTO tasks (id, title, completed_pomodoros, created_at, updated_at, synced_at, deadline, "
        "deadline_is_date_only) VALUES "
        "('a', 'A', 5, 1, 1, 77, NULL, 0), ('b', 'B', 1, 1, 1, 77, NULL, 0), "
        "('c', 'C', 0, 1, 1, 77, " +
        std::to_string(localMidnight + 3600) + ", 1)");
    // 'legacy' is a completed repeating task with no instance date and 'open-legacy' is an open
    // one; only the completed one should become a template. 'inst' carries an instance date at
    // local midnight.
    raw.exec(
        "INSERT INTO tasks (id, title, created_at, updated_at, synced_at, repeat_type, is_completed, "
        "repeat_instance_date) VALUES ('legacy', 'L', 1, 1, 77, 'weekly', 1, NULL), "
        "('open-legacy', 'O', 1, 1, 77, 'weekly', 0, NULL), ('inst', 'I', 1, 1, 77, 'daily', 1, " +
        std::to_string(localMidnight) + ")");
    raw.exec("UPDATE tasks SET repeat_template_id = 'legacy' WHERE id = 'inst'");
    // s2 is deleted (deleted_at 30) and s4 has no task, so attributions come from s1, s2 and s3,
    // but only a and b get counts.
    raw.exec(
        "INSERT INTO pomodoro_sessions (id, task_id, type, started_at, duration_minutes, status, created_at, "
        "updated_at, user_id, deleted_at) VALUES "
        "('s1', 'a', 'work', 10, 25, 'completed', 10, 11, 'u', NULL), "
        "('s2', 'a', 'work', 20, 25, 'completed', 20, 21, NULL, 30), "
        "('s3', 'b', 'work', 40, 25, 'completed', 40, 41, NULL, NULL), "
        "('s4', NULL, 'break', 50, 5, 'completed', 50, 51, NULL, NULL)");
    raw.exec("INSERT INTO profiles (user_id, nickname, created_at, updated_at) VALUES ('u', 'N', 1, 1)");
  }
  AppDatabase db(path());
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), 14);
  // One live, unsynced attribution per session with a task link, deleted sessions included.
  EXPECT_EQ(scalar<QString>(db,
                            "SELECT group_concat(session_id || task_id || created_at || updated_at || "
                            "IFNULL(user_id, '-') || IFNULL(deleted_at, '-') || IFNULL(synced_at, '-'), ',') FROM "
                            "(SELECT * FROM session_attributions ORDER BY session_id)"),
            "s1a1011u--,s2a2021---,s3b4041---");
  // Counts follow live attributions; only the changed task is stamped and marked unsynced.
  EXPECT_EQ(scalar(db, "SELECT completed_pomodoros FROM tasks WHERE id = 'a'"), 2);
  // A value above 1000 only shows that updated_at moved past the stored 1; the stamp itself is not
  // pinned here.
  EXPECT_GT(scalar(db, "SELECT updated_at FROM tasks WHERE id = 'a'"), 1000);
  EXPECT_EQ(scalar(db, "SELECT synced_at IS NULL FROM tasks WHERE id = 'a'"), 1);
  // b already had 1, so count, updated_at and synced_at read 1, 1 and 77, which concatenate to
  // 1177.
  EXPECT_EQ(scalar(db, "SELECT completed_pomodoros || updated_at || synced_at FROM tasks WHERE id = 'b'"), 1177);
  // c's count of 0 was already right, so updated_at 1 and synced_at 77 are untouched even though
  // its deadline moved.
  EXPECT_EQ(scalar(db, "SELECT updated_at || synced_at FROM tasks WHERE id = 'c'"), 177);
  // Completed legacy repeating parents become templates, without stamps.
  EXPECT_EQ(scalar<QString>(db, "SELECT group_concat(id, ',') FROM tasks WHERE is_template = 1"), "legacy");
  // legacy keeps updated_at 1 and synced_at 77 after becoming a template.
  EXPECT_EQ(scalar(db, "SELECT updated_at || synced_at FROM tasks WHERE id = 'legacy'"), 177);
  // Date-only deadlines and instance dates move to 00:00 UTC of their local calendar date.
  EXPECT_EQ(scalar(db, "SELECT deadline FROM tasks WHERE id = 'c'"), utcMidnight);
  EXPECT_EQ(scalar(db, "SELECT repeat_instance_date FROM tasks WHERE id = 'inst'"), utcMidnight);
  EXPECT_EQ(scalar(db, "SELECT anonymous_in_leaderboard FROM profiles"), 0);
}

TEST_F(SchemaTest, AFailingUpgradeLeavesTheFileAtItsOldVersionAndRetriesCleanly) {
  {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    test::buildOldSchema(raw, 8);
    raw.exec("INSERT INTO tasks (id, title, created_at, updated_at) VALUES ('t', 'T', 1, 2)");
    // A stray table where a later step wants to create one makes step 11 fail after 9 and 10 ran.
    raw.exec("CREATE TABLE session_attributions (x TEXT)");
  }
  {
    // The constructor does not throw; the failed open surfaces from the first run as a StoreError.
    AppDatabase db(path());
    try {
      await(asTask(db.run([](SQLite::Database&) {})));
      FAIL() << "opening should fail";
    } catch (const StoreError& e) {
      // The message must name both the file and the version it was left at.
      EXPECT_TRUE(e.message().contains(path())) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("version 8"))) << e.message().toStdString();
    }
  }
  {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE);
    // Version still 8, and a column added by a later step is absent, so the steps that had run
    // were undone along with the failing one.
    EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), 8);
    EXPECT_EQ(
        raw.execAndGet("SELECT COUNT(*) FROM pragma_table_info('tasks') WHERE name = 'last_reminded_at'").getInt(), 0);
    // Once the stray table is gone, a second open runs every step from version 8 and keeps the
    // task row.
    raw.exec("DROP TABLE session_attributions");
  }
  AppDatabase db(path());
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), 14);
  EXPECT_EQ(scalar<QString>(db, "SELECT title FROM tasks WHERE id = 't'"), "T");
}

TEST_F(SchemaTest, FilesThatAreNotOursFailWithTheirNameAndStayUntouched) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
  };
  // Each case writes a file that is not one of ours, under our file name.
  const Case cases[] = {
      {"text file",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray("this is not a database, just some notes\n").repeated(200));
       }},
      {"damaged header",
       [](const QString& p) {
         {
           SQLite::Database raw(p.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
           raw.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1); PRAGMA user_version = 14");
         }
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.seek(0);
         // Overwrites the first 16 bytes, where SQLite's header string sits, and leaves the rest
         // of a version-14 file as it was.
         f.write("garbage garbage!");
       }},
      {"other application's database",
       [](const QString& p) {
         SQLite::Database raw(p.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         raw.exec("CREATE TABLE contacts (name TEXT); INSERT INTO contacts VALUES ('Ann')");
       }},
      // Whatever its version says: below ours, ours, above ours.
      {"other application's database at version 5", [](const QString& p) { otherAppDatabase(p, 5); }},
      {"other application's database at version 14", [](const QString& p) { otherAppDatabase(p, 14); }},
      {"other application's database at version 20", [](const QString& p) { otherAppDatabase(p, 20); }},
      {"other application's database at version 1000", [](const QString& p) { otherAppDatabase(p, 1000); }},
      {"one of our table names among others",
       [](const QString& p) {
         SQLite::Database raw(p.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         // One table with our name next to one we don't have, at an old version number.
         raw.exec("CREATE TABLE settings (k, v); CREATE TABLE accounts (x); PRAGMA user_version = 3");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDataDir d;
    const QString file = d.file(QStringLiteral("quillmere_db.sqlite"));
    c.make(file);
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Bytes are read before the open so any change at all can be detected afterwards.
    const QByteArray bytes = before.readAll();
    before.close();
    {
      AppDatabase db(file);
      try {
        await(asTask(db.run([](SQLite::Database&) {})));
        ADD_FAILURE() << "opening should fail";
      } catch (const StoreError& e) {
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
      }
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // Leftover -wal or -shm files would mean the failed open had started using WAL mode on the
    // file.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-shm")));
  }
}

// Several processes (the application, the command line, background actions) may open a new folder
// at the same moment. Each connection here has its own worker thread, as a process would.
TEST_F(SchemaTest, ConnectionsOpeningANewFileTogetherAllSucceed) {
  constexpr int kRounds = 5;
  // Five rounds with fresh directories, six connections each, so a race in creating the schema has
  // more than one chance to show.
  constexpr int kConnections = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    test::TempDataDir d;
    const QString file = d.file(QStringLiteral("quillmere_db.sqlite"));
    std::vector<std::unique_ptr<AppDatabase>> dbs;
    for (int i = 0; i < kConnections; ++i) dbs.push_back(std::make_unique<AppDatabase>(file));
    std::vector<QCoro::Task<qint64>> opens;
    for (auto& db : dbs) {
      // Every run is started before any is awaited, so the six opens overlap.
      opens.push_back(asTask(db->run([](SQLite::Database& c) { return qint64(schema::userVersion(c)); })));
    }
    for (auto& open : opens) {
      try {
        EXPECT_EQ(await(std::move(open)), 14);
      } catch (const StoreError& e) {
        ADD_FAILURE() << e.message().toStdString();
      }
    }
    // The count covers every table in sqlite_master, so it matches a new file's five only if no
    // connection left extra tables.
    EXPECT_EQ(scalar(*dbs.front(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 5);
  }
}

TEST(OpenFailure, TellsWhatIsWrongInWordsAUserCanActOn) {
  struct Case {
    // Each failure is an SQLite result code, two booleans and an optional leftover journal name;
    // only the start of the message is checked.
    schema::OpenFailure failure;
    const char* expected;
  };
  const Case cases[] = {
      {{SQLITE_BUSY, true, true, std::nullopt}, "is locked by another program"},
      {{SQLITE_CANTOPEN, false, true, std::nullopt}, "is in a read-only folder"},
      {{SQLITE_READONLY_DIRECTORY, false, true, std::nullopt}, "is in a read-only folder"},
      {{SQLITE_READONLY, true, false, std::nullopt}, "is read-only"},
      {{SQLITE_READONLY_ROLLBACK, false, false, QStringLiteral("quillmere_db.sqlite-journal")},
       "has an unfinished write (the leftover journal quillmere_db.sqlite-journal beside it)"},
      {{SQLITE_CANTOPEN, false, true, QStringLiteral("quillmere_db.sqlite-wal")},
       "has an unfinished write (the leftover journal quillmere_db.sqlite-wal beside it)"},
      {{SQLITE_NOTADB, true, true, std::nullopt}, "is damaged or not a database"},
      {{SQLITE_CORRUPT, false, false, std::nullopt}, "is damaged or not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_TRUE(schema::describeOpenFailure(c.failure).startsWith(QLatin1String(c.expected)))
        << schema::describeOpenFailure(c.failure).toStdString();
  }
}

TEST_F(SchemaTest, ANewerFileOpensWithoutAnyStep) {
  {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // A version-13 file relabelled 15, which is above the current version.
    test::buildOldSchema(raw, 13);
    raw.exec("PRAGMA user_version = 15");
  }
  AppDatabase db(path());
  // No step runs: the version stays 15, the version-13 index is still there, and the profile
  // column added at 14 never appears.
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), 15);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_attributions_task'"), 1);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM pragma_table_info('profiles') WHERE name = 'anonymous_in_leaderboard'"),
            0);
}

}  // namespace
}  // namespace qm
