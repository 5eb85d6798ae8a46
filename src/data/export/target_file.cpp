#include "data/export/target_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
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

QString systemError(const QString& fallback) {
  const QString text = QString::fromLocal8Bit(std::strerror(errno));
  return text.isEmpty() ? fallback : text;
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

void ensureFolder(const QString& dir) {
  const QFileInfo info(dir);
  if (info.exists() && !info.isDir()) {
    throw ExportError(ExportError::Kind::FolderNotWritable, dir, QStringLiteral("not a folder"));
  }
  if (!info.exists() && !QDir().mkpath(dir)) {
    throw ExportError(ExportError::Kind::FolderNotWritable, dir, QStringLiteral("the folder cannot be created"));
  }
}

TargetFile::TargetFile(QString target) : target_(QFileInfo(target).absoluteFilePath()) {
  const QFileInfo info(target_);
  auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                               QStringLiteral(".XXXXXX.part"));
  if (!file->open()) {
    throw ExportError(ExportError::Kind::FolderNotWritable, target_, file->errorString());
  }
  temp_ = file->fileName();
  file_ = std::move(file);
}

TargetFile::~TargetFile() {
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
  if (size == 0) return;
  if (file_->write(data, size) != size) {
    throw ExportError(ExportError::Kind::WriteFailed, target_, file_->errorString());
  }
}

void TargetFile::releaseForWriter() {
  file_->close();
}

void TargetFile::commit() {
  if (file_->isOpen()) {
    if (!file_->flush()) throw ExportError(ExportError::Kind::WriteFailed, target_, file_->errorString());
#ifdef Q_OS_UNIX
    if (::fsync(file_->handle()) != 0) {
      throw ExportError(ExportError::Kind::WriteFailed, target_, systemError(QStringLiteral("fsync failed")));
    }
#endif
    file_->close();
  }
  // A rename replaces a link at the target rather than writing into what it points to.
  std::error_code ec;
  std::filesystem::rename(fsPath(temp_), fsPath(target_), ec);
  if (ec) {
    throw ExportError(ExportError::Kind::WriteFailed, target_, QString::fromLocal8Bit(ec.message().c_str()));
  }
  static_cast<QTemporaryFile*>(file_.get())->setAutoRemove(false);
  committed_ = true;
}

}  // namespace qm
