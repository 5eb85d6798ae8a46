#pragma once

// A consistent copy of the live store, taken with SQLite's online backup while other connections (the
// window, the command line, the widget) keep writing: the copy is read in one step, inside one read
// transaction, so it is the store as of one moment. The copy is a plain single-file database (rollback
// journal, no -wal beside it) that `quillmere --data-dir` opens and `--check` passes.
//
// The copy is written under a temporary name beside the target, checked with SQLite's quick_check, and
// only then renamed over the target. A target that is the live store or one of its journals, by any
// path or link, is refused before anything is written.

#include <QString>

namespace SQLite {
class Database;
}

namespace qm {

struct BackupSummary {
  QString file;  // absolute path written
  qint64 bytes = 0;
};

// Where a backup asked for at `given` goes: inside an existing folder, under the store's own file
// name (so `--data-dir FOLDER` opens it); otherwise `given` itself.
QString backupTargetFor(const QString& given);

// Copies the store open on `source` to backupTargetFor(target). Throws ExportError.
BackupSummary backupStore(SQLite::Database& source, const QString& target);

}  // namespace qm
