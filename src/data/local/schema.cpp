/*
 * Opens the local SQLite file, decides whether it belongs to this program, brings its schema to
 * the current version, and turns SQLite failures into StoreError kinds and readable messages.
 * openAndMigrate first inspects the file inside one read transaction and refuses foreign files
 * before anything is written, then switches to WAL. Only when the version is behind does it take
 * the write lock, inspect again, and run creationStatements on an empty file or upgrade's numbered
 * steps on an older one, writing the new user_version in the same transaction. Creation and the
 * column-adding steps both take each declaration from the column specs in records.h.
 */
#include "data/local/schema.h"

#include "data/local/records.h"
#include "data/local/store_error.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace qm {

// Extended codes keep their primary code in the low byte, so masking with 0xff maps, for example,
// any SQLITE_IOERR variant to SQLITE_IOERR and any busy variant to locked.
StoreErrorKind storeErrorKindForSqlite(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreErrorKind::locked;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return StoreErrorKind::readOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return StoreErrorKind::damaged;
    case SQLITE_FULL:
      return StoreErrorKind::diskFull;
    default:
      return StoreErrorKind::failed;
  }
}

}  // namespace qm

namespace qm::schema {
namespace {

constexpr int kVersion = 14;

// Positions matter: step 7 creates entries 0 to 5 and step 11 creates entries 6 and 7, so adding
// an index belongs at the end. Fresh files get all of them.
const char* const kIndexes[] = {
    "CREATE INDEX idx_tasks_deleted_at ON tasks (deleted_at)",
    "CREATE INDEX idx_tasks_parent_id ON tasks (parent_id, deleted_at)",
    "CREATE INDEX idx_tasks_completed ON tasks (is_completed, completed_at)",
    "CREATE INDEX idx_tasks_repeat_instance ON tasks (repeat_template_id, repeat_instance_date)",
    "CREATE INDEX idx_sessions_started_at ON pomodoro_sessions (started_at)",
    "CREATE INDEX idx_sessions_status_type ON pomodoro_sessions (status, type, deleted_at)",
    "CREATE INDEX idx_attributions_session ON session_attributions (session_id, deleted_at)",
    "CREATE INDEX idx_attributions_task ON session_attributions (task_id, deleted_at)",
};

// Wraps an identifier in SQL double quotes.
QString quoted(const QString& name) {
  return QLatin1Char('"') + name + QLatin1Char('"');
}

// For settings this yields CREATE TABLE "settings" ("key" TEXT NOT NULL, "value" TEXT NOT NULL,
// PRIMARY KEY ("key")). skip leaves out columns that a later step adds.
QString createTable(const char* table, const QList<ColumnSpec>& columns, const QStringList& primaryKey,
                    const QStringList& skip = {}) {
  QStringList parts;
  for (const auto& c : columns) {
    const QString name = QString::fromLatin1(c.name);
    if (skip.contains(name)) continue;
    parts << quoted(name) + QLatin1Char(' ') + QString::fromLatin1(c.declaration);
  }
  QStringList pk;
  for (const auto& k : primaryKey) pk << quoted(k);
  parts << QStringLiteral("PRIMARY KEY (%1)").arg(pk.join(QStringLiteral(", ")));
  return QStringLiteral("CREATE TABLE %1 (%2)")
      .arg(quoted(QString::fromLatin1(table)), parts.join(QStringLiteral(", ")));
}

void exec(SQLite::Database& db, const QString& sql) {
  db.exec(sql.toUtf8().constData());
}

// Looks the declaration up in the column specs, so an added column gets the same DEFAULT and CHECK
// as on a fresh file. A name not in the list throws StoreError before anything is altered.
void addColumn(SQLite::Database& db, const char* table, const QList<ColumnSpec>& columns, const char* name) {
  for (const auto& c : columns) {
    if (qstrcmp(c.name, name) == 0) {
      exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(quoted(QString::fromLatin1(table)), quoted(QString::fromLatin1(name)),
                        QString::fromLatin1(c.declaration)));
      return;
    }
  }
  throw StoreError(QStringLiteral("Unknown column %1.%2").arg(QString::fromLatin1(table), QString::fromLatin1(name)));
}

void addTaskColumns(SQLite::Database& db, std::initializer_list<const char*> names) {
  for (const char* n : names) addColumn(db, Task::table, Task::columns(), n);
}

// Step 9: rebuild `tasks` with the columns it has now, each with its current declaration, keeping
// every row and value, and recreate the indexes it had.
void rebuildTasks(SQLite::Database& db) {
  QStringList existing;
  QStringList existingTypes;
  {
    SQLite::Statement info(db, "PRAGMA table_info(\"tasks\")");
    while (info.executeStep()) {
      existing << QString::fromUtf8(info.getColumn(1).getText());
      existingTypes << QString::fromUtf8(info.getColumn(2).getText());
    }
  }
  // Index definitions are saved before the DROP because dropping a table drops its indexes.
  // Automatic indexes have NULL sql and are excluded.
  QStringList indexSql;
  {
    SQLite::Statement idx(
        db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'tasks' AND sql IS NOT NULL");
    while (idx.executeStep()) indexSql << QString::fromUtf8(idx.getColumn(0).getText());
  }
  // Walking Task::columns() puts known columns in list order with their current declarations, but
  // only those the file already has; columns from later steps are added by those steps.
  QStringList defs;
  QStringList names;
  for (const auto& c : Task::columns()) {
    const QString name = QString::fromLatin1(c.name);
    if (!existing.contains(name)) continue;
    defs << quoted(name) + QLatin1Char(' ') + QString::fromLatin1(c.declaration);
    names << quoted(name);
  }
  // Columns we do not know (none are expected) are kept with their declared type.
  for (int i = 0; i < existing.size(); ++i) {
    // A column counts as known when its name matches any spec name.
    bool known = false;
    for (const auto& c : Task::columns()) known = known || existing[i] == QString::fromLatin1(c.name);
    if (known) continue;
    defs << quoted(existing[i]) + QLatin1Char(' ') + existingTypes[i];
    names << quoted(existing[i]);
  }
  // The primary key is written again because the column declarations carry none.
  defs << QStringLiteral("PRIMARY KEY (\"id\")");
  exec(db, QStringLiteral("CREATE TABLE \"tasks_rebuild\" (%1)").arg(defs.join(QStringLiteral(", "))));
  const QString list = names.join(QStringLiteral(", "));
  // The same name list on both sides copies each column by name, whatever the old physical order
  // was.
  exec(db, QStringLiteral("INSERT INTO \"tasks_rebuild\" (%1) SELECT %1 FROM \"tasks\"").arg(list));
  // The caller's BEGIN IMMEDIATE is still open, so a failure here or later rolls the drop and the
  // rename back together.
  exec(db, QStringLiteral("DROP TABLE \"tasks\""));
  exec(db, QStringLiteral("ALTER TABLE \"tasks_rebuild\" RENAME TO \"tasks\""));
  // The saved statements name "tasks", so they attach to the renamed table.
  for (const auto& sql : indexSql) exec(db, sql);
}

// Each case takes the schema from version step - 1 to step. Upgrade is reached only with a version
// of 1 or more, so steps start at 2.
void runStep(SQLite::Database& db, int step) {
  switch (step) {
    case 2:
      addTaskColumns(db, {"parent_id", "deadline", "reminder_at"});
      break;
    case 3:
      addTaskColumns(db, {"deadline_is_date_only"});
      break;
    case 4:
      addTaskColumns(db,
                     {"repeat_type", "repeat_config", "repeat_end_date", "repeat_template_id", "repeat_instance_date"});
      break;
    case 5:
      addTaskColumns(db, {"repeat_count"});
      break;
    case 6:
      addTaskColumns(db, {"tags"});
      break;
    case 7:
      // Only the six task and session indexes exist at this version.
      for (int i = 0; i < 6; ++i) db.exec(kIndexes[i]);
      break;
    case 8:
      // anonymous_in_leaderboard is skipped here and added by step 14.
      exec(db, createTable(Profile::table, Profile::columns(), {QStringLiteral("user_id")},
                           {QStringLiteral("anonymous_in_leaderboard")}));
      break;
    case 9:
      rebuildTasks(db);
      break;
    case 10:
      addTaskColumns(db, {"last_reminded_at"});
      break;
    case 11:
      exec(db, createTable(SessionAttribution::table, SessionAttribution::columns(),
                           {QStringLiteral("session_id"), QStringLiteral("task_id")}));
      // Attribution indexes are created before the backfill, together with their table.
      db.exec(kIndexes[6]);
      db.exec(kIndexes[7]);
      // Each session with a task becomes one attribution with the session's id, timestamps and
      // user.
      db.exec(
          "INSERT INTO session_attributions (session_id, task_id, created_at, updated_at, user_id) SELECT id, task_id, "
          "created_at, updated_at, user_id FROM pomodoro_sessions WHERE task_id IS NOT NULL");
      // completed_pomodoros becomes the count of live attributions for the task, whatever the
      // session type or status. A task at 3 with 5 linked sessions becomes 5, gets updated_at set
      // to now and synced_at cleared; a task already at 5 is untouched.
      db.exec(
          "UPDATE tasks SET completed_pomodoros = (SELECT COUNT(*) FROM session_attributions a WHERE a.task_id = "
          "tasks.id AND a.deleted_at IS NULL), updated_at = CAST(strftime('%s','now') AS INTEGER), synced_at = NULL "
          "WHERE completed_pomodoros <> (SELECT COUNT(*) FROM session_attributions a WHERE a.task_id = tasks.id AND "
          "a.deleted_at IS NULL)");
      break;
    case 12:
      addTaskColumns(db, {"is_template"});
      // Completed top-level tasks that repeat and are not instances of a template are marked as
      // templates.
      db.exec(
          "UPDATE tasks SET is_template = 1 WHERE repeat_template_id IS NULL AND repeat_type IS NOT NULL AND "
          "repeat_type != 'none' AND parent_id IS NULL AND is_completed = 1");
      break;
    case 13:
      // strftime('%s') reads the local start-of-day text as UTC, so a date-only deadline becomes
      // midnight UTC of its local calendar day. In UTC+2, 165600 (local midnight of the day
      // starting at 172800) and 172800 both become 172800.
      db.exec(
          "UPDATE tasks SET deadline = CAST(strftime('%s', datetime(deadline, 'unixepoch', 'localtime', 'start of "
          "day')) AS INTEGER) WHERE deadline_is_date_only = 1 AND deadline IS NOT NULL");
      // Instance dates get the same mapping, with no date-only condition.
      db.exec(
          "UPDATE tasks SET repeat_instance_date = CAST(strftime('%s', datetime(repeat_instance_date, 'unixepoch', "
          "'localtime', 'start of day')) AS INTEGER) WHERE repeat_instance_date IS NOT NULL");
      break;
    case 14:
      addColumn(db, Profile::table, Profile::columns(), "anonymous_in_leaderboard");
      break;
    default:
      break;
  }
}

// sqlite_-prefixed tables such as sqlite_sequence are SQLite's own and are not counted.
QStringList tableNames(SQLite::Database& db) {
  QStringList names;
  SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  while (q.executeStep()) names << QString::fromUtf8(q.getColumn(0).getText());
  return names;
}

// The version and the tables, read inside whatever transaction the caller holds.
Inspection inspectIn(SQLite::Database& db) {
  Inspection found;
  found.version = userVersion(db);
  found.tables = tableNames(db);
  return found;
}

// How often the switch to WAL is retried while another connection holds the file (each attempt
// already waits out the busy timeout when SQLite asks the busy handler).
constexpr int kWalAttempts = 20;

// Only busy and locked errors are retried, up to 20 attempts 50 ms apart; any other error, or the
// last busy one, is rethrown to openAndMigrate.
void enableWal(SQLite::Database& db) {
  for (int attempt = 1;; ++attempt) {
    try {
      db.execAndGet("PRAGMA journal_mode = WAL");
      return;
    } catch (const SQLite::Exception& e) {
      const int code = e.getErrorCode() & 0xff;
      if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || attempt >= kWalAttempts) throw;
      sqlite3_sleep(50);
    }
  }
}

}  // namespace

