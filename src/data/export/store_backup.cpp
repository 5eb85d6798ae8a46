#include "data/export/store_backup.h"

#include "data/export/target_file.h"
#include "data/local/app_database.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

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

}  // namespace

QString backupTargetFor(const QString& given) {
  const QFileInfo info(given);
  if (info.isDir()) return QDir(info.absoluteFilePath()).filePath(QString::fromLatin1(AppDatabase::fileName));
  return info.absoluteFilePath();
}

BackupSummary backupStore(SQLite::Database& source, const QString& given) {
  const QString target = backupTargetFor(given);
  const char* sourceName = sqlite3_db_filename(source.getHandle(), "main");
  const QString storePath = sourceName ? QString::fromUtf8(sourceName) : QString();
  refuseStoreAsTarget(target, storePath);
  const QFileInfo targetInfo(target);
  if (!targetInfo.absoluteDir().exists()) {
    throw ExportError(ExportError::Kind::FolderNotWritable, target, QStringLiteral("the folder does not exist"));
  }

  TargetFile file(target);
  file.releaseForWriter();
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
      throw ExportError(kind, kind == ExportError::Kind::StoreUnreadable ? storePath : target,
                        QString::fromUtf8(sqlite3_errstr(rc)));
    }
    // The copy carries the store's WAL flag; a backup is one self-contained file.
    if (dest.pragma("PRAGMA journal_mode=DELETE").compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
      throw ExportError(ExportError::Kind::WriteFailed, target, QString::fromUtf8(sqlite3_errmsg(dest.handle())));
    }
    const QString check = dest.pragma("PRAGMA quick_check");
    if (check != QLatin1String("ok")) {
      throw ExportError(ExportError::Kind::WriteFailed, target,
                        check.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(dest.handle())) : check);
    }
  }
  file.commit();
  return BackupSummary{target, QFileInfo(target).size()};
}

}  // namespace qm
