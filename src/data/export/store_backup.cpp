#include "data/export/store_backup.h"

#include "data/export/target_file.h"
#include "data/local/app_database.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace qm {
namespace {

constexpr int kBusyRetries = 100;
constexpr int kBusyWaitMs = 50;

// The destination connection, closed on every path.
class Destination final {
 public:
  Destination(const QString& path, const QString& shownPath) {
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      const QString error = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
      throw ExportError(ExportError::Kind::WriteFailed, shownPath, error);
    }
  }
  ~Destination() { sqlite3_close_v2(db_); }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  sqlite3* handle() const { return db_; }

  // The single text a one-row pragma answers.
  QString pragma(const char* sql) const {
    sqlite3_stmt* st = nullptr;
    QString answer;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return answer;
  }

 private:
  sqlite3* db_ = nullptr;
};

constexpr const char* kJournals[] = {"-wal", "-shm", "-journal"};

bool exists(const QString& path) {
  std::error_code ec;
  return std::filesystem::exists(
      std::filesystem::symlink_status(std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String()), ec));
}

struct RowCounts {
  qint64 tasks = -1;
  qint64 sessions = -1;
  qint64 attributions = -1;
  bool operator==(const RowCounts&) const = default;
};

RowCounts rowCounts(const Destination& db) {
  return RowCounts{db.pragma("SELECT count(*) FROM tasks").toLongLong(),
                   db.pragma("SELECT count(*) FROM pomodoro_sessions").toLongLong(),
                   db.pragma("SELECT count(*) FROM session_attributions").toLongLong()};
}

// Before the copy replaces an existing target: a target another connection holds (a running
// Quillmere's store) is refused, and no journal is left beside it, since SQLite would apply a stale
// -wal or roll back a stale -journal into the new copy the first time it is opened.
void clearOldTarget(const QString& target) {
  const QFileInfo info(target);
  // Only a regular file is opened: SQLite reading a FIFO would wait for ever.
  if (info.isFile() && !info.isSymLink()) {
    sqlite3* db = nullptr;
    // No busy wait: a lock held by someone else is the answer.
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      // Leaving WAL needs every other connection gone; in rollback mode the exclusive lock rolls a
      // stale journal back into the old file (which is then replaced) and fails while anyone reads.
      int rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
      const int primary = rc & 0xff;
      sqlite3_close_v2(db);
      if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        throw ExportError(ExportError::Kind::TargetInUse, target, {});
      }
    } else {
      sqlite3_close_v2(db);
    }
  }
  for (const char* suffix : kJournals) {
    const QString journal = target + QLatin1String(suffix);
    if (exists(journal) && !QFile::remove(journal)) {
      throw ExportError(ExportError::Kind::WriteFailed, target,
                        QStringLiteral("%1 beside it cannot be removed").arg(QFileInfo(journal).fileName()));
    }
  }
}

// The copy in place, opened the way `--data-dir` opens it: no journal beside it, whole, and holding
// what was copied.
void checkInPlace(const QString& target, const RowCounts& copied) {
  for (const char* suffix : kJournals) {
    if (exists(target + QLatin1String(suffix))) {
      throw ExportError(
          ExportError::Kind::WriteFailed, target,
          QStringLiteral("%1 appeared beside it").arg(QFileInfo(target).fileName() + QLatin1String(suffix)));
    }
  }
  Destination opened(target, target);
  const QString check = opened.pragma("PRAGMA quick_check");
  if (check != QLatin1String("ok")) {
    throw ExportError(ExportError::Kind::WriteFailed, target,
                      QStringLiteral("the copy in place fails the check: ") +
                          (check.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(opened.handle())) : check));
  }
  if (!(rowCounts(opened) == copied)) {
    throw ExportError(ExportError::Kind::WriteFailed, target, QStringLiteral("the copy in place reads differently"));
  }
}

}  // namespace

QString backupTargetFor(const QString& given) {
  const QFileInfo info(given);
  if (info.isDir()) return QDir(info.absoluteFilePath()).filePath(QString::fromLatin1(AppDatabase::fileName));
  return info.absoluteFilePath();
}

BackupSummary backupStore(SQLite::Database& source, const QString& given, ReplaceRule rule) {
  const QString target = backupTargetFor(given);
  const char* sourceName = sqlite3_db_filename(source.getHandle(), "main");
  const QString storePath = sourceName ? QString::fromUtf8(sourceName) : QString();
  refuseStoreAsTarget(target, storePath);
  const QFileInfo targetInfo(target);
  if (!targetInfo.absoluteDir().exists()) {
    throw ExportError(ExportError::Kind::FolderNotWritable, target, QStringLiteral("the folder does not exist"));
  }
  refuseForeignTarget(target, TargetKind::store, rule);

  TargetFile file(target);
  file.releaseForWriter();
  RowCounts copied;
  {
    Destination dest(file.temporaryPath(), target);
    sqlite3_backup* backup = sqlite3_backup_init(dest.handle(), "main", source.getHandle(), "main");
    if (!backup) throw ExportError(ExportError::Kind::WriteFailed, target, QString::fromUtf8(sqlite3_errmsg(dest.handle())));
    // All pages in one step: one read transaction on the source, so the copy is one moment of it.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < kBusyRetries; ++attempt) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      sqlite3_sleep(kBusyWaitMs);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      const ExportError::Kind kind =
          rc == SQLITE_BUSY || rc == SQLITE_LOCKED || (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB
              ? ExportError::Kind::StoreUnreadable
              : ExportError::Kind::WriteFailed;
      if ((rc & 0xff) == SQLITE_FULL) throw ExportError(ExportError::Kind::DiskFull, target, {});
      throw ExportError(kind, kind == ExportError::Kind::StoreUnreadable ? storePath : target,
                        QString::fromUtf8(sqlite3_errstr(rc)));
    }
    // The copy carries the store's WAL flag; a backup is one self-contained file.
    if (dest.pragma("PRAGMA journal_mode=DELETE").compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
      if ((sqlite3_errcode(dest.handle()) & 0xff) == SQLITE_FULL) {
        throw ExportError(ExportError::Kind::DiskFull, target, {});
      }
      throw ExportError(ExportError::Kind::WriteFailed, target, QString::fromUtf8(sqlite3_errmsg(dest.handle())));
    }
    const QString check = dest.pragma("PRAGMA quick_check");
    if (check != QLatin1String("ok")) {
      throw ExportError(ExportError::Kind::WriteFailed, target,
                        check.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(dest.handle())) : check);
    }
    copied = rowCounts(dest);
  }
  file.finishWriting();
  clearOldTarget(target);
  file.putInPlace();
  checkInPlace(target, copied);  // on failure the previous target comes back
  file.settle();
  return BackupSummary{target, QFileInfo(target).size(), copied.tasks, copied.sessions, copied.attributions};
}

}  // namespace qm
