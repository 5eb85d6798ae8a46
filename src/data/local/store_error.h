#pragma once

#include <QString>

#include <stdexcept>

namespace qm {

// Every failure of the local store reaches callers as a StoreError (or a subclass).
class StoreError : public std::runtime_error {
 public:
  // `sqliteCode`: SQLite's extended result code when SQLite reported the failure, else 0.
  explicit StoreError(const QString& message, int sqliteCode = 0)
      : std::runtime_error(message.toStdString()), sqliteCode_(sqliteCode) {}
  QString message() const { return QString::fromUtf8(what()); }
  int sqliteCode() const { return sqliteCode_; }

 private:
  int sqliteCode_ = 0;
};

// The file showed signs of damage (SQLite found it corrupt or not a database, or the quick check at
// open failed). From then on the store refuses every statement: writing into a damaged file can
// spread the damage over rows that were still intact.
class StoreDamagedError final : public StoreError {
 public:
  StoreDamagedError(const QString& message, QString path) : StoreError(message), path_(std::move(path)) {}
  const QString& path() const { return path_; }

 private:
  QString path_;
};

// A write rejected before any SQL ran because the record breaks a rule of the schema.
class ValidationError final : public StoreError {
 public:
  ValidationError(QString column, const QString& message) : StoreError(message), column_(std::move(column)) {}
  const QString& column() const { return column_; }

 private:
  QString column_;
};

}  // namespace qm
