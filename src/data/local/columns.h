#pragma once

#include "data/local/encoding.h"
#include "data/local/field.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <sqlite3.h>

#include <optional>
#include <variant>

namespace qm {

// A value bound to a statement parameter. Every value reaches SQL this way, never spliced into the text.
using SqlValue = std::variant<std::nullptr_t, qint64, QString>;

namespace column {

// Storage kinds of the schema: how a record field maps to a SQLite value.
template <typename V, bool Nullable>
struct Kind {
  using Value = V;
  using RecordType = std::conditional_t<Nullable, std::optional<V>, V>;
  static constexpr bool nullable = Nullable;
};
using Text = Kind<QString, false>;
using OptText = Kind<QString, true>;
using Int = Kind<qint64, false>;
using OptInt = Kind<qint64, true>;
using Flag = Kind<bool, false>;
using Instant = Kind<QDateTime, false>;
using OptInstant = Kind<QDateTime, true>;

inline SqlValue toSql(const QString& v) {
  return v;
}
inline SqlValue toSql(qint64 v) {
  return v;
}
inline SqlValue toSql(bool v) {
  return qint64(v ? 1 : 0);
}
inline SqlValue toSql(const QDateTime& v) {
  return encoding::toSeconds(v);
}
template <typename V>
SqlValue toSql(const std::optional<V>& v) {
  return v ? toSql(*v) : SqlValue(nullptr);
}

// Readers straight from a prepared statement (no per-column wrapper objects: list queries decode
// thousands of rows).
template <typename V>
V readRaw(sqlite3_stmt* st, int i);
template <>
inline QString readRaw<QString>(sqlite3_stmt* st, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return QString::fromUtf8(text, sqlite3_column_bytes(st, i));
}
template <>
inline qint64 readRaw<qint64>(sqlite3_stmt* st, int i) {
  return sqlite3_column_int64(st, i);
}
template <>
inline bool readRaw<bool>(sqlite3_stmt* st, int i) {
  return sqlite3_column_int64(st, i) != 0;
}
template <>
inline QDateTime readRaw<QDateTime>(sqlite3_stmt* st, int i) {
  return encoding::fromSeconds(sqlite3_column_int64(st, i));
}

template <typename K>
typename K::RecordType readRawColumn(sqlite3_stmt* st, int i) {
  if (sqlite3_column_type(st, i) == SQLITE_NULL) {
    if constexpr (K::nullable) {
      return std::nullopt;
    } else {
      return typename K::Value{};
    }
  }
  return readRaw<typename K::Value>(st, i);
}

inline QJsonValue toJson(const QString& v) {
  return v;
}
inline QJsonValue toJson(qint64 v) {
  return double(v);
}
inline QJsonValue toJson(bool v) {
  return v;
}
inline QJsonValue toJson(const QDateTime& v) {
  return double(v.toMSecsSinceEpoch());
}
template <typename V>
QJsonValue toJson(const std::optional<V>& v) {
  return v ? toJson(*v) : QJsonValue(QJsonValue::Null);
}

}  // namespace column
}  // namespace qm
