#pragma once

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

#include <memory>

namespace qm::schema {

// Points SQLite's temporary files at the platform's temporary folder; call before the first open.
void setTemporaryDirectory(const QString& dir);

// Opens the file (creating it when missing), then creates or upgrades the schema to the current
// version in one transaction. A file that is damaged, not a database, locked, or a database of some
// other application fails with a StoreError naming the file; such a file is never modified.
std::unique_ptr<SQLite::Database> openAndMigrate(const QString& path);

// The statements that create the current schema, in order: five tables, then eight indexes.
QStringList creationStatements();

// Brings a file of version `from` (1..13) to the current version. Exposed for tests.
void upgrade(SQLite::Database& db, int from);

int userVersion(SQLite::Database& db);

}  // namespace qm::schema
