#include "data/export/target_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <csignal>
#endif

namespace qm {
namespace {

std::filesystem::path fsPath(const QString& path) {
  return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

bool sameFile(const QString& a, const QString& b) {
  std::error_code ec;
  return std::filesystem::equivalent(fsPath(a), fsPath(b), ec) && !ec;
}

// The path with its folder resolved (links and "..") and its own name kept, so two spellings of a
// file that does not exist yet compare equal.
QString resolvedName(const QString& path) {
  const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  const QString dir = info.absoluteDir().canonicalPath();
  return (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName();
}

QString systemError(int error, const QString& fallback) {
  const QString text = error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
  return text.isEmpty() ? fallback : text;
}

// A failed write, flush, sync or rename: a full disk (or quota) is said as such.
[[noreturn]] void writeFailed(const QString& target, int error, const QString& fallback) {
  if (error == ENOSPC
#ifdef EDQUOT
      || error == EDQUOT
#endif
  ) {
    throw ExportError(ExportError::Kind::DiskFull, target, {});
  }
  throw ExportError(ExportError::Kind::WriteFailed, target, systemError(error, fallback));
}

bool processAlive(qint64 pid) {
#ifdef Q_OS_UNIX
  if (pid <= 0) return false;
  if (pid == qint64(::getpid())) return true;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
  Q_UNUSED(pid);
  return true;  // no way to tell: keep the file
#endif
}

// Temporary files (and the journal SQLite may leave beside one, and a previous target kept aside)
// of earlier runs for `target` whose process is gone.
void removeStaleTemporaries(const QString& target) {
  const QFileInfo info(target);
  const QRegularExpression own(QStringLiteral("^\\.") + QRegularExpression::escape(info.fileName()) +
                               QStringLiteral("\\.(\\d+)\\.[A-Za-z0-9]{6}\\.part(-journal|\\.old)?$"));
  const QDir folder = info.absoluteDir();
  const QStringList candidates =
      folder.entryList(QStringList{QStringLiteral(".") + info.fileName() + QStringLiteral(".*")},
                       QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : candidates) {
    const QRegularExpressionMatch m = own.match(name);
    if (m.hasMatch() && !processAlive(m.captured(1).toLongLong())) QFile::remove(folder.filePath(name));
  }
}

QByteArray head(const QString& path, qint64 bytes) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(bytes);
}

// A SQLite file with Quillmere's tables, read without changing anything beside it.
bool isQuillmereStore(const QString& path) {
  if (!head(path, 16).startsWith(QByteArray("SQLite format 3\0", 16))) return false;
  // Immutable (nothing made beside it) unless a journal may hold part of it, as `--check` reads.
  const bool journal =
      QFileInfo(path + QStringLiteral("-wal")).size() > 0 || QFileInfo(path + QStringLiteral("-journal")).size() > 0;
  QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  uri.setQuery(journal ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
  sqlite3* db = nullptr;
  bool found = false;
  if (sqlite3_open_v2(uri.toString(QUrl::FullyEncoded).toUtf8().constData(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                           "('tasks', 'pomodoro_sessions', 'settings')",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      found = sqlite3_column_int(st, 0) == 3;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return found;
}

bool isOwnKind(const QString& path, TargetKind kind, const QString& firstColumn) {
  // Only a regular file is read: a link is not followed, and a FIFO would block the reader.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(fsPath(path), ec))) return false;
  switch (kind) {
    case TargetKind::store:
      return isQuillmereStore(path);
    case TargetKind::csvTable: {
      const QByteArray start = head(path, 256);
      const QByteArray expected = firstColumn.toUtf8();
      return start.startsWith(expected + ',') || start.startsWith(expected + "\r\n");
    }
    case TargetKind::json:
      return head(path, 64).startsWith("{\n    \"app\": \"Quillmere\",");
    case TargetKind::calendar: {
      const QByteArray start = head(path, 512);
      return start.startsWith("BEGIN:VCALENDAR") && start.contains("PRODID:-//Quillmere//");
    }
  }
  return false;
}

QString kindName(TargetKind kind) {
  switch (kind) {
    case TargetKind::store:
      return QStringLiteral("a Quillmere store");
    case TargetKind::csvTable:
    case TargetKind::json:
      return QStringLiteral("a Quillmere export");
    case TargetKind::calendar:
      return QStringLiteral("a calendar exported by Quillmere");
  }
  return {};
}

bool exists(const QString& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), ec));
}

}  // namespace

void refuseStoreAsTarget(const QString& target, const QString& storePath) {
  const QFileInfo info(target);
  if (info.isDir()) throw ExportError(ExportError::Kind::TargetIsFolder, target, {});
  const QString resolvedTarget = resolvedName(target);
  const QString resolvedStore = resolvedName(storePath);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const QString candidate = storePath + QLatin1String(suffix);
    if (resolvedTarget == resolvedStore + QLatin1String(suffix) || sameFile(target, candidate)) {
      throw ExportError(ExportError::Kind::TargetIsStore, target, {});
    }
  }
}

void refuseForeignTarget(const QString& target, TargetKind kind, ReplaceRule rule, const QString& firstColumn) {
  // A folder is refused as such by the writers.
  if (rule == ReplaceRule::anything || !exists(target) || QFileInfo(target).isDir()) return;
  if (!isOwnKind(target, kind, firstColumn)) throw ExportError(ExportError::Kind::TargetExists, target, kindName(kind));
}

QStringList ensureFolder(const QString& dir) {
  const QFileInfo info(dir);
  if (info.exists() && !info.isDir()) {
    throw ExportError(ExportError::Kind::FolderNotWritable, dir, QStringLiteral("not a folder"));
  }
  QStringList made;
  if (info.exists()) return made;
  // The missing folders from the outermost down, so that a failure can take back exactly those.
  for (QString d = QDir::cleanPath(info.absoluteFilePath()); !QFileInfo::exists(d); d = QFileInfo(d).absolutePath()) {
    made.prepend(d);
    if (QFileInfo(d).absolutePath() == d) break;
  }
  for (const QString& d : made) {
    if (!QDir().mkdir(d) && !QFileInfo(d).isDir()) {
      removeMadeFolders(made);
      throw ExportError(ExportError::Kind::FolderNotWritable, dir, QStringLiteral("the folder cannot be created"));
    }
  }
  return made;
}

void removeMadeFolders(const QStringList& made) {
  for (auto it = made.crbegin(); it != made.crend(); ++it) QDir().rmdir(*it);  // only if empty
}

TargetFile::TargetFile(QString target) : target_(QFileInfo(target).absoluteFilePath()) {
  const QFileInfo info(target_);
  removeStaleTemporaries(target_);
  auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                               QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
                                               QStringLiteral(".XXXXXX.part"));
  if (!file->open()) {
    throw ExportError(ExportError::Kind::FolderNotWritable, target_, file->errorString());
  }
  temp_ = file->fileName();
  file_ = std::move(file);
}

TargetFile::~TargetFile() {
  // Left mid-way (a check after the rename failed): the previous target comes back.
  if (placed_ && !committed_) undo();
  if (committed_) return;
  file_.reset();  // removes the temporary file
  // SQLite may have left its rollback journal beside a temporary database.
  QFile::remove(temp_ + QStringLiteral("-journal"));
  QFile::remove(temp_);
}

void TargetFile::write(const QByteArray& bytes) {
  write(bytes.constData(), bytes.size());
}

void TargetFile::write(const char* data, qsizetype size) {
#ifdef Q_OS_UNIX
  // Straight to the descriptor: errno then says why a write failed (a full disk, say).
  const int fd = file_->handle();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) writeFailed(target_, n < 0 ? errno : ENOSPC, QStringLiteral("write failed"));
    data += n;
    size -= n;
  }
