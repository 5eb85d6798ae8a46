#pragma once

#include <QString>
#include <QStringList>

#include "data/local/store_error.h"

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>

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

// What a file holds, read without writing anything.
struct Inspection {
  int version = 0;
  QStringList tables;  // every table but SQLite's own
  // Why Quillmere must not touch the file: tables that are not ours (whatever the version), or our
  // tables without a version. Nothing for an empty file or one of ours.
  std::optional<QString> refusal() const;
};
Inspection inspect(SQLite::Database& db);

// Why a file could not be opened, in words a user can act on: a phrase that follows the file's name
// ("is locked by another program", "is in a read-only folder (...)").
struct OpenFailure {
  int code = 0;  // SQLite's extended result code
  bool folderWritable = true;
  bool fileWritable = true;
  std::optional<QString> leftoverJournal;  // name of a non-empty -journal or -wal file beside it
};
QString describeOpenFailure(const OpenFailure& failure);
// The same reason as a kind, for the user interface's own words.
StoreErrorKind openFailureKind(const OpenFailure& failure);
// The facts about `path` on disk for an open that failed with `code`.
OpenFailure openFailureFacts(const QString& path, int code);

}  // namespace qm::schema
