#pragma once

#include "base/clock.h"
#include "data/local/store_error.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <chrono>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

class QFileSystemWatcher;
class QTimer;

namespace qm {

// Bits naming the tables a statement reads or writes, for watched queries.
namespace tables {
enum : unsigned {
  Tasks = 1u << 0,
  Sessions = 1u << 1,
  Attributions = 1u << 2,
  Settings = 1u << 3,
  Profiles = 1u << 4,
  All = 0x1fu,
};
}

class AppDatabase;

// Ends a watch when destroyed (or when the context object given to listen() is destroyed).
class Subscription final {
 public:
  Subscription() = default;
  explicit Subscription(QObject* watcher) : watcher_(watcher) {}
  Subscription(Subscription&& other) noexcept : watcher_(std::exchange(other.watcher_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();
  void cancel();
  bool active() const { return !watcher_.isNull(); }

 private:
  QPointer<QObject> watcher_;
};

namespace detail {

using WorkerJob = std::function<void(SQLite::Database* connection, std::exception_ptr openError)>;
// Runs on the worker; returns what to run on the owner thread to deliver the result.
using WatchStep = std::function<std::function<void()>(SQLite::Database* connection, std::exception_ptr openError)>;

class QueryWatcher final : public QObject {
  Q_OBJECT
 public:
  QueryWatcher(AppDatabase* db, unsigned tables, WatchStep step, QObject* context);
  unsigned tables() const { return tables_; }
  // Queues one re-run unless one is already queued and not yet started (which will see the write).
  void schedule();

 private:
  AppDatabase* db_;
  unsigned tables_;
  WatchStep step_;
  std::shared_ptr<std::atomic<bool>> queued_ = std::make_shared<std::atomic<bool>>(false);
};

template <typename R>
class RunAwaiter;

}  // namespace detail

// A query that delivers its full result at once and again after every committed write, made through
// the same AppDatabase, to a table it reads. Several writes in one batch give one delivery.
template <typename T>
class Watched {
 public:
  using Query = std::function<T(SQLite::Database&)>;
  Watched(AppDatabase* db, unsigned tables, Query query) : db_(db), tables_(tables), query_(std::move(query)) {}

  // Results and errors arrive on the database's thread while `context` lives and the subscription is held.
  Subscription listen(QObject* context, std::function<void(const T&)> onData,
                      std::function<void(std::exception_ptr)> onError = {}) const;

 private:
  AppDatabase* db_;
  unsigned tables_;
  Query query_;
};

// The one SQLite file of the application. Every statement runs on a single worker thread, in
// submission order; the connection is opened lazily by the first statement, which also creates or
// upgrades the schema and runs SQLite's quick check.
//
// Damage: once the file shows a sign of damage (the quick check at open fails, or any statement
// gets SQLite's "corrupt" or "not a database" code), every later statement fails with a
// StoreDamagedError naming the file, nothing more is written, `damaged` is emitted once and every
// watched query re-runs (and so delivers that error).
//
// Other processes: after followExternalWrites(), commits made by other connections to the same file
// are noticed (a file-system watch on the store's folder, its file and its -wal file wakes a check of
// PRAGMA data_version; a slow poll backs the watch up) and every watched query re-runs, as after a
// write of this process to all tables.
class AppDatabase final : public QObject {
  Q_OBJECT
 public:
  static constexpr int schemaVersion = 14;
  static constexpr const char* fileName = "quillmere_db.sqlite";

  explicit AppDatabase(QString filePath, const Clock& clock = SystemClock::instance(), QObject* parent = nullptr);
  ~AppDatabase() override;

  const QString& path() const { return path_; }
  const Clock& clock() const { return clock_; }
  QDateTime now() const { return clock_.now(); }

  // co_await db.run(fn): runs fn(connection) on the worker and resumes on this object's thread with
  // its result, or rethrows what it threw. `writes` names the tables fn may change; watchers of those
  // tables re-run after it commits (only if it changed any row).
  template <typename Fn>
  auto run(Fn fn, unsigned writes = 0);
  // The same inside one BEGIN IMMEDIATE ... COMMIT; rolled back when fn throws.
  template <typename Fn>
  auto transaction(Fn fn, unsigned writes);

  template <typename T>
  Watched<T> watch(unsigned reads, typename Watched<T>::Query query) {
    return Watched<T>(this, reads, std::move(query));
  }

  // Waits for queued statements and closes the connection; the next statement reopens it.
  void close();

  // Starts following commits of other processes (see the class comment). `poll` is the back-up check
  // while the file-system watch works; without a watch the check runs every `pollWithoutWatch`.
  void followExternalWrites(std::chrono::milliseconds poll = std::chrono::seconds(30),
                            std::chrono::milliseconds pollWithoutWatch = std::chrono::milliseconds(1500));
  // Queues one check for commits of other processes now (what the watch and the poll call).
  void checkExternalWrites();

  // Worker plumbing; public for the awaiters and watchers above.
  void submit(detail::WorkerJob job);
  void finishOnOwner(unsigned changedTables, std::function<void()> then);
  void registerWatcher(detail::QueryWatcher* watcher);
  // Worker only: what a failed statement raises. A sign of damage marks the store damaged and comes
  // back as a StoreDamagedError; any other failure comes back unchanged.
  std::exception_ptr noteFailure(std::exception_ptr error);

 Q_SIGNALS:
  // After a committed write through this database that changed rows of these tables, and with
  // tables::All after another process committed.
  void tablesChanged(unsigned tables);
  // The file showed a sign of damage; `message` names the file. Emitted once.
  void damaged(const QString& message);

 private:
  SQLite::Database& connection();  // worker only
  void notifyChanged(unsigned tables);
  void watchFiles();
  void markDamaged(const QString& detail);  // worker only

  QString path_;
  const Clock& clock_;
  QThreadPool pool_;
  std::unique_ptr<SQLite::Database> connection_;  // touched only on the worker
  QList<QPointer<detail::QueryWatcher>> watchers_;
  QString damage_;                     // worker only: the message every statement fails with once damaged
  std::optional<qint64> dataVersion_;  // worker only: PRAGMA data_version at the last check
  std::atomic<bool> externalCheckQueued_{false};
  QFileSystemWatcher* fileWatch_ = nullptr;
  QTimer* externalPoll_ = nullptr;
  QTimer* externalSettle_ = nullptr;
  std::chrono::milliseconds pollWithWatch_{0};
  std::chrono::milliseconds pollWithoutWatch_{0};
};

namespace detail {

int totalChanges(SQLite::Database& db);
void beginImmediate(SQLite::Database& db);
void commit(SQLite::Database& db);
void rollbackQuietly(SQLite::Database& db);

template <typename R>
class RunAwaiter {
  using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

 public:
  RunAwaiter(AppDatabase* db, std::function<R(SQLite::Database&)> fn, unsigned writes, bool inTransaction)
      : db_(db), fn_(std::move(fn)), writes_(writes), inTransaction_(inTransaction) {}

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> handle) {
    db_->submit([this, handle](SQLite::Database* conn, std::exception_ptr openError) {
      unsigned changed = 0;
      if (openError) {
        error_ = openError;
      } else {
        try {
          const int before = totalChanges(*conn);
          if (inTransaction_) beginImmediate(*conn);
          try {
            invoke(*conn);
            if (inTransaction_) commit(*conn);
          } catch (...) {
            if (inTransaction_) rollbackQuietly(*conn);
            throw;
          }
          if (writes_ != 0 && totalChanges(*conn) != before) changed = writes_;
        } catch (...) {
          error_ = db_->noteFailure(std::current_exception());
        }
      }
      db_->finishOnOwner(changed, [handle] { handle.resume(); });
    });
  }

  R await_resume() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<R>) return std::move(*value_);
  }

