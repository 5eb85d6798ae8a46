#pragma once

// Exports of the user's data for other programs: the tasks, pomodoro sessions and their attributions
// of one account, every row and column as stored (deleted rows included, with their deleted_at), read
// in one read transaction so the three tables agree with each other.
//
// The account is the one the screens show: a signed-in user's own rows (user_id = the user), or,
// signed out, the rows written while signed out (no user_id). Attributions go with their session.
//
// - CSV: one file per table (tasks.csv, pomodoro_sessions.csv, session_attributions.csv), UTF-8
//   without a byte-order mark, a header row of column names, CRLF line ends and RFC 4180 quoting: a
//   field with a comma, a double quote, CR or LF is quoted and its quotes doubled. NULL is an empty
//   field; an empty text is "" (quoted), so the two stay apart. Instants are seconds since the epoch,
//   as stored. A text that starts with =, +, -, @, a tab or a carriage return gets a leading
//   apostrophe, so that a spreadsheet shows it instead of running it as a formula.
// - JSON: one file (quillmere-export.json): {"app", "schemaVersion", "exportedAt", and one array of
//   row objects per table}; NULL is null, numbers are numbers, texts exactly as stored. Written as it
//   is read (the memory it takes does not grow with the store), byte for byte what QJsonDocument's
//   indented form gives.
//
// Either all files of an export are in place or, after a failure, none of them was replaced (and a
// folder the export made is gone again).

#include "data/export/target_file.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace SQLite {
class Database;
}

namespace qm {

enum class ExportFormat { csv, json };

struct ExportSummary {
  QString folder;     // absolute path of the folder written into
  QStringList files;  // absolute paths written
  qint64 tasks = 0;
  qint64 sessions = 0;
  qint64 attributions = 0;
};

// The tables exported, in file order.
const QStringList& exportedTables();
// The file name of a table's CSV file and of the JSON file.
QString csvFileName(const QString& table);
QString jsonFileName();

// Writes the export of `owner`'s rows (nothing: the rows written while signed out) into `dir`
// (created when missing), reading through `db`, which must be the store (the export never writes
// over the store's own files). `rule` says whether existing files other than earlier exports may be
// replaced. Throws ExportError; a database failure during the read surfaces as
// ExportError(StoreUnreadable).
ExportSummary exportStore(SQLite::Database& db, ExportFormat format, const QString& dir, const QDateTime& now,
                          const std::optional<QString>& owner, ReplaceRule rule = ReplaceRule::anything);

// "csv" / "json" (exactly); anything else gives nothing.
std::optional<ExportFormat> exportFormatFromName(const QString& name);

}  // namespace qm
