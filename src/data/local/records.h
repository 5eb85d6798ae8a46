/*
 * Generates, through X-macros, a row struct and a patch struct for each of five tables from one
 * column list per table; records.cpp and schema.cpp expand the same lists. A row struct holds a
 * plain value per column and knows its table name, its column specs, its SELECT list and how to
 * read itself from a statement. A patch struct holds each column as a Field that may be absent,
 * lists the present columns for binding and the required ones that are missing, and can be built
 * from a full row. The order of a list fixes field order, SELECT order, CREATE TABLE order and the
 * order in which fromStmt reads result columns.
 */
#pragma once

// Row records (one field per column, in column order) and partial records (each column absent or
// present) of the five tables. The column lists below are the single source for the schema text,
// the SELECT lists, the row readers and the patch writers.

#include "data/local/columns.h"

#include <QJsonObject>
#include <QList>

#include <utility>

namespace qm {

// X(recordField, "column", Kind, requiredOnInsert, "declaration")
#define QM_TASK_COLUMNS(X)                                                                                             \
  X(id, "id", column::Text, true, "TEXT NOT NULL")                                                                     \
  X(title, "title", column::Text, true, "TEXT NOT NULL")                                                               \
  X(notes, "notes", column::OptText, false, "TEXT NULL")                                                               \
  X(estimatedPomodoros, "estimated_pomodoros", column::OptInt, false, "INTEGER NULL")                                  \
  X(completedPomodoros, "completed_pomodoros", column::Int, false, "INTEGER NOT NULL DEFAULT 0")                       \
  X(isCompleted, "is_completed", column::Flag, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"is_completed\" IN (0, 1))") \
  X(completedAt, "completed_at", column::OptInstant, false, "INTEGER NULL")                                            \
  X(isPinned, "is_pinned", column::Flag, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"is_pinned\" IN (0, 1))")          \
  X(sortOrder, "sort_order", column::Int, false, "INTEGER NOT NULL DEFAULT 0")                                         \
  X(createdAt, "created_at", column::Instant, true, "INTEGER NOT NULL")                                                \
  X(updatedAt, "updated_at", column::Instant, true, "INTEGER NOT NULL")                                                \
  X(userId, "user_id", column::OptText, false, "TEXT NULL")                                                            \
  X(deletedAt, "deleted_at", column::OptInstant, false, "INTEGER NULL")                                                \
  X(syncedAt, "synced_at", column::OptInstant, false, "INTEGER NULL")                                                  \
  X(parentId, "parent_id", column::OptText, false, "TEXT NULL")                                                        \
  X(deadline, "deadline", column::OptInstant, false, "INTEGER NULL")                                                   \
  X(deadlineIsDateOnly, "deadline_is_date_only", column::Flag, false,                                                  \
    "INTEGER NOT NULL DEFAULT 0 CHECK (\"deadline_is_date_only\" IN (0, 1))")                                          \
  X(reminderAt, "reminder_at", column::OptInstant, false, "INTEGER NULL")                                              \
  X(lastRemindedAt, "last_reminded_at", column::OptInstant, false, "INTEGER NULL")                                     \
  X(repeatType, "repeat_type", column::OptText, false, "TEXT NULL")                                                    \
  X(repeatConfig, "repeat_config", column::OptText, false, "TEXT NULL")                                                \
  X(repeatEndDate, "repeat_end_date", column::OptInstant, false, "INTEGER NULL")                                       \
  X(repeatTemplateId, "repeat_template_id", column::OptText, false, "TEXT NULL")                                       \
  X(repeatInstanceDate, "repeat_instance_date", column::OptInstant, false, "INTEGER NULL")                             \
  X(repeatCount, "repeat_count", column::OptInt, false, "INTEGER NULL")                                                \
  X(isTemplate, "is_template", column::Flag, false, "INTEGER NOT NULL DEFAULT 0 CHECK (\"is_template\" IN (0, 1))")    \
  X(tags, "tags", column::OptText, false, "TEXT NULL")

// Sessions require type, status, start time and duration on insert; task_id may be NULL, and
// schema upgrade step 11 copies each non-NULL task_id into a session_attributions row.
#define QM_SESSION_COLUMNS(X)                                                   \
  X(id, "id", column::Text, true, "TEXT NOT NULL")                              \
  X(taskId, "task_id", column::OptText, false, "TEXT NULL")                     \
  X(note, "note", column::OptText, false, "TEXT NULL")                          \
  X(type, "type", column::Text, true, "TEXT NOT NULL")                          \
  X(startedAt, "started_at", column::Instant, true, "INTEGER NOT NULL")         \
  X(endedAt, "ended_at", column::OptInstant, false, "INTEGER NULL")             \
  X(durationMinutes, "duration_minutes", column::Int, true, "INTEGER NOT NULL") \
  X(status, "status", column::Text, true, "TEXT NOT NULL")                      \
  X(createdAt, "created_at", column::Instant, true, "INTEGER NOT NULL")         \
  X(updatedAt, "updated_at", column::Instant, true, "INTEGER NOT NULL")         \
  X(userId, "user_id", column::OptText, false, "TEXT NULL")                     \
  X(deletedAt, "deleted_at", column::OptInstant, false, "INTEGER NULL")         \
  X(syncedAt, "synced_at", column::OptInstant, false, "INTEGER NULL")

// The schema makes session_id and task_id together the primary key, so a session links to a given
// task at most once; both are required on insert.
#define QM_ATTRIBUTION_COLUMNS(X)                                       \
  X(sessionId, "session_id", column::Text, true, "TEXT NOT NULL")       \
  X(taskId, "task_id", column::Text, true, "TEXT NOT NULL")             \
  X(createdAt, "created_at", column::Instant, true, "INTEGER NOT NULL") \
  X(updatedAt, "updated_at", column::Instant, true, "INTEGER NOT NULL") \
  X(userId, "user_id", column::OptText, false, "TEXT NULL")             \
  X(deletedAt, "deleted_at", column::OptInstant, false, "INTEGER NULL") \
  X(syncedAt, "synced_at", column::OptInstant, false, "INTEGER NULL")

// Both key and value are required text; key is the primary key, so each setting name has one row.
#define QM_SETTING_COLUMNS(X)                        \
  X(key, "key", column::Text, true, "TEXT NOT NULL") \
  X(value, "value", column::Text, true, "TEXT NOT NULL")

// anonymous_in_leaderboard is left out when schema step 8 creates profiles and is added by step
// 14, so both paths end with every column listed here.
#define QM_PROFILE_COLUMNS(X)                                                            \
  X(userId, "user_id", column::Text, true, "TEXT NOT NULL")                              \
  X(nickname, "nickname", column::Text, true, "TEXT NOT NULL")                           \
  X(country, "country", column::OptText, false, "TEXT NULL")                             \
  X(nicknameUpdatedAt, "nickname_updated_at", column::OptInstant, false, "INTEGER NULL") \
  X(anonymousInLeaderboard, "anonymous_in_leaderboard", column::Flag, false,             \
    "INTEGER NOT NULL DEFAULT 0 CHECK (\"anonymous_in_leaderboard\" IN (0, 1))")         \
  X(createdAt, "created_at", column::Instant, true, "INTEGER NOT NULL")                  \
  X(updatedAt, "updated_at", column::Instant, true, "INTEGER NOT NULL")                  \
  X(deletedAt, "deleted_at", column::OptInstant, false, "INTEGER NULL")                  \
  X(syncedAt, "synced_at", column::OptInstant, false, "INTEGER NULL")

// A column's name, declaration and whether an insert must carry it.
struct ColumnSpec {
  // Points at the string literal written in the column list, which has static storage, so specs
  // can be kept and compared without copying.
  const char* name;
  // Pasted after the quoted name in CREATE TABLE, in ALTER TABLE ADD COLUMN and in the tasks
  // rebuild. A new file gets a new column from creation alone; an existing file gets it only
  // through a new upgrade step in schema.cpp and a higher schema version.
  const char* declaration;
  // True only for columns whose list entry passes true, such as id, title, created_at and
  // updated_at of tasks; missingRequired() reports exactly these.
  bool required;
};

// One column of a patch that is present, ready to bind.
struct BoundColumn {
  // The same static literal as ColumnSpec::name, taken from the column list.
  const char* name;
  // The present value converted with column::toSql.
  SqlValue value;
};
using BoundColumns = QList<BoundColumn>;

// Each field is value-initialized with {}, so a default Record has a defined value in every column
// and compares with == field by field.
#define QM_RECORD_FIELD(f, c, K, r, d) K::RecordType f{};
// Patch fields hold K::Value rather than K::RecordType; Patch::from builds each present field from
// the matching record field.
#define QM_PATCH_FIELD(f, c, K, r, d) Field<K::Value> f;
// The trailing comma lets the expansions sit side by side inside one braced initializer list.
#define QM_COLUMN_SPEC(f, c, K, r, d) ColumnSpec{c, d, r},

// table is a compile-time constant, so schema code names tables through Record::table and
// Patch::table rather than repeating the string.
#define QM_DECLARE_TABLE(Record, Patch, COLUMNS, tableName)                             \
  struct Record {                                                                       \
    COLUMNS(QM_RECORD_FIELD)                                                            \
    bool operator==(const Record&) const = default;                                     \
    static constexpr const char* table = tableName;                                     \
    static const QList<ColumnSpec>& columns();                                          \
    /* The comma-separated column list in column order, for SELECT. */                  \
    static const QString& selectList();                                                 \
    /* Reads a row selected with selectList(), starting at column `first`. */           \
    static Record fromStmt(sqlite3_stmt* row, int first = 0);                           \
    /* Diagnostics only: record field names as keys, instants as epoch milliseconds. */ \
    QJsonObject toJson() const;                                                         \
  };                                                                                    \
  struct Patch {                                                                        \
    COLUMNS(QM_PATCH_FIELD)                                                             \
    bool operator==(const Patch&) const = default;                                      \
    static constexpr const char* table = tableName;                                     \
    /* The present columns in column order. */                                          \
    BoundColumns bound() const;                                                         \
    /* Names of required columns that are absent or NULL. */                            \
    QStringList missingRequired() const;                                                \
    /* Every column of the record, present. */                                          \
    static Patch from(const Record& r);                                                 \
  };

// One expansion per table; the last argument is the SQL table name that schema.cpp creates and
// that the migrations and upgrade steps address.
QM_DECLARE_TABLE(Task, TaskPatch, QM_TASK_COLUMNS, "tasks")
QM_DECLARE_TABLE(PomodoroSession, PomodoroSessionPatch, QM_SESSION_COLUMNS, "pomodoro_sessions")
QM_DECLARE_TABLE(SessionAttribution, SessionAttributionPatch, QM_ATTRIBUTION_COLUMNS, "session_attributions")
QM_DECLARE_TABLE(Setting, SettingPatch, QM_SETTING_COLUMNS, "settings")
QM_DECLARE_TABLE(Profile, ProfilePatch, QM_PROFILE_COLUMNS, "profiles")

// Tomatoes counted for one task over a time window, with the start of its latest one (Unix seconds).
struct TaskTally {
  // Id of the task whose tomatoes are counted.
  QString taskId;
  // Starts at 0, so a tally that was never filled reports no tomatoes.
  int tomatoes = 0;
  // Unix seconds of the latest counted start, 0 until set.
  qint64 latestStart = 0;
  // Compares all three fields.
  bool operator==(const TaskTally&) const = default;
};

#undef QM_DECLARE_TABLE
#undef QM_RECORD_FIELD
#undef QM_PATCH_FIELD

}  // namespace qm
