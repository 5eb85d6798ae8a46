#include "core/store_check.h"

#include "data/local/schema.h"
#include "data/local/store_error.h"

#include <QDir>

#include <QFileInfo>
#include <optional>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace qm {
namespace {

QStringList integrityProblems(SQLite::Database& db) {
  QStringList problems;
  SQLite::Statement q(db, "PRAGMA integrity_check");
  while (q.executeStep()) {
    const QString line = QString::fromUtf8(q.getColumn(0).getText());
    if (line != QLatin1String("ok")) problems << line;
  }
  return problems;
}

}  // namespace

int runStoreCheck(const QString& path, QTextStream& out, QTextStream& err) {
  const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  try {
    // The version the read-only check saw; when opening changes nothing, that check stands.
    std::optional<int> checkedVersion;
    if (QFileInfo::exists(path)) {
      // Read-only first: a damaged file must come out exactly as it went in.
      QStringList problems;
      try {
        SQLite::Database ro(path.toUtf8().constData(), SQLite::OPEN_READONLY, /*busyTimeoutMs=*/5000);
        problems = integrityProblems(ro);
        checkedVersion = schema::userVersion(ro);
      } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode();
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
          err << "Quillmere: " << shown << " is locked by another program: " << e.what() << "\n";
        } else {
          err << "Quillmere: " << shown << " is damaged or not a database: " << e.what() << "\n";
        }
        err << "The file was not changed.\n";
        return 2;
      }
      if (!problems.isEmpty()) {
        err << "Quillmere: " << shown << " failed the integrity check:\n";
        for (const auto& p : problems) err << "  " << p << "\n";
        err << "The file was not changed.\n";
        return 1;
      }
    }
    schema::setTemporaryDirectory(QDir::tempPath());
    auto db = schema::openAndMigrate(path);
    const int version = schema::userVersion(*db);
    const QStringList problems = checkedVersion == version ? QStringList{} : integrityProblems(*db);
    out << "Database: " << shown << "\n";
    out << "Schema version: " << version << "\n";
    out << "Integrity: " << (problems.isEmpty() ? QStringLiteral("ok") : problems.join(QStringLiteral("; "))) << "\n";
    out << "Tables:\n";
    SQLite::Statement tablesQuery(
        *db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    while (tablesQuery.executeStep()) {
      const std::string table = tablesQuery.getColumn(0).getString();
      // Names come from sqlite_master of this file; quote them as identifiers.
      std::string quotedName = "\"";
      for (char c : table) quotedName += (c == '"') ? std::string("\"\"") : std::string(1, c);
      quotedName += "\"";
      const qint64 rows = db->execAndGet("SELECT COUNT(*) FROM " + quotedName).getInt64();
      out << "  " << QString::fromStdString(table) << ": " << rows << (rows == 1 ? " row" : " rows") << "\n";
    }
    return problems.isEmpty() ? 0 : 1;
  } catch (const StoreError& e) {
    err << "Quillmere: " << e.message() << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "Quillmere: cannot check " << shown << ": " << e.what() << "\n";
    return 2;
  }
}

}  // namespace qm