#else
  if (size > 0 && file_->write(data, size) != size) {
    throw ExportError(ExportError::Kind::WriteFailed, target_, file_->errorString());
  }
#endif
}

void TargetFile::releaseForWriter() {
  file_->close();
}

void TargetFile::finishWriting() {
  if (!file_->isOpen()) return;
  if (!file_->flush()) throw ExportError(ExportError::Kind::WriteFailed, target_, file_->errorString());
#ifdef Q_OS_UNIX
  if (::fsync(file_->handle()) != 0) writeFailed(target_, errno, QStringLiteral("fsync failed"));
#endif
  file_->close();
}

void TargetFile::putInPlace() {
  finishWriting();
  std::error_code ec;
  // A folder that appeared at the target meanwhile is never moved aside.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(fsPath(target_), ec))) {
    throw ExportError(ExportError::Kind::TargetIsFolder, target_, {});
  }
  // The previous target stays reachable under a second name until the set is complete. A hard link
  // keeps the target in place meanwhile; where none can be made it is moved aside.
  if (exists(target_)) {
    const QString aside = temp_ + QStringLiteral(".old");
    std::filesystem::create_hard_link(fsPath(target_), fsPath(aside), ec);
    if (ec) {
      ec.clear();
      std::filesystem::rename(fsPath(target_), fsPath(aside), ec);
      if (ec) writeFailed(target_, ec.value(), QString::fromLocal8Bit(ec.message().c_str()));
    }
    previous_ = aside;
  }
  // A rename replaces a link at the target rather than writing into what it points to.
  std::filesystem::rename(fsPath(temp_), fsPath(target_), ec);
  if (ec) {
    const int error = ec.value();
    if (!previous_.isEmpty()) {
      // A hard link leaves the target where it was; a target moved aside goes back.
      ec.clear();
      if (exists(target_)) {
        std::filesystem::remove(fsPath(previous_), ec);
      } else {
        std::filesystem::rename(fsPath(previous_), fsPath(target_), ec);
      }
      if (!ec) previous_.clear();
    }
    writeFailed(target_, error, QStringLiteral("rename failed"));
  }
  static_cast<QTemporaryFile*>(file_.get())->setAutoRemove(false);
  placed_ = true;
}

void TargetFile::undo() {
  if (!placed_) return;
  std::error_code ec;
  if (!previous_.isEmpty()) {
    std::filesystem::rename(fsPath(previous_), fsPath(target_), ec);
    if (!ec) previous_.clear();
  } else {
    std::filesystem::remove(fsPath(target_), ec);
  }
  placed_ = false;
}

void TargetFile::settle() {
  if (!previous_.isEmpty()) QFile::remove(previous_);
  previous_.clear();
  committed_ = true;
}

void TargetFile::commit() {
  putInPlace();
  settle();
}

void commitAll(const std::vector<TargetFile*>& files) {
  for (TargetFile* f : files) f->finishWriting();
  std::vector<TargetFile*> placed;
  try {
    for (TargetFile* f : files) {
      f->putInPlace();
      placed.push_back(f);
    }
  } catch (...) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) (*it)->undo();
    throw;
  }
  for (TargetFile* f : files) f->settle();
}

}  // namespace qm
