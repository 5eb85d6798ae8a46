#include "data/local/app_database.h"

#include "data/local/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <mutex>

namespace qm {

// Cancels the watch this object held before taking over the other's, so the old watcher is deleted
// rather than left running; self-assignment is skipped, because cancel would otherwise delete the
// very watcher being kept.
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
  // QPointer goes null once the watcher is destroyed, for instance together with its context
  // object, so this check keeps an already destroyed watcher from being deleted again.
  if (watcher_) delete watcher_.data();
  watcher_ = nullptr;
}

namespace detail {

// Registering lets notifyChanged and the damage handler reach this watcher; parenting to context
// ends the watcher when context is destroyed.
QueryWatcher::QueryWatcher(AppDatabase* db, unsigned tables, WatchStep step, QObject* context)
    : QObject(context), db_(db), tables_(tables), step_(std::move(step)) {
  db_->registerWatcher(this);
}

void QueryWatcher::schedule() {
  // exchange returns the previous flag, so while a run is queued and has not yet cleared it,
  // further calls add nothing: five writes in a burst give one re-run.
  if (queued_->exchange(true)) return;
  auto queued = queued_;
  auto step = step_;
  // The job may finish after the watcher is gone, so the delivery checks self on the owner thread;
  // the flag and step are copied so the worker never reaches into the watcher object.
  QPointer<QueryWatcher> self(this);
  AppDatabase* db = db_;
  db_->submit([queued, step, self, db](SQLite::Database* conn, std::exception_ptr openError) {
    // Cleared before running, so a write that lands while this runs queues a fresh run.
    queued->store(false);
    auto deliver = step(conn, openError);
    // A read reports no changed tables, so it wakes no other watcher and only hands its result to
    // the owner thread.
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
  // Rolls back only while a transaction is still open (autocommit off), and ignores the result so
  // that the exception being rethrown stays the original one.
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
  // Every queued job finishes before the connection is dropped, because jobs use connection_
  // without a lock; the next job's connection() call reopens it.
  pool_.waitForDone();
  connection_.reset();
}

void AppDatabase::submit(detail::WorkerJob job) {
  pool_.start([this, job = std::move(job)] {
    SQLite::Database* conn = nullptr;
    std::exception_ptr openError;
    // Once damaged, no job opens or uses the connection; each one receives a fresh
    // StoreDamagedError instead.
    if (!damage_.isEmpty()) {
      openError = std::make_exception_ptr(StoreDamagedError(damage_, path_));
    } else {
      try {
        conn = &connection();
      } catch (...) {
        // Failures of open, migration or quick check pass through noteFailure so that corruption
        // codes also mark the store damaged; the job still runs, with a null connection and the
        // error.
        openError = noteFailure(std::current_exception());
      }
    }
    job(conn, openError);
  });
}

std::exception_ptr AppDatabase::noteFailure(std::exception_ptr error) {
  int code = 0;
  QString detail;
  try {
    // Rethrows to sort the error by type: StoreDamagedError and unknown types come back unchanged,
    // while StoreError and SQLite exceptions yield a code and a text.
    std::rethrow_exception(error);
  } catch (const StoreDamagedError&) {
    return error;
  } catch (const StoreError& e) {
    code = e.sqliteCode();
    detail = e.message();
  } catch (const SQLite::Exception& e) {
    code = e.getExtendedErrorCode();
    detail = QString::fromUtf8(e.what());
  } catch (...) {
    return error;
  }
  // The low byte of an extended code is its primary code; for example SQLITE_CORRUPT_INDEX, 779 =
  // 3*256 + 11, reduces to SQLITE_CORRUPT, 11.
  const int primary = code & 0xff;
  if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) return error;
  markDamaged(detail);
  return std::make_exception_ptr(StoreDamagedError(damage_, path_));
}

void AppDatabase::markDamaged(const QString& detail) {
  // Only the first damage is recorded, so damaged is emitted once and the message keeps naming the
  // first cause.
  if (!damage_.isEmpty()) return;
  damage_ = QStringLiteral(
                "The database file %1 is damaged (%2). Quillmere stopped writing to it; \"quillmere --check\" "
                "reports what is wrong.")
                .arg(QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath()), detail);
  const QString message = damage_;
  // This runs on the worker, but the signal and the watcher list belong to the owner thread, so
  // both are reached through a queued call.
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        Q_EMIT damaged(message);
        // Every list re-runs and so shows the error instead of rows read from a damaged file.
        watchers_.removeAll(nullptr);
        const auto current = watchers_;
        for (const auto& w : current) {
          if (w) w->schedule();
        }
      },
      Qt::QueuedConnection);
}

