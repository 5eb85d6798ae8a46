#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

namespace qm {
class AppDatabase;
}

namespace qm::test {

// Builds, by plain SQL written out here, the schema an older release of Quillmere left at `version`
// (1..13) in a new file, and records that version. Independent of the production schema code on purpose.
void buildOldSchema(SQLite::Database& db, int version);

// Inserts `count` plain open tasks (ids t00001, ...; a title and a tag each) in one statement: rows
// enough to fill a few dozen pages quickly.
void insertPlainTasks(AppDatabase& db, int count);

// Damages a closed store file as a failing disk would: overwrites `count` pages from page `first`
// (1-based, page size read from the header) with garbage. Page 1 holds the header and the schema.
void damagePages(const QString& path, int first, int count);

// Convenience: creates `path` with buildOldSchema and returns nothing; rows are added by the caller.
void createOldFile(const QString& path, int version);

}  // namespace qm::test