// sqlite3_free accepts the NULL held before the first call. The copy made with sqlite3_mprintf
// belongs to SQLite's allocator, so the next call can free it.
void setTemporaryDirectory(const QString& dir) {
  const QByteArray utf8 = QDir::toNativeSeparators(dir).toUtf8();
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = sqlite3_mprintf("%s", utf8.constData());
}

// Creates all five tables at their current declarations plus every index; openAndMigrate runs
// these only on an empty file and then sets user_version to kVersion.
QStringList creationStatements() {
  QStringList out;
  out << createTable(Task::table, Task::columns(), {QStringLiteral("id")});
  out << createTable(PomodoroSession::table, PomodoroSession::columns(), {QStringLiteral("id")});
  out << createTable(SessionAttribution::table, SessionAttribution::columns(),
                     {QStringLiteral("session_id"), QStringLiteral("task_id")});
  out << createTable(Setting::table, Setting::columns(), {QStringLiteral("key")});
  out << createTable(Profile::table, Profile::columns(), {QStringLiteral("user_id")});
  for (const char* idx : kIndexes) out << QString::fromLatin1(idx);
  return out;
}

// A new file reports 0.
int userVersion(SQLite::Database& db) {
  return db.execAndGet("PRAGMA user_version").getInt();
}

// Tables {notes, tasks} are refused naming notes. Tables {settings} alone are refused naming
// settings because tasks is missing. Five of our tables with version 0 are refused too. No tables
// is accepted. Above five names, the first five sorted are shown, followed by "...".
std::optional<QString> Inspection::refusal() const {
  static const QStringList ours{QStringLiteral("tasks"), QStringLiteral("pomodoro_sessions"),
                                QStringLiteral("session_attributions"), QStringLiteral("settings"),
                                QStringLiteral("profiles")};
  if (tables.isEmpty()) return std::nullopt;  // a new (or empty) file: ours to create
  QStringList foreign;
  for (const auto& t : tables)
    if (!ours.contains(t)) foreign << t;
  if (!foreign.isEmpty() || !tables.contains(QStringLiteral("tasks"))) {
    QStringList shown = foreign.isEmpty() ? tables : foreign;
    shown.sort();
    if (shown.size() > 5) shown = shown.mid(0, 5) << QStringLiteral("...");
    return QStringLiteral("it is not a Quillmere database (it holds the table(s) %1); it was left untouched")
        .arg(shown.join(QStringLiteral(", ")));
  }
  if (version <= 0) {
    return QStringLiteral("it holds tables but no Quillmere schema version; it was left untouched");
  }
  return std::nullopt;
}