void AppDatabase::finishOnOwner(unsigned changedTables, std::function<void()> then) {
  QMetaObject::invokeMethod(
      this,
      [this, changedTables, then = std::move(then)] {
        // Watchers are scheduled before then runs, so after a write their re-runs are queued on
        // the worker ahead of anything the resumed coroutine submits next.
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
    // Table bits are masks: a watcher of Tasks|Sessions (3) re-runs for a write reporting Sessions
    // (2), since 3 & 2 = 2, but not for one reporting Settings (8).
    if (w && (w->tables() & changed) != 0) w->schedule();
  }
  Q_EMIT tablesChanged(changed);
}

SQLite::Database& AppDatabase::connection() {
  if (connection_) return *connection_;
  static std::once_flag tempDirOnce;
  // The temporary directory is set once per process, before the first open, however many
  // AppDatabase objects exist.
  std::call_once(tempDirOnce, [] { schema::setTemporaryDirectory(QDir::tempPath()); });
  auto db = schema::openAndMigrate(path_);
  // Damage that no statement of this process reaches yet (an index, another table) would otherwise
  // go unnoticed while writes spread it. The quick check reads every page once: 7-10 ms for
  // 10,000 tasks (docs/performance.md).
  QStringList problems;
  SQLite::Statement check(*db, "PRAGMA quick_check");
  while (check.executeStep()) {
    const QString line = QString::fromUtf8(check.getColumn(0).getText());
    if (line != QLatin1String("ok")) problems << line;
  }
  if (!problems.isEmpty()) {
    // At most the first three problem lines go into the message; the thrown StoreDamagedError then
    // passes through noteFailure unchanged.
    markDamaged(QStringLiteral("quick check: ") + problems.mid(0, 3).join(QStringLiteral("; ")));
    throw StoreDamagedError(damage_, path_);
  }
  // The version read at open is the baseline checkExternalWrites compares with; connection_ is set
  // only after the quick check passed, so a damaged file is never kept open.
  dataVersion_ = db->execAndGet("PRAGMA data_version").getInt64();
  connection_ = std::move(db);
  return *connection_;
}

void AppDatabase::followExternalWrites(std::chrono::milliseconds poll, std::chrono::milliseconds pollWithoutWatch) {
  // A second call is ignored and keeps the intervals of the first.
  if (fileWatch_) return;
  pollWithWatch_ = poll;
  pollWithoutWatch_ = pollWithoutWatch;
  fileWatch_ = new QFileSystemWatcher(this);
  // A commit touches the -wal file several times; one check after they settle is enough.
  externalSettle_ = new QTimer(this);
  externalSettle_->setSingleShot(true);
  externalSettle_->setInterval(100);
  connect(externalSettle_, &QTimer::timeout, this, &AppDatabase::checkExternalWrites);
  // Starts the timer only when idle, so the check runs 100 ms after the first change of a burst
  // instead of being pushed back by later ones.
  const auto settle = [this] {
    if (!externalSettle_->isActive()) externalSettle_->start();
  };
  connect(fileWatch_, &QFileSystemWatcher::fileChanged, this, settle);
  connect(fileWatch_, &QFileSystemWatcher::directoryChanged, this, [this, settle] {
    watchFiles();  // a -wal file created, or the store replaced: watch the new files
    settle();
  });
  externalPoll_ = new QTimer(this);
  connect(externalPoll_, &QTimer::timeout, this, [this] {
    watchFiles();
    checkExternalWrites();
  });
  watchFiles();
}

void AppDatabase::watchFiles() {
  const QFileInfo file(path_);
  const QString folder = file.absolutePath();
  // The watch counts as working only if the folder and every store file that exists are watched; a
  // -wal file not yet created does not count against it.
  bool watching =
      fileWatch_->directories().contains(folder) || (QFileInfo(folder).isDir() && fileWatch_->addPath(folder));
  const QStringList files{file.absoluteFilePath(), file.absoluteFilePath() + QStringLiteral("-wal")};
  for (const QString& f : files) {
    if (QFileInfo(f).isFile() && !fileWatch_->files().contains(f) && !fileWatch_->addPath(f)) watching = false;
  }
  // With the defaults a working watch polls every 30000 ms and a failed one every 1500 ms; the
  // timer restarts only when its interval changes, so repeated calls do not keep delaying the
  // poll.
  const int interval = int((watching ? pollWithWatch_ : pollWithoutWatch_).count());
  if (!externalPoll_->isActive() || externalPoll_->interval() != interval) externalPoll_->start(interval);
}

void AppDatabase::checkExternalWrites() {
  // As in QueryWatcher::schedule, a check already queued and not yet started absorbs this call.
  if (externalCheckQueued_.exchange(true)) return;
  submit([this](SQLite::Database* conn, std::exception_ptr) {
    // Cleared before reading, so a commit that lands meanwhile queues a fresh check.
    externalCheckQueued_.store(false);
    if (!conn) return;  // not open, or damaged: nothing to follow
    bool changed = false;
    try {
      const qint64 version = conn->execAndGet("PRAGMA data_version").getInt64();
      // Without a baseline nothing counts as changed; this read only records the version.
      changed = dataVersion_ && *dataVersion_ != version;
      dataVersion_ = version;
    } catch (...) {
      // A failed read may mark the store damaged, and that path re-runs every watcher by itself;
      // nothing else is delivered here.
      noteFailure(std::current_exception());
      return;
    }
    // Another connection committed: which tables it changed is unknown, so every watch re-runs.
    if (changed) finishOnOwner(tables::All, [] {});
  });
}

}  // namespace qm
