#include "core/store_check.h"

#include "data/local/schema.h"
#include "data/local/store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <memory>

namespace qm {
namespace {

constexpr int kCurrentVersion = 14;

QStringList integrityProblems(SQLite::Database& db) {
  QStringList problems;
  SQLite::Statement q(db, "PRAGMA integrity_check");
  while (q.executeStep()) {
    const QString line = QString::fromUtf8(q.getColumn(0).getText());
    if (line != QLatin1String("ok")) problems << line;
  }
  return problems;
}

bool nonEmptyFile(const QString& path) {
  const QFileInfo f(path);
  return f.exists() && f.size() > 0;
}

// Opens the file for reading without creating or changing anything beside it. Without a journal
// beside it the file is opened immutable: SQLite then creates no -wal or -shm file, and a damaged
// file comes out exactly as it went in. A -wal or -journal beside it holds (or may hold) part of the
// data, so then it is opened read-only the ordinary way, which reads them. So is a store another
// process may be writing (`live`): an immutable reader would miss its -wal and could catch its
// checkpoint half done.
std::unique_ptr<SQLite::Database> openForReading(const QString& path, bool live) {
  const bool journal =
      live || nonEmptyFile(path + QStringLiteral("-wal")) || nonEmptyFile(path + QStringLiteral("-journal"));
  QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  uri.setQuery(journal ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
  return std::make_unique<SQLite::Database>(uri.toString(QUrl::FullyEncoded).toUtf8().constData(),
                                            SQLite::OPEN_READONLY | SQLITE_OPEN_URI, /*busyTimeoutMs=*/5000);
}

bool startsWithSqliteHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return true;  // let SQLite say why it cannot be read
  return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

void report(SQLite::Database& db, const QString& shown, const QStringList& problems, QTextStream& out) {
  out << "Database: " << shown << "\n";
  out << "Schema version: " << schema::userVersion(db) << "\n";
  out << "Integrity: " << (problems.isEmpty() ? QStringLiteral("ok") : problems.join(QStringLiteral("; "))) << "\n";
  out << "Tables:\n";
  SQLite::Statement tablesQuery(
      db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
  while (tablesQuery.executeStep()) {
    const std::string table = tablesQuery.getColumn(0).getString();
    // Names come from sqlite_master of this file; quote them as identifiers.
    std::string quotedName = "\"";
    for (char c : table) quotedName += (c == '"') ? std::string("\"\"") : std::string(1, c);
    quotedName += "\"";
    const qint64 rows = db.execAndGet("SELECT COUNT(*) FROM " + quotedName).getInt64();
    out << "  " << QString::fromStdString(table) << ": " << rows << (rows == 1 ? " row" : " rows") << "\n";
  }
}

}  // namespace

namespace {

int checkStore(const QString& path, bool live, QTextStream& out, QTextStream& err) {
  const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  const auto refuse = [&](const QString& why, int code) {
    err << "Quillmere: " << shown << " " << why << "\n";
    err << "The file was not changed.\n";
    return code;
  };
  // A check only reads: a missing or empty file is most likely a mistyped --data-dir, and a new empty
  // store made here would pass as "0 rows".
  if (!nonEmptyFile(path)) {
    err << "Quillmere: no store at " << shown << (QFileInfo::exists(path) ? " (the file is empty)" : "")
        << "; check --data-dir\n";
    err << "Nothing was created.\n";
    return 2;
  }
  try {
    {
      if (!startsWithSqliteHeader(path)) return refuse(QStringLiteral("is damaged or not a database"), 2);
      QStringList problems;
      schema::Inspection found;
      std::unique_ptr<SQLite::Database> ro;
      try {
        ro = openForReading(path, live);
        problems = integrityProblems(*ro);
        if (problems.isEmpty()) found = schema::inspect(*ro);
      } catch (const SQLite::Exception& e) {
        const QString reason = schema::describeOpenFailure(schema::openFailureFacts(path, e.getExtendedErrorCode()));
        return refuse(QStringLiteral("%1 (%2)").arg(reason, QString::fromUtf8(e.what())), 2);
      }
      if (!problems.isEmpty()) {
        err << "Quillmere: " << shown << " failed the integrity check:\n";
        for (const auto& p : problems) err << "  " << p << "\n";
        err << "The file was not changed.\n";
        return 1;
      }
      if (const auto refused = found.refusal()) return refuse(QStringLiteral("was refused: ") + *refused, 2);
      // A current store needs no write at all: the report comes from the read-only look, so a healthy
      // store in a read-only folder checks fine.
      if (found.version >= kCurrentVersion) {
        report(*ro, shown, {}, out);
        return 0;
      }
    }
    // Older: upgrade it, then look again.
    schema::setTemporaryDirectory(QDir::tempPath());
    auto db = schema::openAndMigrate(path);
    const QStringList problems = integrityProblems(*db);
    report(*db, shown, problems, out);
    return problems.isEmpty() ? 0 : 1;
  } catch (const StoreError& e) {
    err << "Quillmere: " << e.message() << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "Quillmere: cannot check " << shown << ": " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

int runStoreCheck(const QString& path, QTextStream& out, QTextStream& err) {
  return checkStore(path, false, out, err);
}

int refuseDamagedStore(const QString& path, QTextStream& err) {
  if (!nonEmptyFile(path)) return 0;
  QString report;
  QTextStream out(&report);
  // The window or another command may be writing meanwhile.
  return checkStore(path, true, out, err);
}

}  // namespace qm
