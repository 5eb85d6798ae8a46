#include "data/local/app_database.h"

#include "data/local/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <sqlite3.h>

#include <mutex>

namespace qm {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    watcher_ = std::exchange(other.watcher_, nullptr);
  }
  return *this;
}

Subscription::~Subscription() {
  cancel();
}

void Subscription::cancel() {
  if (watcher_) delete watcher_.data();
  watcher_ = nullptr;
}

namespace detail {

QueryWatcher::QueryWatcher(AppDatabase* db, unsigned tables, WatchStep step, QObject* context)
    : QObject(context), db_(db), tables_(tables), step_(std::move(step)) {
  db_->registerWatcher(this);
}

void QueryWatcher::schedule() {
  if (queued_->exchange(true)) return;
  auto queued = queued_;
  auto step = step_;
  QPointer<QueryWatcher> self(this);
  AppDatabase* db = db_;
  db_->submit([queued, step, self, db](SQLite::Database* conn, std::exception_ptr openError) {
    // Cleared before running, so a write that lands while this runs queues a fresh run.
    queued->store(false);
    auto deliver = step(conn, openError);
    db->finishOnOwner(0, [self, deliver] {
      if (self) deliver();
    });
  });
}

int totalChanges(SQLite::Database& db) {
  return sqlite3_total_changes(db.getHandle());
}
void beginImmediate(SQLite::Database& db) {
  db.exec("BEGIN IMMEDIATE");
}
void commit(SQLite::Database& db) {
  db.exec("COMMIT");
}
void rollbackQuietly(SQLite::Database& db) {
  if (sqlite3_get_autocommit(db.getHandle()) == 0) sqlite3_exec(db.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace detail

AppDatabase::AppDatabase(QString filePath, const Clock& clock, QObject* parent)
    : QObject(parent), path_(std::move(filePath)), clock_(clock) {
  // Exactly one thread that never expires: statements run in submission order on one connection.
  pool_.setMaxThreadCount(1);
  pool_.setExpiryTimeout(-1);
}

AppDatabase::~AppDatabase() {
  close();
}

void AppDatabase::close() {
  pool_.waitForDone();
  connection_.reset();
}

void AppDatabase::submit(detail::WorkerJob job) {
  pool_.start([this, job = std::move(job)] {
    SQLite::Database* conn = nullptr;
    std::exception_ptr openError;
    try {
      conn = &connection();
    } catch (...) {
      openError = std::current_exception();
    }
    job(conn, openError);
  });
}

void AppDatabase::finishOnOwner(unsigned changedTables, std::function<void()> then) {
  QMetaObject::invokeMethod(
      this,
      [this, changedTables, then = std::move(then)] {
        if (changedTables != 0) notifyChanged(changedTables);
        then();
      },
      Qt::QueuedConnection);
}

void AppDatabase::registerWatcher(detail::QueryWatcher* watcher) {
  watchers_.removeAll(nullptr);
  watchers_.append(watcher);
}

void AppDatabase::notifyChanged(unsigned changed) {
  watchers_.removeAll(nullptr);
  const auto current = watchers_;
  for (const auto& w : current) {
    if (w && (w->tables() & changed) != 0) w->schedule();
  }
  Q_EMIT tablesChanged(changed);
}

SQLite::Database& AppDatabase::connection() {
  if (connection_) return *connection_;
  static std::once_flag tempDirOnce;
  std::call_once(tempDirOnce, [] { schema::setTemporaryDirectory(QDir::tempPath()); });
  connection_ = schema::openAndMigrate(path_);
  return *connection_;
}

}  // namespace qm
