#pragma once

#include <QString>
#include <QTextStream>

namespace qm {

// The maintenance check users and support can run: runs SQLite's integrity check on the store at
// `path` and prints the schema version, the path and the row count of each table. The check reads
// the file without writing anything (not even -wal or -shm files beside it); only a missing, empty
// or older store is then created or upgraded. A file that is damaged, not a database, or another
// program's database is reported by name and never modified.
// Returns 0 when healthy, 1 when the integrity check finds problems, 2 when the file cannot be opened
// or is refused.
int runStoreCheck(const QString& path, QTextStream& out, QTextStream& err);

}  // namespace qm