 private:
  void invoke(SQLite::Database& conn) {
    if constexpr (std::is_void_v<R>) {
      fn_(conn);
      value_.emplace();
    } else {
      value_.emplace(fn_(conn));
    }
  }

  AppDatabase* db_;
  std::function<R(SQLite::Database&)> fn_;
  unsigned writes_;
  bool inTransaction_;
  std::optional<Stored> value_;
  std::exception_ptr error_;
};

}  // namespace detail

template <typename Fn>
auto AppDatabase::run(Fn fn, unsigned writes) {
  using R = std::invoke_result_t<Fn&, SQLite::Database&>;
  return detail::RunAwaiter<R>(this, std::function<R(SQLite::Database&)>(std::move(fn)), writes, false);
}

template <typename Fn>
auto AppDatabase::transaction(Fn fn, unsigned writes) {
  using R = std::invoke_result_t<Fn&, SQLite::Database&>;
  return detail::RunAwaiter<R>(this, std::function<R(SQLite::Database&)>(std::move(fn)), writes, true);
}

template <typename T>
Subscription Watched<T>::listen(QObject* context, std::function<void(const T&)> onData,
                                std::function<void(std::exception_ptr)> onError) const {
  auto query = query_;
  AppDatabase* db = db_;
  detail::WatchStep step = [query, onData, onError, db](SQLite::Database* conn,
                                                        std::exception_ptr openError) -> std::function<void()> {
    std::exception_ptr error = openError;
    std::shared_ptr<T> result;
    if (!error) {
      try {
        result = std::make_shared<T>(query(*conn));
      } catch (...) {
        error = db->noteFailure(std::current_exception());
      }
    }
    if (error) {
      return [onError, error] {
        if (onError) onError(error);
      };
    }
    return [onData, result] { onData(*result); };
  };
  auto* watcher = new detail::QueryWatcher(db_, tables_, std::move(step), context);
  watcher->schedule();
  return Subscription(watcher);
}

}  // namespace qm
