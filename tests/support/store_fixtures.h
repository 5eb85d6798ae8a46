#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

namespace qm::test {

// Builds, by plain SQL written out here, the schema an older release of Quillmere left at `version`
// (1..13) in a new file, and records that version. Independent of the production schema code on purpose.
void buildOldSchema(SQLite::Database& db, int version);

// Convenience: creates `path` with buildOldSchema and returns nothing; rows are added by the caller.
void createOldFile(const QString& path, int version);

}  // namespace qm::test
