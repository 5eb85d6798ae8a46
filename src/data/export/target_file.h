#pragma once

// Writing an export or backup file without ever leaving half of one behind, and without ever
// writing over the live store.
//
// A TargetFile creates a temporary file beside the target (same folder, so the final rename is
// atomic), takes the bytes, and replaces the target only on commit(). Destroyed without a commit,
// it removes the temporary file. The rename replaces a symbolic link at the target instead of
// writing through it.

#include "data/export/export_error.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

namespace qm {

// Throws ExportError(TargetIsStore) when `target` is the store at `storePath` or one of its
// journal files (-wal, -shm, -journal), by the same path, another spelling, a symbolic link or a
// hard link; throws TargetIsFolder when `target` is an existing folder.
void refuseStoreAsTarget(const QString& target, const QString& storePath);

// Creates `dir` (and its parents) when missing; throws FolderNotWritable when it cannot, or when
// it is not a folder.
void ensureFolder(const QString& dir);

class TargetFile final {
 public:
  // Throws FolderNotWritable when no file can be created beside `target`.
  explicit TargetFile(QString target);
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  const QString& target() const { return target_; }
  // The temporary file's path, for writers that open it themselves (SQLite).
  const QString& temporaryPath() const { return temp_; }

  // Closes the temporary file (it stays until commit or destruction) so that another writer, such
  // as SQLite, can open it by temporaryPath(). That writer syncs its own data.
  void releaseForWriter();
  // Appends bytes; throws WriteFailed on a short write.
  void write(const QByteArray& bytes);
  void write(const char* data, qsizetype size);
  // Flushes, syncs to disk and renames over the target. Throws WriteFailed.
  void commit();

 private:
  QString target_;
  QString temp_;
  std::unique_ptr<QFile> file_;
  bool committed_ = false;
};

}  // namespace qm
