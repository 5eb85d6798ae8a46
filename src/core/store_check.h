#pragma once

#include <QString>
#include <QTextStream>

namespace qm {

// The maintenance check users and support can run: runs SQLite's integrity check on the store at
// `path` and prints the schema version, the path and the row count of each table. The check reads
// the file without writing anything (not even -wal or -shm files beside it); only an older store is
// then upgraded. A missing or empty file is refused and nothing is created. A file that is damaged,
// not a database, or another program's database is reported by name and never modified.
// Returns 0 when healthy, 1 when the integrity check finds problems, 2 when the file cannot be opened
// or is refused.
int runStoreCheck(const QString& path, QTextStream& out, QTextStream& err);

// For a command that is about to write the store at `path`: runs the check above on an existing store
// and, when it calls the store damaged or refuses it, writes its message on `err` and returns its
// code (1 or 2); returns 0 for a healthy store and for none yet (the command creates it). Costs what
// `--check` costs (about 20-30 ms more than the quick check at open on 10,000 tasks).
int refuseDamagedStore(const QString& path, QTextStream& err);

}  // namespace qm
