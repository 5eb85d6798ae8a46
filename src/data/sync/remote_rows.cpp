/*
 * Converts rows of the three synced tables between local records and the cloud's JSON form, in
 * both directions. The row builders write every cloud column, take user_id from their argument,
 * send absent optionals as JSON null, and write instants in UTC through timeText. The patch
 * readers go through Reader. Reader throws BadRemoteRow, naming table.column, on the first
 * required column that is missing or malformed, and treats an optional column of the wrong type as
 * absent. changeSeq and rowKey read only bookkeeping values, for the pull cursor and for log
 * lines.
 */
#include "data/sync/remote_rows.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace qm::remote {

namespace {

// The column is always written: an absent instant becomes JSON null, and a present one takes
// timeText's UTC form.
QJsonValue timeValue(const std::optional<QDateTime>& t) {
  return t ? QJsonValue(timeText(*t)) : QJsonValue(QJsonValue::Null);
}

QJsonValue textValue(const std::optional<QString>& s) {
  return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

QJsonValue intValue(const std::optional<qint64>& n) {
  return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

// Reads one remote row; every refusal names the table and the column.
class Reader {
 public:
  // Keeps a reference to row, so a Reader must not outlive the QJsonObject it reads. table only
  // prefixes refusal messages.
  Reader(const QJsonObject& row, const char* table) : row_(row), table_(table) {}

  // The message reads like "tasks.title is missing": table, column and reason separated by a dot
  // and a space.
  [[noreturn]] void refuse(const char* column, const char* why) const {
    throw BadRemoteRow(QStringLiteral("%1.%2 %3").arg(QLatin1String(table_), QLatin1String(column),
                                                        QLatin1String(why)));
  }
  QJsonValue present(const char* column) const {
    const QJsonValue v = row_.value(QLatin1String(column));
    // A key that is absent and a key set to JSON null are refused alike.
    if (v.isUndefined() || v.isNull()) refuse(column, "is missing");
    return v;
  }

  QString text(const char* column) const {
    const QJsonValue v = present(column);
    if (!v.isString()) refuse(column, "is not text");
    return v.toString();
  }
  QString id(const char* column) const {
    const QString s = text(column);
    // Unlike text(), an empty string is refused here, so every id returned has at least one
    // character.
    if (s.isEmpty()) refuse(column, "is empty");
    return s;
  }
  std::optional<QString> optText(const char* column) const {
    const QJsonValue v = row_.value(QLatin1String(column));
    // Absent, null, a number or any other non-string all give nullopt, never an error.
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
  }
  static std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // Only finite doubles without a fraction pass: 3.0 gives 3, while 2.5, NaN, infinity, a string
    // or a bool give nullopt.
    if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
    return v.toInteger();
  }
  qint64 integer(const char* column) const {
    const std::optional<qint64> n = wholeNumber(present(column));
    if (!n) refuse(column, "is not a whole number");
    return *n;
  }
  std::optional<qint64> optInteger(const char* column) const { return wholeNumber(row_.value(QLatin1String(column))); }
  bool flag(const char* column) const {
    const QJsonValue v = present(column);
    if (!v.isBool()) refuse(column, "is not true or false");
    return v.toBool();
  }
  // An absent, null or non-boolean value reads as false; nothing is refused.
  bool flagOrFalse(const char* column) const { return row_.value(QLatin1String(column)).toBool(false); }
  QDateTime instant(const char* column) const {
    const QDateTime t = parseTime(text(column));
    if (!t.isValid()) refuse(column, "is not a date-time");
    return t;
  }
  std::optional<QDateTime> optInstant(const char* column) const {
    // A non-string value becomes an empty string, which parseTime turns into an invalid time, so a
    // wrong type counts as absent just like unparseable text.
    const QDateTime t = parseTime(row_.value(QLatin1String(column)).toString());
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
  }

 private:
  const QJsonObject& row_;
  const char* table_;
};

}  // namespace

QString timeText(const QDateTime& t) {
  // Converts to UTC before formatting, so the text always ends in "Z" and carries three fraction
  // digits, whatever the input's zone.
  return t.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime parseTime(const QString& text) {
  // PostgreSQL writes microseconds; Qt reads at most milliseconds.
  static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
  QString t = text.trimmed();
  // Whitespace-only input gives an invalid QDateTime right away, and callers treat that as "not a
  // date-time".
  if (t.isEmpty()) return {};
  // Cuts longer fractions down to their first three digits, truncating rather than rounding:
  // "08:05:00.123456+00:00" becomes "08:05:00.123+00:00". Fractions of three digits or fewer are
  // left untouched.
  t.replace(fraction, QStringLiteral("\\1"));
  const QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  // Any offset is folded into UTC: "16:05:00+08:00" returns 08:05 UTC.
  return parsed.isValid() ? parsed.toUTC() : QDateTime();
}

// user_id comes from the argument, not from t.userId, so a task without an owner is sent as the
// caller's. Columns the record has but this object lacks are never sent.
QJsonObject taskRow(const Task& t, const QString& userId) {
  return QJsonObject{
      {QStringLiteral("id"), t.id},
      {QStringLiteral("user_id"), userId},
      {QStringLiteral("title"), t.title},
      {QStringLiteral("notes"), textValue(t.notes)},
      {QStringLiteral("estimated_pomodoros"), intValue(t.estimatedPomodoros)},
      {QStringLiteral("completed_pomodoros"), t.completedPomodoros},
      {QStringLiteral("is_completed"), t.isCompleted},
      {QStringLiteral("completed_at"), timeValue(t.completedAt)},
      {QStringLiteral("is_pinned"), t.isPinned},
      {QStringLiteral("sort_order"), t.sortOrder},
      {QStringLiteral("parent_id"), textValue(t.parentId)},
      {QStringLiteral("deadline"), timeValue(t.deadline)},
      {QStringLiteral("deadline_is_date_only"), t.deadlineIsDateOnly},
      {QStringLiteral("reminder_at"), timeValue(t.reminderAt)},
      {QStringLiteral("tags"), textValue(t.tags)},
      {QStringLiteral("repeat_type"), textValue(t.repeatType)},
      {QStringLiteral("repeat_config"), textValue(t.repeatConfig)},
      {QStringLiteral("repeat_end_date"), timeValue(t.repeatEndDate)},
      {QStringLiteral("repeat_count"), intValue(t.repeatCount)},
      {QStringLiteral("repeat_template_id"), textValue(t.repeatTemplateId)},
      {QStringLiteral("repeat_instance_date"), timeValue(t.repeatInstanceDate)},
      {QStringLiteral("is_template"), t.isTemplate},
      {QStringLiteral("created_at"), timeText(t.createdAt)},
      {QStringLiteral("updated_at"), timeText(t.updatedAt)},
      {QStringLiteral("deleted_at"), timeValue(t.deletedAt)},
  };
}

QJsonObject sessionRow(const PomodoroSession& s, const QString& userId) {
  return QJsonObject{
      {QStringLiteral("id"), s.id},
      {QStringLiteral("user_id"), userId},
      {QStringLiteral("task_id"), textValue(s.taskId)},
      {QStringLiteral("note"), textValue(s.note)},
      {QStringLiteral("type"), s.type},
      {QStringLiteral("started_at"), timeText(s.startedAt)},
      {QStringLiteral("ended_at"), timeValue(s.endedAt)},
      {QStringLiteral("duration_minutes"), s.durationMinutes},
      {QStringLiteral("status"), s.status},
      {QStringLiteral("created_at"), timeText(s.createdAt)},
      {QStringLiteral("updated_at"), timeText(s.updatedAt)},
      {QStringLiteral("deleted_at"), timeValue(s.deletedAt)},
  };
}

// This row has no id column: the pair session_id and task_id identifies it, and that pair is also
// the upsert conflict target.
QJsonObject attributionRow(const SessionAttribution& a, const QString& userId) {
  return QJsonObject{
      {QStringLiteral("session_id"), a.sessionId},
      {QStringLiteral("task_id"), a.taskId},
      {QStringLiteral("user_id"), userId},
      {QStringLiteral("created_at"), timeText(a.createdAt)},
      {QStringLiteral("updated_at"), timeText(a.updatedAt)},
      {QStringLiteral("deleted_at"), timeValue(a.deletedAt)},
  };
}

TaskPatch taskPatch(const QJsonObject& row, const QDateTime& syncedAt) {
  // Columns are read in order, and the first refusal throws, so a patch is either complete or not
  // returned at all.
  const Reader r(row, "tasks");
  TaskPatch p;
  p.id = r.id("id");
  p.userId = r.optText("user_id");
  p.title = r.text("title");
  p.notes = r.optText("notes");
  p.estimatedPomodoros = r.optInteger("estimated_pomodoros");
  p.completedPomodoros = r.integer("completed_pomodoros");
  p.isCompleted = r.flag("is_completed");
  p.completedAt = r.optInstant("completed_at");
  p.isPinned = r.flag("is_pinned");
  p.sortOrder = r.integer("sort_order");
  p.parentId = r.optText("parent_id");
  p.deadline = r.optInstant("deadline");
  // Read leniently: a row that lacks these two flags still loads, with both set to false.
  p.deadlineIsDateOnly = r.flagOrFalse("deadline_is_date_only");
  p.reminderAt = r.optInstant("reminder_at");
  p.tags = r.optText("tags");
  p.repeatType = r.optText("repeat_type");
  p.repeatConfig = r.optText("repeat_config");
  p.repeatEndDate = r.optInstant("repeat_end_date");
  p.repeatCount = r.optInteger("repeat_count");
  p.repeatTemplateId = r.optText("repeat_template_id");
  p.repeatInstanceDate = r.optInstant("repeat_instance_date");
  p.isTemplate = r.flagOrFalse("is_template");
  // The only required date-times: unlike the optional instants, which drop silently, an
  // unparseable value here refuses the row.
  p.createdAt = r.instant("created_at");
  p.updatedAt = r.instant("updated_at");
  p.deletedAt = r.optInstant("deleted_at");
  // Set from the caller's clock, never from the row.
  p.syncedAt = syncedAt;
  return p;
}

PomodoroSessionPatch sessionPatch(const QJsonObject& row, const QDateTime& syncedAt) {
  const Reader r(row, "pomodoro_sessions");
  PomodoroSessionPatch p;
  p.id = r.id("id");
  p.userId = r.optText("user_id");
  p.taskId = r.optText("task_id");
  p.note = r.optText("note");
  p.type = r.text("type");
  // Required, like the two stamps, so a session always has a valid start.
  p.startedAt = r.instant("started_at");
  p.endedAt = r.optInstant("ended_at");
  p.durationMinutes = r.integer("duration_minutes");
  p.status = r.text("status");
  p.createdAt = r.instant("created_at");
  p.updatedAt = r.instant("updated_at");
  p.deletedAt = r.optInstant("deleted_at");
  p.syncedAt = syncedAt;
  return p;
}

SessionAttributionPatch attributionPatch(const QJsonObject& row, const QDateTime& syncedAt) {
  const Reader r(row, "session_attributions");
  SessionAttributionPatch p;
  // Both halves of the key are required and must be non-empty, because together they name the row.
  p.sessionId = r.id("session_id");
  p.taskId = r.id("task_id");
  p.userId = r.optText("user_id");
  p.createdAt = r.instant("created_at");
  p.updatedAt = r.instant("updated_at");
  p.deletedAt = r.optInstant("deleted_at");
  p.syncedAt = syncedAt;
  return p;
}

std::optional<qint64> changeSeq(const QJsonObject& row) {
  const QJsonValue v = row.value(QStringLiteral("change_seq"));
  // Accepts the number written as text as well: "42" gives 42, while "4x" or an out-of-range value
  // fails toLongLong and gives nullopt.
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
  }
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // The same whole-number rule as Reader::wholeNumber: 42.0 is accepted and 42.5 is not.
  if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  return v.toInteger();
}

QString rowKey(const QString& table, const QJsonObject& row) {
  const auto part = [&row](const char* column) {
    const QString s = row.value(QLatin1String(column)).toString();
    // A missing, non-string or empty value shows as "?", and a long one is cut to 80 characters so
    // log lines stay bounded.
    return s.isEmpty() ? QStringLiteral("?") : s.left(80);
  };
  // An attribution logs as "session/task". Every other table logs only its id.
  if (table == kAttributions) return part("session_id") + QLatin1Char('/') + part("task_id");
  return part("id");
}

}  // namespace qm::remote
