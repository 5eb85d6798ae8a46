#pragma once

// Session storage: the system keychain through QtKeychain, or memory when no keychain works.

#include "data/sync/cloud_client.h"

#include <QObject>

namespace qm::cloud {

// Keeps the value for the life of the process only (tests; machines without a keychain).
class MemoryStorage final : public SessionStorage {
 public:
  QCoro::Task<std::optional<QByteArray>> read() override;
  QCoro::Task<> write(QByteArray value) override;
  QCoro::Task<> remove() override;

 private:
  std::optional<QByteArray> value_;
};

// The keychain entry `key` of service "Quillmere". The first time the keychain fails (no secret
// service, access refused) it logs one line (without the value) and keeps the session in memory from
// then on, so the user signs in again after the next start.
class KeychainStorage final : public SessionStorage {
 public:
  KeychainStorage(QString key, LogSink log);
  QCoro::Task<std::optional<QByteArray>> read() override;
  QCoro::Task<> write(QByteArray value) override;
  QCoro::Task<> remove() override;

 private:
  void fallBack(const QString& why);
  QString key_;
  LogSink log_;
  bool memoryOnly_ = false;
  MemoryStorage memory_;
};

}  // namespace qm::cloud
