#pragma once

#include <QString>
#include <QTextStream>

namespace qm {

// The maintenance check users and support can run: opens (creating or upgrading) the store at
// `path`, runs SQLite's integrity check, and prints the schema version, the path and the row count
// of each table. A file that is damaged or not a database is reported and never modified: its
// integrity is checked read-only before anything opens it for writing.
// Returns 0 when healthy, 1 when the integrity check finds problems, 2 when the file cannot be opened.
int runStoreCheck(const QString& path, QTextStream& out, QTextStream& err);

}  // namespace qm
