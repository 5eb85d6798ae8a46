/*
 * Provides the two session stores: a slot that lasts for the life of the process, and a keychain
 * entry that falls back to such a slot. Each keychain operation builds a QtKeychain job, runs it
 * through run() and awaits its finished signal. Any error other than a missing entry switches the
 * object to memory-only for the rest of its life. From then on, reads, writes and removes go to
 * memory_ alone.
 */
#include "data/sync/client/storage.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace qm::cloud {

namespace {

const QString kService = QStringLiteral("Quillmere");

template <typename Job>
QCoro::Task<> run(Job* job) {
  // Auto-delete is off so the job outlives its finished signal and the caller can still read
  // error() and the data; the caller's unique_ptr deletes it.
  job->setAutoDelete(false);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> MemoryStorage::read() {
  // A copy first: GCC 12 moves from a member named in co_return.
  std::optional<QByteArray> copy = value_;
  co_return copy;
}

QCoro::Task<> MemoryStorage::write(QByteArray value) {
  value_ = std::move(value);
  co_return;
}

QCoro::Task<> MemoryStorage::remove() {
  value_.reset();
  co_return;
}

KeychainStorage::KeychainStorage(QString key, LogSink log) : key_(std::move(key)), log_(std::move(log)) {}

void KeychainStorage::fallBack(const QString& why) {
  // Only the first failure is logged; later calls already skip the keychain.
  if (memoryOnly_) return;
  memoryOnly_ = true;
  if (log_) {
    log_(QStringLiteral("Cloud session kept in memory only (no keychain: ") + why +
         QStringLiteral("); you will need to sign in again after the next start."));
  }
}

QCoro::Task<std::optional<QByteArray>> KeychainStorage::read() {
  if (memoryOnly_) co_return co_await memory_.read();
  std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(kService));
  job->setKey(key_);
  co_await run(job.get());
  if (job->error() == QKeychain::NoError) co_return job->binaryData();
  // A missing entry is not a failure: nothing has been stored yet, and the keychain stays in use.
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  fallBack(job->errorString());
  co_return std::nullopt;
}

QCoro::Task<> KeychainStorage::write(QByteArray value) {
  if (!memoryOnly_) {
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(kService));
    job->setKey(key_);
    job->setBinaryData(value);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError) co_return;
    fallBack(job->errorString());
  }
  // This line is reached after a fallback, including one triggered by this very write, so the
  // memory copy is then the only copy.
  co_await memory_.write(std::move(value));
}

QCoro::Task<> KeychainStorage::remove() {
  // Memory is cleared in both modes; any error from the keychain delete is ignored.
  co_await memory_.remove();
  if (memoryOnly_) co_return;
  std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(kService));
  job->setKey(key_);
  co_await run(job.get());
}

}  // namespace qm::cloud
