#pragma once

// Failures of an export or a backup. The kind lets a screen say what happened in the user's language;
// what() is the English sentence the command line prints. Whatever the failure, nothing is left at
// the target: files are written under a temporary name and renamed only when complete.

#include <QString>

#include <stdexcept>

namespace qm {

class ExportError final : public std::runtime_error {
 public:
  enum class Kind {
    FolderNotWritable,  // the target folder is missing and cannot be made, or refuses new files
    WriteFailed,        // writing or renaming failed part-way (an I/O error)
    DiskFull,           // the disk (or the user's quota) ran out of room while writing
    TargetIsStore,      // the target is the live store (or its journal), by any path or link
    TargetIsFolder,     // a file was asked for and the target is a folder
    TargetExists,       // the target holds a file this kind of export does not write (replaced only when allowed)
    TargetInUse,        // the target is a database another program (a running Quillmere) has open
    StoreUnreadable,    // the store could not be read
  };

  ExportError(Kind kind, QString path, QString detail);

  Kind kind() const { return kind_; }
  const QString& path() const { return path_; }
  const QString& detail() const { return detail_; }
  QString message() const { return QString::fromUtf8(what()); }

 private:
  Kind kind_;
  QString path_;
  QString detail_;
};

}  // namespace qm