Inspection inspect(SQLite::Database& db) {
  // One read transaction: a creation committed by another process between the two reads would
  // otherwise show a version of 0 beside a full set of tables.
  db.exec("BEGIN");
  try {
    Inspection found = inspectIn(db);
    db.exec("COMMIT");
    return found;
  } catch (...) {
    // The raw call keeps a failing rollback from throwing over the original exception.
    sqlite3_exec(db.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Lock errors are checked first, then a leftover journal, then the folder, then the file.
// SQLITE_CANTOPEN with a writable folder, a read-only file and no journal reads "is read-only".
QString describeOpenFailure(const OpenFailure& f) {
  const int primary = f.code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return QStringLiteral("is locked by another program");
  const bool cannotWrite =
      primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_IOERR;
  if (cannotWrite && f.leftoverJournal) {
    return QStringLiteral(
               "has an unfinished write (the leftover journal %1 beside it) that can only be completed with write "
               "access to the file and its folder")
        .arg(*f.leftoverJournal);
  }
  if (cannotWrite && !f.folderWritable) {
    return QStringLiteral("is in a read-only folder (Quillmere keeps its journal files beside the database)");
  }
  if (cannotWrite && !f.fileWritable) return QStringLiteral("is read-only");
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return QStringLiteral("is damaged or not a database");
  if (primary == SQLITE_FULL) return QStringLiteral("is on a full disk");
  return QStringLiteral("cannot be opened");
}

// Follows the same write-failure checks as describeOpenFailure. SQLITE_CANTOPEN with everything
// writable falls through to the code mapping and gives failed.
StoreErrorKind openFailureKind(const OpenFailure& f) {
  const int primary = f.code & 0xff;
  const bool cannotWrite =
      primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_IOERR;
  if (cannotWrite && (f.leftoverJournal || !f.folderWritable || !f.fileWritable)) return StoreErrorKind::readOnly;
  return storeErrorKindForSqlite(f.code);
}

// A file that does not exist counts as writable because opening will create it. Only the first
// non-empty leftover, -journal before -wal, is reported.
OpenFailure openFailureFacts(const QString& path, int code) {
  const QFileInfo file(path);
  OpenFailure f;
  f.code = code;
  f.folderWritable = QFileInfo(file.absolutePath()).isWritable();
  f.fileWritable = !file.exists() || file.isWritable();
  for (const char* suffix : {"-journal", "-wal"}) {
    const QFileInfo journal(path + QLatin1String(suffix));
    if (journal.exists() && journal.size() > 0) {
      f.leftoverJournal = QDir::toNativeSeparators(journal.fileName());
      break;
    }
  }
  return f;
}

// From 11 this runs 12, 13 and 14. No version is written per step; the caller writes kVersion
// once, in the same transaction.
void upgrade(SQLite::Database& db, int from) {
  for (int step = from + 1; step <= kVersion; ++step) runStep(db, step);
}

std::unique_ptr<SQLite::Database> openAndMigrate(const QString& path) {
  const QString shown = QDir::toNativeSeparators(path);
  auto fail = [&](const QString& what, StoreErrorKind kind = StoreErrorKind::failed) -> StoreError {
    return StoreError(QStringLiteral("Cannot open the database file %1: %2").arg(shown, what), kind);
  };
  auto failWith = [&](const SQLite::Exception& e) -> StoreError {
    const OpenFailure facts = openFailureFacts(path, e.getExtendedErrorCode());
    return StoreError(
        QStringLiteral("The database file %1 %2 (%3)").arg(shown, describeOpenFailure(facts), QString::fromUtf8(e.what())),
        openFailureKind(facts), e.getExtendedErrorCode());
  };
  const QFileInfo info(path);
  // mkpath also returns true when the folder already exists.
  if (!QDir().mkpath(info.absolutePath()))
    throw fail(QStringLiteral("cannot create its folder"), StoreErrorKind::unreachable);
  if (info.exists() && !info.isFile()) throw fail(QStringLiteral("it is not a file"), StoreErrorKind::unreachable);

  std::unique_ptr<SQLite::Database> db;
  Inspection found;
  try {
    // NOMUTEX: only the store's worker thread ever uses this connection, so SQLite's per-call locking is waste.
    db = std::make_unique<SQLite::Database>(path.toUtf8().constData(),
                                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                                            /*busyTimeoutMs=*/5000);
    // Read before anything is written, even the switch to WAL (which rewrites the header): a file
    // that is not a database fails here, and one whose tables are not ours is refused untouched.
    found = inspect(*db);
    // StoreError thrown here passes the SQLite handlers unchanged through the first catch.
    if (const auto refused = found.refusal()) throw fail(*refused, StoreErrorKind::notOurs);
    enableWal(*db);
    // synchronous is a per-connection setting, so it is set on every open.
    db->exec("PRAGMA synchronous = NORMAL");
  } catch (const StoreError&) {
    throw;
  } catch (const SQLite::Exception& e) {
    throw failWith(e);
  } catch (const std::exception& e) {
    throw fail(QString::fromUtf8(e.what()));
  }

  // Current, or written by a newer Quillmere: no step runs.
  if (found.version >= kVersion && !found.tables.isEmpty()) return db;

  // Another process may be creating or upgrading the same file right now. Take the write lock first,
  // then decide again from what the file holds under it: creation and upgrade run exactly once.
  int version = found.version;
  try {
    // IMMEDIATE takes the write lock at once, waiting up to the busy timeout, so no other
    // connection can create or upgrade in between.
    db->exec("BEGIN IMMEDIATE");
    try {
      const Inspection locked = inspectIn(*db);
      if (const auto refused = locked.refusal()) throw fail(*refused, StoreErrorKind::notOurs);
      // A file without tables is treated as version 0 even if its user_version is not.
      version = locked.tables.isEmpty() ? 0 : locked.version;
      if (version < kVersion) {
        if (version == 0) {
          for (const auto& sql : creationStatements()) exec(*db, sql);
        } else {
          upgrade(*db, version);
        }
        // Set inside the transaction, so the version and the schema changes commit or roll back
        // together.
        db->exec(QStringLiteral("PRAGMA user_version = %1").arg(kVersion).toUtf8().constData());
      }
      db->exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const StoreError&) {
    throw;
  } catch (const SQLite::Exception& e) {
    // Lock, read-only and cannot-open errors are explained from the file's state. Other errors
    // report creation or an upgrade from the version read under the lock, which stays unchanged on
    // disk.
    const int primary = e.getErrorCode() & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_READONLY ||
        primary == SQLITE_CANTOPEN) {
      throw failWith(e);
    }
    if (version == 0) throw fail(QStringLiteral("creating the schema failed: %1").arg(QString::fromUtf8(e.what())));
    throw StoreError(QStringLiteral("Upgrading the database file %1 from version %2 failed (left at version %2): %3")
                         .arg(shown)
                         .arg(version)
                         .arg(QString::fromUtf8(e.what())));
  } catch (const std::exception& e) {
    if (version == 0) throw fail(QStringLiteral("creating the schema failed: %1").arg(QString::fromUtf8(e.what())));
    throw StoreError(QStringLiteral("Upgrading the database file %1 from version %2 failed (left at version %2): %3")
                         .arg(shown)
                         .arg(version)
                         .arg(QString::fromUtf8(e.what())));
  }
  // Reached after a commit, including when another connection had already brought the file to the
  // current version.
  return db;
}

}  // namespace qm::schema
