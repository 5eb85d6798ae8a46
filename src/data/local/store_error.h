#pragma once

#include <QString>

#include <stdexcept>

namespace qm {

// Every failure of the local store reaches callers as a StoreError (or a subclass).
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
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
