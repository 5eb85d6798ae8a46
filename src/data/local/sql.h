#pragma once

// Small helpers every query object uses to build and run statements. Values are always bound as
// parameters; only column and table names from the schema (never outside text) go into SQL text.

#include "data/local/records.h"
#include "data/local/store_error.h"

#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <optional>

namespace qm::sql {

using Params = QList<SqlValue>;

// Throws StoreError naming every required column that is absent or NULL. Call before any SQL runs.
template <typename Patch>
void requireColumns(const Patch& patch) {
  const QStringList missing = patch.missingRequired();
  if (!missing.isEmpty()) {
    throw StoreError(QStringLiteral("Cannot write %1: missing required column(s) %2")
                         .arg(QString::fromLatin1(Patch::table), missing.join(QStringLiteral(", "))));
  }
}

// Wraps a worker function so that a failure inside SQLite reaches callers as a StoreError, like every
// other store failure.
template <typename Fn>
auto guarded(Fn fn) {
  return [fn = std::move(fn)](SQLite::Database& c) mutable {
    try {
      return fn(c);
    } catch (const SQLite::Exception& e) {
      throw StoreError(QString::fromUtf8(e.what()), storeErrorKindForSqlite(e.getExtendedErrorCode()),
                       e.getExtendedErrorCode());
    }
  };
}

QStringList names(const BoundColumns& cols);
Params values(const BoundColumns& cols);

// INSERT [OR REPLACE] INTO table (cols) VALUES (?...)
QString insertSql(const char* table, const BoundColumns& cols, bool orReplace = false);
// INSERT ... ON CONFLICT (pk) DO UPDATE SET every given column except the key = excluded.column
QString upsertSql(const char* table, const BoundColumns& cols, const QStringList& primaryKey);
// UPDATE table SET col = ?, ... WHERE <where>; the SET values bind first, then the WHERE parameters.
QString updateSql(const char* table, const BoundColumns& cols, const QString& where);

// Rows received from the cloud, kept by last writer wins inside one statement (so a local edit that
// lands between a read and this write is never overwritten):
// - applyIfNewerSql: insert the row, or update the existing one only when its updated_at is strictly
//   older than the incoming one. Binds values(cols). Yields 1 when the row was written.
QString applyIfNewerSql(const char* table, const BoundColumns& cols, const QStringList& primaryKey);
// - updateIfUnchangedSql: UPDATE table SET cols WHERE every column of `expected` still holds its
//   value (NULL-safe, "IS"). Binds values(cols), then values(expected). Yields 0 when the row
//   changed meanwhile (or is gone).
QString updateIfUnchangedSql(const char* table, const BoundColumns& cols, const BoundColumns& expected);
Params updateIfUnchangedParams(const BoundColumns& cols, const BoundColumns& expected);

// Runs one statement and returns the number of rows it changed.
int execute(SQLite::Database& db, const QString& sql, const Params& params = {});

// A prepared statement used directly through SQLite's C interface (list queries decode thousands of
// rows; batches reuse one statement). Errors throw SQLite::Exception.
class RawQuery final {
 public:
  RawQuery(SQLite::Database& db, const QString& sql);
  ~RawQuery();
  RawQuery(const RawQuery&) = delete;
  RawQuery& operator=(const RawQuery&) = delete;
  // Binds every parameter, from the first; all are bound again on each reuse.
  void bindAll(const Params& values);
  // Advances to the next row; false when there is none.
  bool step();
  // Runs a write to its end and returns the number of rows it changed.
  int exec();
  // Makes the statement ready to run again.
  void reset();
  sqlite3_stmt* handle() const { return st_; }

 private:
  SQLite::Database& db_;
  sqlite3_stmt* st_ = nullptr;
};

// `rest` follows "SELECT <all columns> FROM <table> " (a WHERE, ORDER BY, ...).
template <typename Record>
QList<Record> selectRecords(SQLite::Database& db, const QString& rest, const Params& params = {}) {
  RawQuery q(
      db, QStringLiteral("SELECT %1 FROM %2 %3").arg(Record::selectList(), QString::fromLatin1(Record::table), rest));
  q.bindAll(params);
  QList<Record> out;
  while (q.step()) out.append(Record::fromStmt(q.handle()));
  return out;
}

template <typename Record>
std::optional<Record> selectOne(SQLite::Database& db, const QString& rest, const Params& params = {}) {
  auto rows = selectRecords<Record>(db, rest, params);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// Runs `sqlBeforeIdList` + "(?, ...)" for the ids in chunks that stay far below SQLite's parameter
// limit, each with the `leading` parameters first; returns the number of rows changed.
int executeForIds(SQLite::Database& db, const QString& sqlBeforeIdList, const Params& leading,
                  const QList<QString>& ids);

// First column of the first row; nothing when there is no row or it is NULL.
std::optional<qint64> selectInt(SQLite::Database& db, const QString& sql, const Params& params = {});

// "(?, ?, ?)" with n placeholders, for IN lists.
QString placeholders(qsizetype n);

// Owner filter: "user_id IS NULL" without an owner, "user_id = ?" (and the owner appended to params) with one.
QString ownedBy(const std::optional<QString>& owner, Params& params, const QString& column = QStringLiteral("user_id"));

}  // namespace qm::sql
