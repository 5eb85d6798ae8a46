/*
 * Raw-file helpers for migration and recovery tests. insertPlainTasks fills the tasks table
 * quickly with one recursive INSERT. damagePages corrupts chosen pages of a closed store file.
 * buildOldSchema lays out an older schema by starting from the version-1 tables and applying each
 * later step whose threshold the version reaches, then records the version. createOldFile does the
 * same on a new file at a given path.
 */
#include "support/store_fixtures.h"

#include "data/local/app_database.h"
#include "support/await.h"

#include <SQLiteCpp/Statement.h>

#include <stdexcept>
#include <string>

#include <QFile>

namespace qm::test {

void insertPlainTasks(AppDatabase& db, int count) {
  auto op = db.run(
      [count](SQLite::Database& c) {
        // The recursive CTE counts i from 1 up to the bound count. For i = 42 the row gets id
        // t00042, title "task 42", sort_order 42000 and tag "tag0" (42 % 7 = 0), so the rows share
        // seven tags, tag0 to tag6. The seed SELECT 1 always produces one row, so a count of 0 or
        // less still inserts t00001.
        SQLite::Statement insert(c,
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO tasks (id, title, created_at, updated_at, sort_order, tags) "
                                 "SELECT printf('t%05d', i), 'task ' || i, 1750000000, 1750000000, i * 1000, "
                                 "'tag' || (i % 7) FROM n");
        // Binds count to the statement's only parameter, the upper limit in WHERE i < ?.
        insert.bind(1, count);
        insert.exec();
      },
      tables::Tasks);
  await(asTask(std::move(op)));
}

void damagePages(const QString& path, int first, int count) {
  QFile f(path);
  // The file must open for both reading and writing, because the header is read and the pages are
  // overwritten through the same handle.
  if (!f.open(QIODevice::ReadWrite)) throw std::runtime_error("cannot open the store to damage it");
  const QByteArray header = f.read(100);
  // In the SQLite file format the page size sits big-endian at header offsets 16 and 17. For
  // example, bytes 0x10 0x00 give 4096.
  int pageSize = (quint8(header.at(16)) << 8) | quint8(header.at(17));
  // The file format stores a page size of 65536 as the value 1, because 65536 does not fit in two
  // bytes.
  if (pageSize == 1) pageSize = 65536;
  // One page-sized block of a single repeated byte, written over every page in the range.
  const QByteArray garbage(pageSize, char(0x5a));
  for (int page = first; page < first + count; ++page) {
    // Pages are numbered from 1, so page p starts at (p - 1) * pageSize. With first = 3 and
    // 4096-byte pages, the write starts at offset 8192. Passing first = 1 overwrites the header
    // itself. The offset is computed in qint64 so that large page numbers do not overflow int.
    f.seek(qint64(page - 1) * pageSize);
    f.write(garbage);
  }
}

// The first three CREATE TABLE statements are the version-1 layout. Each later step adds columns,
// indexes or tables once v reaches its threshold, so a higher version always contains every lower
// one. No step is keyed to 9 or 13, so those versions build the same tables as 8 and 12 and differ
// only in the stamped user_version.
void buildOldSchema(SQLite::Database& db, int v) {
  db.exec(
      "CREATE TABLE tasks (id TEXT NOT NULL, title TEXT NOT NULL, notes TEXT NULL, estimated_pomodoros INTEGER NULL, "
      "completed_pomodoros INTEGER NOT NULL DEFAULT 0, is_completed INTEGER NOT NULL DEFAULT 0 CHECK (\"is_completed\" "
      "IN (0, 1)), completed_at INTEGER NULL, is_pinned INTEGER NOT NULL DEFAULT 0 CHECK (\"is_pinned\" IN (0, 1)), "
      "sort_order INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, user_id TEXT "
      "NULL, deleted_at INTEGER NULL, synced_at INTEGER NULL, PRIMARY KEY (id))");
  db.exec(
      "CREATE TABLE pomodoro_sessions (id TEXT NOT NULL, task_id TEXT NULL, note TEXT NULL, type TEXT NOT NULL, "
      "started_at INTEGER NOT NULL, ended_at INTEGER NULL, duration_minutes INTEGER NOT NULL, status TEXT NOT NULL, "
      "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, user_id TEXT NULL, deleted_at INTEGER NULL, synced_at "
      "INTEGER NULL, PRIMARY KEY (id))");
  db.exec("CREATE TABLE settings (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))");
  if (v >= 2) {
    db.exec("ALTER TABLE tasks ADD COLUMN parent_id TEXT NULL");
    db.exec("ALTER TABLE tasks ADD COLUMN deadline INTEGER NULL");
    db.exec("ALTER TABLE tasks ADD COLUMN reminder_at INTEGER NULL");
  }
  if (v >= 3) {
    db.exec(
        "ALTER TABLE tasks ADD COLUMN deadline_is_date_only INTEGER NOT NULL DEFAULT 0 CHECK "
        "(\"deadline_is_date_only\" IN (0, 1))");
  }
  if (v >= 4) {
    db.exec("ALTER TABLE tasks ADD COLUMN repeat_type TEXT NULL");
    db.exec("ALTER TABLE tasks ADD COLUMN repeat_config TEXT NULL");
    db.exec("ALTER TABLE tasks ADD COLUMN repeat_end_date INTEGER NULL");
    db.exec("ALTER TABLE tasks ADD COLUMN repeat_template_id TEXT NULL");
    db.exec("ALTER TABLE tasks ADD COLUMN repeat_instance_date INTEGER NULL");
  }
  if (v >= 5) db.exec("ALTER TABLE tasks ADD COLUMN repeat_count INTEGER NULL");
  if (v >= 6) db.exec("ALTER TABLE tasks ADD COLUMN tags TEXT NULL");
  if (v >= 7) {
    db.exec("CREATE INDEX idx_tasks_deleted_at ON tasks (deleted_at)");
    db.exec("CREATE INDEX idx_tasks_parent_id ON tasks (parent_id, deleted_at)");
    db.exec("CREATE INDEX idx_tasks_completed ON tasks (is_completed, completed_at)");
    db.exec("CREATE INDEX idx_tasks_repeat_instance ON tasks (repeat_template_id, repeat_instance_date)");
    db.exec("CREATE INDEX idx_sessions_started_at ON pomodoro_sessions (started_at)");
    db.exec("CREATE INDEX idx_sessions_status_type ON pomodoro_sessions (status, type, deleted_at)");
  }
  if (v >= 8) {
    db.exec(
        "CREATE TABLE profiles (user_id TEXT NOT NULL, nickname TEXT NOT NULL, country TEXT NULL, nickname_updated_at "
        "INTEGER NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, deleted_at INTEGER NULL, synced_at "
        "INTEGER NULL, PRIMARY KEY (user_id))");
  }
  if (v >= 10) db.exec("ALTER TABLE tasks ADD COLUMN last_reminded_at INTEGER NULL");
  if (v >= 11) {
    db.exec(
        "CREATE TABLE session_attributions (session_id TEXT NOT NULL, task_id TEXT NOT NULL, created_at INTEGER NOT "
        "NULL, updated_at INTEGER NOT NULL, user_id TEXT NULL, deleted_at INTEGER NULL, synced_at INTEGER NULL, "
        "PRIMARY KEY (session_id, task_id))");
    db.exec("CREATE INDEX idx_attributions_session ON session_attributions (session_id, deleted_at)");
    db.exec("CREATE INDEX idx_attributions_task ON session_attributions (task_id, deleted_at)");
  }
  if (v >= 12) {
    db.exec("ALTER TABLE tasks ADD COLUMN is_template INTEGER NOT NULL DEFAULT 0 CHECK (\"is_template\" IN (0, 1))");
  }
  db.exec("PRAGMA user_version = " + std::to_string(v));
}

void createOldFile(const QString& path, int version) {
  // OPEN_CREATE makes a new file when none exists. The Database object closes the file when this
  // function returns, which leaves it ready for damagePages or for reopening.
  SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  buildOldSchema(db, version);
}

}  // namespace qm::test
