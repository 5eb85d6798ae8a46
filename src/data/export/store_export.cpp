#include "data/export/store_export.h"

#include "data/export/target_file.h"
#include "data/local/app_database.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <memory>
#include <vector>

namespace qm {
namespace {

constexpr qsizetype kFlushBytes = 1 << 20;

QString storePathOf(SQLite::Database& db) {
  const char* name = sqlite3_db_filename(db.getHandle(), "main");
  return name ? QString::fromUtf8(name) : QString();
}

[[noreturn]] void storeFailed(SQLite::Database& db, const QString& what) {
  throw ExportError(ExportError::Kind::StoreUnreadable, storePathOf(db),
                    what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db.getHandle())));
}

// One prepared statement over a whole table, finalised on every path.
class TableReader final {
 public:
  TableReader(SQLite::Database& db, const QString& table) : db_(db) {
    const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\"";
    if (sqlite3_prepare_v2(db.getHandle(), sql.constData(), int(sql.size()), &st_, nullptr) != SQLITE_OK) {
      storeFailed(db, table);
    }
  }
  ~TableReader() { sqlite3_finalize(st_); }
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  sqlite3_stmt* statement() const { return st_; }
  int columns() const { return sqlite3_column_count(st_); }
  // True while there is a row.
  bool next() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) storeFailed(db_, QString::fromUtf8(sqlite3_sql(st_)));
    return false;
  }

 private:
  SQLite::Database& db_;
  sqlite3_stmt* st_ = nullptr;
};

// A read transaction, so every table is read from the same snapshot.
class ReadSnapshot final {
 public:
  explicit ReadSnapshot(SQLite::Database& db) : db_(db) {
    if (sqlite3_exec(db.getHandle(), "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) {
      storeFailed(db, QStringLiteral("BEGIN"));
    }
  }
  ~ReadSnapshot() { sqlite3_exec(db_.getHandle(), "COMMIT", nullptr, nullptr, nullptr); }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  SQLite::Database& db_;
};

bool needsQuotes(const char* text, int size) {
  for (int i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == ',' || c == '"' || c == '\n' || c == '\r') return true;
  }
  return false;
}

void appendCsvText(QByteArray& out, const char* text, int size) {
  if (size == 0) {
    out.append("\"\"", 2);  // an empty text, unlike NULL
    return;
  }
  if (!needsQuotes(text, size)) {
    out.append(text, size);
    return;
  }
  out.append('"');
  int start = 0;
  for (int i = 0; i < size; ++i) {
    if (text[i] == '"') {
      out.append(text + start, i + 1 - start);
      out.append('"');
      start = i + 1;
    }
  }
  out.append(text + start, size - start);
  out.append('"');
}

void appendCsvField(QByteArray& out, sqlite3_stmt* st, int column) {
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
      return;
    case SQLITE_INTEGER: {
      std::array<char, 24> digits{};
      const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), sqlite3_column_int64(st, column));
      out.append(digits.data(), end.ptr - digits.data());
      return;
    }
    default: {
      // Text, and SQLite's own text form of a real or a blob.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
      appendCsvText(out, text ? text : "", sqlite3_column_bytes(st, column));
      return;
    }
  }
}

qint64 writeCsvTable(SQLite::Database& db, const QString& table, TargetFile& file) {
  TableReader reader(db, table);
  sqlite3_stmt* st = reader.statement();
  const int columns = reader.columns();
  QByteArray out;
  out.reserve(kFlushBytes + 4096);
  for (int c = 0; c < columns; ++c) {
    if (c) out.append(',');
    const char* name = sqlite3_column_name(st, c);
    appendCsvText(out, name, int(qstrlen(name)));
  }
  out.append("\r\n", 2);
  qint64 rows = 0;
  while (reader.next()) {
    for (int c = 0; c < columns; ++c) {
      if (c) out.append(',');
      appendCsvField(out, st, c);
    }
    out.append("\r\n", 2);
    ++rows;
    if (out.size() >= kFlushBytes) {
      file.write(out);
      out.clear();
    }
  }
  file.write(out);
  return rows;
}

QJsonArray jsonRows(SQLite::Database& db, const QString& table, qint64& rows) {
  TableReader reader(db, table);
  sqlite3_stmt* st = reader.statement();
  const int columns = reader.columns();
  QStringList names;
  for (int c = 0; c < columns; ++c) names << QString::fromUtf8(sqlite3_column_name(st, c));
  QJsonArray array;
  while (reader.next()) {
    QJsonObject row;
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL:
          row.insert(names[c], QJsonValue::Null);
          break;
        case SQLITE_INTEGER:
          row.insert(names[c], QJsonValue(qint64(sqlite3_column_int64(st, c))));
          break;
        case SQLITE_FLOAT:
          row.insert(names[c], sqlite3_column_double(st, c));
          break;
        default:
          row.insert(names[c], QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                 sqlite3_column_bytes(st, c)));
          break;
      }
    }
    array.append(row);
    ++rows;
  }
  return array;
}

qint64& countOf(ExportSummary& summary, qsizetype tableIndex) {
  return tableIndex == 0 ? summary.tasks : tableIndex == 1 ? summary.sessions : summary.attributions;
}

}  // namespace

const QStringList& exportedTables() {
  static const QStringList tables = {QStringLiteral("tasks"), QStringLiteral("pomodoro_sessions"),
                                     QStringLiteral("session_attributions")};
  return tables;
}

QString csvFileName(const QString& table) {
  return table + QStringLiteral(".csv");
}

QString jsonFileName() {
  return QStringLiteral("quillmere-export.json");
}

std::optional<ExportFormat> exportFormatFromName(const QString& name) {
  if (name == QLatin1String("csv")) return ExportFormat::csv;
  if (name == QLatin1String("json")) return ExportFormat::json;
  return std::nullopt;
}

ExportSummary exportStore(SQLite::Database& db, ExportFormat format, const QString& dir, const QDateTime& now) {
  ensureFolder(dir);
  const QString folder = QDir(dir).absolutePath();
  const QString storePath = storePathOf(db);
  ExportSummary summary;
  // Every file is opened before anything is read: a folder that refuses files fails at once.
  std::vector<std::unique_ptr<TargetFile>> files;
  const QStringList names = format == ExportFormat::csv ? QStringList{csvFileName(exportedTables()[0]),
                                                                      csvFileName(exportedTables()[1]),
                                                                      csvFileName(exportedTables()[2])}
                                                        : QStringList{jsonFileName()};
  for (const QString& name : names) {
    const QString path = folder + QLatin1Char('/') + name;
    refuseStoreAsTarget(path, storePath);
    files.push_back(std::make_unique<TargetFile>(path));
  }
  {
    ReadSnapshot snapshot(db);
    if (format == ExportFormat::csv) {
      for (qsizetype i = 0; i < exportedTables().size(); ++i) {
        countOf(summary, i) = writeCsvTable(db, exportedTables()[i], *files[size_t(i)]);
      }
    } else {
      QJsonObject root;
      root.insert(QStringLiteral("app"), QStringLiteral("Quillmere"));
      root.insert(QStringLiteral("schemaVersion"), AppDatabase::schemaVersion);
      root.insert(QStringLiteral("exportedAt"), now.toUTC().toString(Qt::ISODate));
      for (qsizetype i = 0; i < exportedTables().size(); ++i) {
        root.insert(exportedTables()[i], jsonRows(db, exportedTables()[i], countOf(summary, i)));
      }
      files.front()->write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    }
  }
  for (auto& file : files) {
    file->commit();
    summary.files << file->target();
  }
  return summary;
}

}  // namespace qm
