#pragma once

// A consistent copy of the live store, taken with SQLite's online backup while other connections (the
// window, the command line, the widget) keep writing: the copy is read in one step, inside one read
// transaction, so it is the store as of one moment. The copy is a plain single-file database (rollback
// journal, no -wal beside it) that `quillmere --data-dir` opens and `--check` passes.
//
// The copy is written under a temporary name beside the target, checked with SQLite's quick_check, and
// only then renamed over the target. A target that is the live store or one of its journals, by any
// path or link, is refused before anything is written; so is an existing target that another
// connection holds (another Quillmere's store). A -wal, -shm or -journal left beside the target (by a
// crash) is removed before the rename, since SQLite would apply it to the new copy; after the rename
// the copy is opened as `--data-dir` opens it and checked again (the previous target comes back when
// that fails).

#include "data/export/target_file.h"

#include <QString>

namespace SQLite {
class Database;
}

namespace qm {

struct BackupSummary {
  QString file;  // absolute path written
  qint64 bytes = 0;
  // Rows in the copy.
  qint64 tasks = 0;
  qint64 sessions = 0;
  qint64 attributions = 0;
};

// Where a backup asked for at `given` goes: inside an existing folder, under the store's own file
// name (so `--data-dir FOLDER` opens it); otherwise `given` itself.
QString backupTargetFor(const QString& given);

// Copies the store open on `source` to backupTargetFor(target); `rule` says whether an existing file
// that is not a Quillmere store may be replaced. The whole store is copied, every account's rows.
// Throws ExportError.
BackupSummary backupStore(SQLite::Database& source, const QString& target, ReplaceRule rule = ReplaceRule::anything);

}  // namespace qm
