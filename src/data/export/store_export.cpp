#include "data/export/store_export.h"

#include "data/export/target_file.h"
#include "data/local/app_database.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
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

// The account whose rows are exported, as an SQL condition on a table's rows (the screens' rule:
// a signed-in user's own rows, or, signed out, the rows written while signed out). Attributions go
// with their session, as the history counts them.
QByteArray ownedRows(const QString& table, const std::optional<QString>& owner) {
  const QByteArray test = owner ? QByteArray("user_id = ?1") : QByteArray("user_id IS NULL");
  if (table == QLatin1String("session_attributions")) {
    return "session_id IN (SELECT id FROM pomodoro_sessions WHERE " + test + ")";
  }
  return test;
}

// One prepared statement over the account's rows of a table, finalised on every path.
class TableReader final {
 public:
  TableReader(SQLite::Database& db, const QString& table, const std::optional<QString>& owner) : db_(db) {
    const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" WHERE " + ownedRows(table, owner);
    if (sqlite3_prepare_v2(db.getHandle(), sql.constData(), int(sql.size()), &st_, nullptr) != SQLITE_OK) {
      storeFailed(db, table);
    }
    if (owner) {
      const QByteArray id = owner->toUtf8();
      sqlite3_bind_text(st_, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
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

// A spreadsheet reads a cell that starts with one of these as a formula (=HYPERLINK(…) would run).
bool startsLikeAFormula(const char* text, int size) {
  if (size == 0) return false;
  switch (text[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

// `neutralise`: a text that a spreadsheet would take for a formula gets a leading apostrophe, which
// spreadsheets show as plain text.
void appendCsvText(QByteArray& out, const char* text, int size, bool neutralise = false) {
  if (size == 0) {
    out.append("\"\"", 2);  // an empty text, unlike NULL
    return;
  }
  const bool formula = neutralise && startsLikeAFormula(text, size);
  if (!needsQuotes(text, size)) {
    if (formula) out.append('\'');
    out.append(text, size);
    return;
  }
  out.append('"');
  if (formula) out.append('\'');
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
      // Text, and SQLite's own text form of a real or a blob. A negative real is a number, not a
      // formula.
      const bool isText = sqlite3_column_type(st, column) != SQLITE_FLOAT;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
      appendCsvText(out, text ? text : "", sqlite3_column_bytes(st, column), isText);
      return;
    }
  }
}

qint64 writeCsvTable(SQLite::Database& db, const QString& table, const std::optional<QString>& owner,
                     TargetFile& file) {
  TableReader reader(db, table, owner);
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

// JSON written as it is read, byte for byte what QJsonDocument::toJson(Indented) gives for the same
// object: keys in sorted order, four spaces a level, Qt's escapes (", \\, \\b \\f \\n \\r \\t, \\u00XX
// for other control characters) and UTF-8 for the rest.
class JsonStream final {
 public:
  explicit JsonStream(TargetFile& file) : file_(file) { out_.reserve(kFlushBytes + 4096); }

  void raw(const char* text) { out_.append(text); }
  void raw(const QByteArray& text) { out_.append(text); }
  void indent(int level) { out_.append(4 * level, ' '); }
  void key(const QByteArray& name) {
    out_.append('"');
    escape(name.constData(), int(name.size()));
    out_.append("\": ", 3);
  }
  // SQLite's UTF-8 text as Qt writes it: through QString, so that bytes that are not UTF-8 come out
  // as Qt's replacement characters.
  void text(const char* data, int size) {
    out_.append('"');
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i) ascii = static_cast<unsigned char>(data[i]) < 0x80;
    if (ascii) {
      escape(data, size);
    } else {
      const QByteArray utf8 = QString::fromUtf8(data, size).toUtf8();
      escape(utf8.constData(), int(utf8.size()));
    }
    out_.append('"');
  }
  void value(sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
      case SQLITE_NULL:
        out_.append("null", 4);
        break;
      case SQLITE_INTEGER:
        out_.append(QByteArray::number(qint64(sqlite3_column_int64(st, column))));
        break;
      case SQLITE_FLOAT: {
        // Rare (no column is REAL): Qt's own number form.
        const QByteArray one =
            QJsonDocument(QJsonArray{sqlite3_column_double(st, column)}).toJson(QJsonDocument::Compact);
        out_.append(one.mid(1, one.size() - 2));
        break;
      }
      default:
        text(reinterpret_cast<const char*>(sqlite3_column_text(st, column)), sqlite3_column_bytes(st, column));
        break;
    }
  }
  void flushIfFull() {
    if (out_.size() >= kFlushBytes) flush();
  }
  void flush() {
    file_.write(out_);
    out_.clear();
  }

 private:
  void escape(const char* data, int size) {
    static const char hex[] = "0123456789abcdef";
    int start = 0;
    for (int i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(data + start, i - start);
      start = i + 1;
      out_.append('\\');
      switch (c) {
        case '"':
          out_.append('"');
          break;
        case '\\':
          out_.append('\\');
          break;
        case '\b':
          out_.append('b');
          break;
        case '\f':
          out_.append('f');
          break;
        case '\n':
          out_.append('n');
          break;
        case '\r':
          out_.append('r');
          break;
        case '\t':
          out_.append('t');
          break;
        default:
          out_.append("u00", 3);
          out_.append(hex[c >> 4]);
          out_.append(hex[c & 0xf]);
      }
    }
    out_.append(data + start, size - start);
  }

  TargetFile& file_;
  QByteArray out_;
};

// One table as the member `"table": [...]` at the first level of the root object.
qint64 writeJsonTable(SQLite::Database& db, const QString& table, const std::optional<QString>& owner,
                      JsonStream& json) {
  TableReader reader(db, table, owner);
  sqlite3_stmt* st = reader.statement();
  // A JSON object's members come in key order.
  std::vector<std::pair<QByteArray, int>> columns;
  for (int c = 0; c < reader.columns(); ++c) columns.emplace_back(QByteArray(sqlite3_column_name(st, c)), c);
  std::sort(columns.begin(), columns.end(),
            [](const auto& a, const auto& b) { return QString::fromUtf8(a.first) < QString::fromUtf8(b.first); });
  json.indent(1);
  json.key(table.toUtf8());
  json.raw("[\n");
  qint64 rows = 0;
  while (reader.next()) {
    if (rows) json.raw(",\n");
    json.indent(2);
    json.raw("{\n");
    for (size_t i = 0; i < columns.size(); ++i) {
      json.indent(3);
      json.key(columns[i].first);
      json.value(st, columns[i].second);
      json.raw(i + 1 < columns.size() ? ",\n" : "\n");
    }
    json.indent(2);
    json.raw("}");
    ++rows;
    json.flushIfFull();
  }
  if (rows) json.raw("\n");
  json.indent(1);
  json.raw("]");
  return rows;
}

qint64& countOf(ExportSummary& summary, qsizetype tableIndex) {
  return tableIndex == 0 ? summary.tasks : tableIndex == 1 ? summary.sessions : summary.attributions;
}

const QStringList& exportTables() {
  static const QStringList tables = {QStringLiteral("tasks"), QStringLiteral("pomodoro_sessions"),
                                     QStringLiteral("session_attributions")};
  return tables;
}

// The first column of a table as the store has it, to recognise an earlier export of it.
QString firstColumnOf(SQLite::Database& db, const QString& table) {
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" LIMIT 0";
  QString name;
  if (sqlite3_prepare_v2(db.getHandle(), sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK &&
      sqlite3_column_count(st) > 0) {
    name = QString::fromUtf8(sqlite3_column_name(st, 0));
  }
  sqlite3_finalize(st);
  return name;
}

ExportSummary exportInto(SQLite::Database& db, ExportFormat format, const QString& dir, const QDateTime& now,
                         const std::optional<QString>& owner, ReplaceRule rule) {
  const QString folder = QDir(dir).absolutePath();
  const QString storePath = storePathOf(db);
  const QStringList& tables = exportTables();
  ExportSummary summary;
  summary.folder = folder;
  // Every target is checked and every file opened before anything is read: a folder that refuses
  // files, or a file that must not be replaced, fails at once.
  std::vector<std::unique_ptr<TargetFile>> files;
  const QStringList names = format == ExportFormat::csv
                                ? QStringList{csvFileName(tables[0]), csvFileName(tables[1]), csvFileName(tables[2])}
                                : QStringList{jsonFileName()};
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString path = folder + QLatin1Char('/') + names[i];
    refuseStoreAsTarget(path, storePath);
    if (format == ExportFormat::csv) {
      refuseForeignTarget(path, TargetKind::csvTable, rule, firstColumnOf(db, tables[i]));
    } else {
      refuseForeignTarget(path, TargetKind::json, rule);
    }
  }
  for (const QString& name : names) files.push_back(std::make_unique<TargetFile>(folder + QLatin1Char('/') + name));
  {
    ReadSnapshot snapshot(db);
    if (format == ExportFormat::csv) {
      for (qsizetype i = 0; i < tables.size(); ++i) {
        countOf(summary, i) = writeCsvTable(db, tables[i], owner, *files[size_t(i)]);
      }
    } else {
      // The root object's members in key order, as QJsonDocument writes them.
      JsonStream json(*files.front());
      json.raw("{\n");
      json.indent(1);
      json.key("app");
      json.text("Quillmere", 9);
      json.raw(",\n");
      json.indent(1);
      json.key("exportedAt");
      const QByteArray at = now.toUTC().toString(Qt::ISODate).toUtf8();
      json.text(at.constData(), int(at.size()));
      json.raw(",\n");
      summary.sessions = writeJsonTable(db, tables[1], owner, json);
      json.raw(",\n");
      json.indent(1);
      json.key("schemaVersion");
      json.raw(QByteArray::number(AppDatabase::schemaVersion));
      json.raw(",\n");
      summary.attributions = writeJsonTable(db, tables[2], owner, json);
      json.raw(",\n");
      summary.tasks = writeJsonTable(db, tables[0], owner, json);
      json.raw("\n}\n");
      json.flush();
    }
  }
  std::vector<TargetFile*> set;
  for (auto& file : files) set.push_back(file.get());
  commitAll(set);
  for (auto& file : files) summary.files << file->target();
  return summary;
}

}  // namespace

const QStringList& exportedTables() {
  return exportTables();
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

ExportSummary exportStore(SQLite::Database& db, ExportFormat format, const QString& dir, const QDateTime& now,
                          const std::optional<QString>& owner, ReplaceRule rule) {
  const QStringList madeFolders = ensureFolder(dir);
  try {
    return exportInto(db, format, dir, now, owner, rule);
  } catch (...) {
    removeMadeFolders(madeFolders);  // a failed export leaves no folder of its own behind
    throw;
  }
}

}  // namespace qm
