#pragma once

// Writing an export or backup file without ever leaving half of one behind, and without ever
// writing over the live store.
//
// A TargetFile creates a temporary file beside the target (same folder, so the final rename is
// atomic), takes the bytes, and replaces the target only on commit(). Destroyed without a commit,
// it removes the temporary file. The rename replaces a symbolic link at the target instead of
// writing through it.
//
// Temporary names carry the writer's process id (".NAME.PID.XXXXXX.part"): a run killed part-way
// leaves its file behind, and the next TargetFile for the same name removes every such file whose
// process is gone.

#include "data/export/export_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFile;

namespace qm {

// Throws ExportError(TargetIsStore) when `target` is the store at `storePath` or one of its
// journal files (-wal, -shm, -journal), by the same path, another spelling, a symbolic link or a
// hard link; throws TargetIsFolder when `target` is an existing folder.
void refuseStoreAsTarget(const QString& target, const QString& storePath);

// What an existing file at a target may be for a run that replaces only files of its own kind.
enum class TargetKind {
  store,     // a Quillmere store (SQLite with Quillmere's tables)
  csvTable,  // a CSV export of one table (its header starts with the table's first column)
  json,      // Quillmere's JSON export
  calendar,  // Quillmere's iCalendar export
};
// Whether an existing target may be replaced by a run that never replaces foreign files.
enum class ReplaceRule {
  anything,     // the user chose the file and agreed (a file dialog asks)
  ownKindOnly,  // the command line without --force
};
// Throws ExportError(TargetExists) when `rule` is ownKindOnly and `target` exists but is not a file
// of `kind`. `firstColumn` is the first column of the exported table for csvTable.
void refuseForeignTarget(const QString& target, TargetKind kind, ReplaceRule rule, const QString& firstColumn = {});

// Creates `dir` (and its parents) when missing; throws FolderNotWritable when it cannot, or when
// it is not a folder. Returns the folders it made, outermost first.
QStringList ensureFolder(const QString& dir);
// Removes the folders ensureFolder() made, innermost first, as far as they are empty.
void removeMadeFolders(const QStringList& made);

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
  // Appends bytes; throws WriteFailed (DiskFull when out of room) on a failed write.
  void write(const QByteArray& bytes);
  void write(const char* data, qsizetype size);
  // Flushes, syncs to disk and renames over the target. Throws WriteFailed or DiskFull.
  void commit();

  // commit() in its three steps, for a set of files that is all or none (commitAll) and for the
  // backup's checks around the rename.
  void finishWriting();  // flush, sync, close
  void putInPlace();     // the previous target (if any) is kept aside until settle() or undo()
  void undo();           // the previous target back (or none, as before)
  void settle();         // forgets the previous target

 private:
  QString target_;
  QString temp_;
  QString previous_;  // the previous target, kept aside while the rename can still be undone
  std::unique_ptr<QFile> file_;
  bool placed_ = false;
  bool committed_ = false;
};

// Commits every file, or none: a rename that fails undoes the ones already done. Throws as commit().
void commitAll(const std::vector<TargetFile*>& files);

}  // namespace qm
