#pragma once

#include <QString>

#include <stdexcept>

namespace qm {

// What went wrong, for the user interface to say in the user's language; the message keeps the
// details (paths, SQLite's own words) for logs and the command line.
enum class StoreErrorKind {
  failed,       // a statement failed for some other reason
  locked,       // another program holds the file's lock
  readOnly,     // the file, its folder or a leftover journal cannot be written
  damaged,      // the file is damaged or not a database
  notOurs,      // a database of some other program; left untouched
  unreachable,  // the folder cannot be made, or the path is not a file
  diskFull,
  invalid,      // a write refused before any SQL because it breaks a rule of the schema
};

// Every failure of the local store reaches callers as a StoreError (or a subclass).
class StoreError : public std::runtime_error {
 public:
  // `sqliteCode`: SQLite's extended result code when SQLite reported the failure, else 0.
  explicit StoreError(const QString& message, StoreErrorKind kind = StoreErrorKind::failed, int sqliteCode = 0)
      : std::runtime_error(message.toStdString()), kind_(kind), sqliteCode_(sqliteCode) {}
  QString message() const { return QString::fromUtf8(what()); }
  StoreErrorKind kind() const { return kind_; }
  int sqliteCode() const { return sqliteCode_; }

 private:
  StoreErrorKind kind_;
  int sqliteCode_ = 0;
};

// The file showed signs of damage (SQLite found it corrupt or not a database, or the quick check at
// open failed). From then on the store refuses every statement: writing into a damaged file can
// spread the damage over rows that were still intact.
class StoreDamagedError final : public StoreError {
 public:
  StoreDamagedError(const QString& message, QString path)
      : StoreError(message, StoreErrorKind::damaged), path_(std::move(path)) {}
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// A write rejected before any SQL ran because the record breaks a rule of the schema.
class ValidationError final : public StoreError {
 public:
  ValidationError(QString column, const QString& message)
      : StoreError(message, StoreErrorKind::invalid), column_(std::move(column)) {}
  const QString& column() const { return column_; }

 private:
  QString column_;
};

// The kind of a failure SQLite reported with this (extended) result code.
StoreErrorKind storeErrorKindForSqlite(int code);

}  // namespace qm
