#pragma once

// The cloud's row format of the three synced tables, both ways.
//
// Contract:
// - Local rows become JSON objects with every column the cloud keeps, `user_id` set to the given
//   owner; the local-only columns (`synced_at`, a task's `last_reminded_at`) never travel. Instants
//   are ISO-8601 in UTC with milliseconds and "Z"; absent values are JSON null.
// - Remote rows become patches carrying every column of the format (so an existing local row gets
//   all of them and keeps its local-only columns) plus `synced_at` = the given time. A row without
//   one of its table's required columns, with a required column of the wrong type, or with a
//   `created_at` / `started_at` / `updated_at` that does not parse is refused with BadRemoteRow,
//   which names the column. Any other date-time that does not parse counts as absent.
// - `change_seq` (assigned by the server) is read separately and never sent.

#include "data/local/records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qm::remote {

inline const QString kTasks = QStringLiteral("tasks");
inline const QString kSessions = QStringLiteral("pomodoro_sessions");
inline const QString kAttributions = QStringLiteral("session_attributions");
// The conflict target of attribution upserts.
inline const QString kAttributionKey = QStringLiteral("session_id,task_id");

class BadRemoteRow : public std::runtime_error {
 public:
  explicit BadRemoteRow(const QString& reason) : std::runtime_error(reason.toStdString()) {}
  QString reason() const { return QString::fromUtf8(what()); }
};

// "2026-03-07T08:05:00.000Z".
QString timeText(const QDateTime& t);
// Any ISO-8601 offset, fractions of any length; invalid when the text is not a date-time.
QDateTime parseTime(const QString& text);

QJsonObject taskRow(const Task& t, const QString& userId);
QJsonObject sessionRow(const PomodoroSession& s, const QString& userId);
QJsonObject attributionRow(const SessionAttribution& a, const QString& userId);

TaskPatch taskPatch(const QJsonObject& row, const QDateTime& syncedAt);
PomodoroSessionPatch sessionPatch(const QJsonObject& row, const QDateTime& syncedAt);
SessionAttributionPatch attributionPatch(const QJsonObject& row, const QDateTime& syncedAt);

// The row's server-assigned position in its owner's change sequence; nothing when absent or not a
// whole number.
std::optional<qint64> changeSeq(const QJsonObject& row);
// What names the row in a log line: its id, or "session/task" for an attribution; "?" when absent.
QString rowKey(const QString& table, const QJsonObject& row);

}  // namespace qm::remote
