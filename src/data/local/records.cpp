/*
 * Expands each table's column list into the bodies of the record and patch methods declared in
 * records.h. Because every method walks the same list, the SELECT list, the row reader, the JSON
 * dump, the bind list, the required-column check and the record-to-patch copy all see the columns
 * in one order. columns() and selectList() build their result once, on first call, in
 * function-local statics. fromStmt reads the nth listed column from result column first + n, so
 * the query must place selectList() at offset first.
 */
#include "data/local/records.h"

#include <QStringList>

namespace qm {

// The counter advances once per listed column, so field n reads result column first + n. For
// Setting with first = 2, key reads column 2 and value reads column 3.
#define QM_READ_RAW_FIELD(f, c, K, r, d) rec.f = column::readRawColumn<K>(row, first + i++);
#define QM_JSON_FIELD(f, c, K, r, d) o.insert(QStringLiteral(#f), column::toJson(f));
#define QM_BIND_FIELD(f, c, K, r, d) \
  if (f.present()) out.append(BoundColumn{c, column::toSql(f.value())});
// A required column counts as missing both when the patch leaves it out and when it is present but
// NULL.
#define QM_MISSING_FIELD(f, c, K, r, d) \
  if (r && (!f.present() || f.isNull())) missing.append(QString::fromLatin1(c));
// Wraps every record value in a present field, so bound() on the result lists every column of the
// table.
#define QM_FROM_FIELD(f, c, K, r, d) p.f = Field<K::Value>(rec.f);
// Names are appended unquoted and later joined with ", ", giving "key, value" for settings.
#define QM_SELECT_NAME(f, c, K, r, d) names.append(QString::fromLatin1(c));

#define QM_DEFINE_TABLE(Record, Patch, COLUMNS)                    \
  const QList<ColumnSpec>& Record::columns() {                     \
    static const QList<ColumnSpec> specs{COLUMNS(QM_COLUMN_SPEC)}; \
    return specs;                                                  \
  }                                                                \
  const QString& Record::selectList() {                            \
    static const QString list = [] {                               \
      QStringList names;                                           \
      COLUMNS(QM_SELECT_NAME)                                      \
      return names.join(QStringLiteral(", "));                     \
    }();                                                           \
    return list;                                                   \
  }                                                                \
  Record Record::fromStmt(sqlite3_stmt* row, int first) {          \
    Record rec;                                                    \
    int i = 0;                                                     \
    COLUMNS(QM_READ_RAW_FIELD)                                     \
    return rec;                                                    \
  }                                                                \
  QJsonObject Record::toJson() const {                             \
    QJsonObject o;                                                 \
    COLUMNS(QM_JSON_FIELD)                                         \
    return o;                                                      \
  }                                                                \
  BoundColumns Patch::bound() const {                              \
    BoundColumns out;                                              \
    COLUMNS(QM_BIND_FIELD)                                         \
    return out;                                                    \
  }                                                                \
  QStringList Patch::missingRequired() const {                     \
    QStringList missing;                                           \
    COLUMNS(QM_MISSING_FIELD)                                      \
    return missing;                                                \
  }                                                                \
  Patch Patch::from(const Record& rec) {                           \
    Patch p;                                                       \
    COLUMNS(QM_FROM_FIELD)                                         \
    return p;                                                      \
  }

// QM_COLUMN_SPEC comes from records.h, which leaves it defined for these expansions; each line
// defines the methods of one table declared there.
QM_DEFINE_TABLE(Task, TaskPatch, QM_TASK_COLUMNS)
QM_DEFINE_TABLE(PomodoroSession, PomodoroSessionPatch, QM_SESSION_COLUMNS)
QM_DEFINE_TABLE(SessionAttribution, SessionAttributionPatch, QM_ATTRIBUTION_COLUMNS)
QM_DEFINE_TABLE(Setting, SettingPatch, QM_SETTING_COLUMNS)
QM_DEFINE_TABLE(Profile, ProfilePatch, QM_PROFILE_COLUMNS)

}  // namespace qm
