/*
 * Builds SQL text from BoundColumns and runs it through RawQuery, which owns one prepared sqlite3
 * statement. The text builders only join column and table names with "?" placeholders. Values
 * travel separately as Params, whose order must match the placeholders from left to right.
 * execute, executeForIds and selectInt each prepare a RawQuery, bind it with bindAll, then step
 * it; any SQLite failure surfaces as SQLite::Exception.
 */
#include "data/local/sql.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

namespace qm::sql {

QStringList names(const BoundColumns& cols) {
  QStringList out;
  out.reserve(cols.size());
  for (const auto& c : cols) out << QString::fromLatin1(c.name);
  return out;
}

Params values(const BoundColumns& cols) {
  Params out;
  out.reserve(cols.size());
  for (const auto& c : cols) out << c.value;
  return out;
}

// Example: n = 3 gives "(?, ?, ?)", and n = 0 gives "()".
QString placeholders(qsizetype n) {
  QStringList q;
  for (qsizetype i = 0; i < n; ++i) q << QStringLiteral("?");
  return QLatin1Char('(') + q.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString insertSql(const char* table, const BoundColumns& cols, bool orReplace) {
  return QStringLiteral("INSERT %1INTO %2 (%3) VALUES %4")
      .arg(orReplace ? QStringLiteral("OR REPLACE ") : QString(), QString::fromLatin1(table),
           names(cols).join(QStringLiteral(", ")), placeholders(cols.size()));
}

// Every column not in primaryKey becomes "col = excluded.col". With columns id and title and key
// id, the tail is "ON CONFLICT (id) DO UPDATE SET title = excluded.title". When every column is
// part of the key, nothing is left to set and the conflict does nothing.
QString upsertSql(const char* table, const BoundColumns& cols, const QStringList& primaryKey) {
  QStringList sets;
  for (const auto& c : cols) {
    const QString n = QString::fromLatin1(c.name);
    if (!primaryKey.contains(n)) sets << QStringLiteral("%1 = excluded.%1").arg(n);
  }
  const QString conflict = sets.isEmpty() ? QStringLiteral("DO NOTHING")
                                          : QStringLiteral("DO UPDATE SET ") + sets.join(QStringLiteral(", "));
  return insertSql(table, cols) +
         QStringLiteral(" ON CONFLICT (%1) %2").arg(primaryKey.join(QStringLiteral(", ")), conflict);
}

QString updateSql(const char* table, const BoundColumns& cols, const QString& where) {
  QStringList sets;
  for (const auto& c : cols) sets << QStringLiteral("%1 = ?").arg(QString::fromLatin1(c.name));
  return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
      .arg(QString::fromLatin1(table), sets.join(QStringLiteral(", ")), where);
}

// The WHERE is appended after the DO UPDATE clause, so it filters only the conflict update: a row
// without a conflict is inserted, while an existing row changes only when its updated_at is
// strictly older.
QString applyIfNewerSql(const char* table, const BoundColumns& cols, const QStringList& primaryKey) {
  return upsertSql(table, cols, primaryKey) +
         QStringLiteral(" WHERE %1.updated_at < excluded.updated_at").arg(QString::fromLatin1(table));
}

QString updateIfUnchangedSql(const char* table, const BoundColumns& cols, const BoundColumns& expected) {
  QStringList conditions;
  // IS rather than = so that an expected NULL matches a stored NULL.
  for (const auto& c : expected) conditions << QStringLiteral("%1 IS ?").arg(QString::fromLatin1(c.name));
  return updateSql(table, cols, conditions.join(QStringLiteral(" AND ")));
}

Params updateIfUnchangedParams(const BoundColumns& cols, const BoundColumns& expected) {
  return values(cols) + values(expected);
}

int execute(SQLite::Database& db, const QString& sql, const Params& params) {
  RawQuery q(db, sql);
  q.bindAll(params);
  return q.exec();
}

int executeForIds(SQLite::Database& db, const QString& sqlBeforeIdList, const Params& leading,
                  const QList<QString>& ids) {
  // Example: 1200 ids run three statements, with 500, 500 and 200 placeholders; an empty id list
  // runs nothing and returns 0.
  constexpr qsizetype kChunk = 500;
  int changed = 0;
  for (qsizetype i = 0; i < ids.size(); i += kChunk) {
    const QList<QString> chunk = ids.mid(i, kChunk);
    // The leading parameters are copied into every chunk, because each chunk is its own statement
    // whose placeholders begin with them.
    Params params = leading;
    for (const auto& id : chunk) params << id;
    changed += execute(db, sqlBeforeIdList + placeholders(chunk.size()), params);
  }
  return changed;
}

std::optional<qint64> selectInt(SQLite::Database& db, const QString& sql, const Params& params) {
  RawQuery q(db, sql);
  q.bindAll(params);
  // No row and a NULL first column both give nothing, so callers cannot tell the two apart.
  if (!q.step() || sqlite3_column_type(q.handle(), 0) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(q.handle(), 0);
}

QString ownedBy(const std::optional<QString>& owner, Params& params, const QString& column) {
  // Appends to params as a side effect, so call it at the point where its placeholder falls in the
  // text being built.
  if (!owner) return column + QStringLiteral(" IS NULL");
  params << *owner;
  return column + QStringLiteral(" = ?");
}

RawQuery::RawQuery(SQLite::Database& db, const QString& sql) : db_(db) {
  const QByteArray utf8 = sql.toUtf8();
  // A throwing constructor never reaches the destructor, so whatever prepare left in st_ is
  // finalized here; finalizing a null statement does nothing.
  const int rc = sqlite3_prepare_v2(db.getHandle(), utf8.constData(), int(utf8.size()), &st_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st_);
    st_ = nullptr;
    throw SQLite::Exception(db.getHandle(), rc);
  }
}

RawQuery::~RawQuery() {
  sqlite3_finalize(st_);
}

void RawQuery::bindAll(const Params& values) {
  for (int i = 0; i < values.size(); ++i) {
    const SqlValue& v = values[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) {
      rc = sqlite3_bind_null(st_, i + 1);
    } else if (const auto* n = std::get_if<qint64>(&v)) {
      rc = sqlite3_bind_int64(st_, i + 1, *n);
    } else {
      const QByteArray utf8 = std::get<QString>(v).toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is destroyed at
      // the end of this iteration.
      rc = sqlite3_bind_text(st_, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw SQLite::Exception(db_.getHandle(), rc);
  }
}

// Any rows the statement yields are stepped over and discarded. The count comes from
// sqlite3_changes, which reports the most recent finished write on the connection.
int RawQuery::exec() {
  while (step()) {
  }
  return sqlite3_changes(db_.getHandle());
}

void RawQuery::reset() {
  // sqlite3_reset keeps the current bindings; bindAll overwrites them, starting from the first
  // parameter.
  sqlite3_reset(st_);
}

bool RawQuery::step() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SQLite::Exception(db_.getHandle(), rc);
}

}  // namespace qm::sql
