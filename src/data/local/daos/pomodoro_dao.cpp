/*
 * Reads and writes pomodoro_sessions rows, building each statement's SQL and bound parameters
 * inside a job run through AppDatabase::run on the database worker and wrapped by
 * session_dao::guarded. Arguments are checked and times converted on the calling side, before any
 * job is queued. Reads count or list completed work tomatoes in a time window, optionally narrowed
 * by the owner condition from sql::ownedBy, and getTaskTallies credits each tomato to tasks
 * through live session_attributions or, lacking those, the session's own task_id. Writes pass
 * tables::Sessions, so watchers of sessions re-run once a statement changed a row; softDeleteMany
 * and claimOrphans also clear synced_at so getPendingSync returns those rows again.
 */
#include "data/local/daos/pomodoro_dao.h"

#include "data/local/daos/session_dao_helpers.h"
#include "data/local/sql.h"

#include <QSet>

#include <sqlite3.h>

// Every call is made in a statement of its own and its task awaited afterwards: GCC 12 can destroy
// the temporaries of a co_await expression (argument copies, capturing lambdas) twice.

namespace qm {
namespace {

using session_dao::guarded;

// A tomato. The unary plus keeps SQLite from answering a time window through the (status, type,
// deleted_at) index, which would visit every tomato ever recorded and sort them; the started_at index
// visits only the window, already in order.
QString tomatoInWindow(const QString& window, sql::Params& params) {
  // Appended after whatever the window already pushed, matching placeholder order: params {from,
  // to} become {from, to, "work", "completed"} for the four question marks.
  params << QStringLiteral("work") << QStringLiteral("completed");
  return QStringLiteral("WHERE ") + window + QStringLiteral(" AND +type = ? AND +status = ? AND deleted_at IS NULL");
}

// Rejects an invalid time before any statement is queued, naming started_at because every range
// here filters that column.
void requireValidTime(const QDateTime& t, const char* what) {
  if (!t.isValid()) {
    throw ValidationError(
        QStringLiteral("started_at"),
        QStringLiteral("Cannot read pomodoro_sessions: %1 is not a valid time").arg(QLatin1String(what)));
  }
}

}  // namespace

QCoro::Task<std::optional<PomodoroSession>> PomodoroDao::getById(QString id) {
  auto op = db_->run(guarded(
      [id](SQLite::Database& c) { return sql::selectOne<PomodoroSession>(c, QStringLiteral("WHERE id = ?"), {id}); }));
  co_return co_await op;
}

QCoro::Task<qint64> PomodoroDao::countCompletedWork(std::optional<QString> owner) {
  auto op = db_->run(guarded([owner](SQLite::Database& c) {
    // Order follows the placeholders: status, then type, then whatever ownedBy appends for its
    // condition.
    sql::Params params{QStringLiteral("completed"), QStringLiteral("work")};
    const QString sql = QStringLiteral(
                            "SELECT COUNT(*) FROM pomodoro_sessions "
                            "WHERE status = ? AND type = ? AND deleted_at IS NULL AND ") +
                        sql::ownedBy(owner, params);
    // An empty result reads as a count of zero.
    return sql::selectInt(c, sql, params).value_or(0);
  }));
  co_return co_await op;
}

QCoro::Task<qint64> PomodoroDao::countCompletedWorkToday(std::optional<QString> owner) {
  // Today is the local calendar date, as the history counts it: from its midnight to the next one, so
  // a day of 23 or 25 hours keeps all its hours. startOfDay copes with zones that skip midnight itself.
  const QDate today = db_->now().toLocalTime().date();
  // The day's end comes from the next date's midnight, not from + 86400, so a 23-hour day gives a
  // window of 82800 seconds.
  const qint64 from = encoding::toSeconds(today.startOfDay());
  const qint64 to = encoding::toSeconds(today.addDays(1).startOfDay());
  // Both bounds are fixed before queuing, so the worker never reads the clock and the day cannot
  // shift between queuing and running.
  auto op = db_->run(guarded([owner, from, to](SQLite::Database& c) {
    sql::Params params{from, to};
    const QString where = tomatoInWindow(QStringLiteral("started_at >= ? AND started_at < ?"), params);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM pomodoro_sessions ") + where + QStringLiteral(" AND ") +
                        sql::ownedBy(owner, params);
    return sql::selectInt(c, sql, params).value_or(0);
  }));
  co_return co_await op;
}

QCoro::Task<QList<PomodoroSession>> PomodoroDao::getCompletedWorkByDateRange(QDateTime start, QDateTime end,
                                                                             std::optional<QString> owner) {
  requireValidTime(start, "the start of the range");
  requireValidTime(end, "the end of the range");
  // Bounds are converted once on the calling side; both ends are inclusive here, unlike the
  // half-open day of countCompletedWorkToday.
  const sql::Params bounds{column::toSql(start), column::toSql(end)};
  auto op = db_->run(guarded([owner, bounds](SQLite::Database& c) {
    // Copied because captured values are const inside the lambda while tomatoInWindow and ownedBy
    // append to the list.
    sql::Params params = bounds;
    // Parameters are appended in the order of their placeholders, one statement at a time.
    const QString tomato = tomatoInWindow(QStringLiteral("started_at >= ? AND started_at <= ?"), params);
    const QString where = tomato + QStringLiteral(" AND ") + sql::ownedBy(owner, params);
    // Newest tomato first.
    return sql::selectRecords<PomodoroSession>(c, where + QStringLiteral(" ORDER BY started_at DESC"), params);
  }));
  co_return co_await op;
}

QCoro::Task<QList<qint64>> PomodoroDao::getCompletedWorkStarts(QDateTime start, QDateTime end,
                                                               std::optional<QString> owner) {
  requireValidTime(start, "the start of the range");
  requireValidTime(end, "the end of the range");
  const sql::Params bounds{column::toSql(start), column::toSql(end)};
  auto op = db_->run(guarded([owner, bounds](SQLite::Database& c) {
    sql::Params params = bounds;
    const QString tomato = tomatoInWindow(QStringLiteral("started_at >= ? AND started_at <= ?"), params);
    const QString where = tomato + QStringLiteral(" AND ") + sql::ownedBy(owner, params);
    // Returns raw started_at seconds in ascending order, without decoding whole records.
    sql::RawQuery q(c, QStringLiteral("SELECT started_at FROM pomodoro_sessions ") + where +
                           QStringLiteral(" ORDER BY started_at"));
    q.bindAll(params);
    QList<qint64> out;
    while (q.step()) out.append(sqlite3_column_int64(q.handle(), 0));
    return out;
  }));
  co_return co_await op;
}

QCoro::Task<QList<TaskTally>> PomodoroDao::getTaskTallies(QDateTime start, QDateTime end,
                                                         std::optional<QString> owner) {
  requireValidTime(start, "the start of the range");
  requireValidTime(end, "the end of the range");
  const qint64 from = encoding::toSeconds(start);
  const qint64 to = encoding::toSeconds(end);
  auto op = db_->run(guarded([owner, from, to](SQLite::Database& c) {
    sql::Params params;
    // Both halves select the same tomatoes; see tomatoInWindow for the unary plus.
    const auto tomato = [&] {
      params << from << to << QStringLiteral("work") << QStringLiteral("completed");
      return QStringLiteral("s.started_at >= ? AND s.started_at <= ? AND +s.type = ? AND +s.status = ? "
                            "AND s.deleted_at IS NULL AND ") +
             sql::ownedBy(owner, params, QStringLiteral("s.user_id"));
    };
    // The first half yields one row per live attribution, with seq set to the attribution's rowid;
    // the second credits tomatoes without any live attribution to their own task_id with seq 0.
    // Grouping counts rows per task and keeps the newest start: a task with attributed tomatoes at
    // 100 and 200 and an unattributed one at 150 gets count 3, latest 200, first 0, so among equal
    // latest values a task with an unattributed tomato sorts first.
    QString sql = QStringLiteral(
        "SELECT task_id, COUNT(*), MAX(started_at) AS latest, MIN(seq) AS first FROM ("
        "SELECT a.task_id AS task_id, s.started_at AS started_at, a.rowid AS seq FROM pomodoro_sessions s "
        "JOIN session_attributions a ON a.session_id = s.id AND a.deleted_at IS NULL WHERE ");
    sql += tomato();
    sql += QStringLiteral(
        " UNION ALL SELECT s.task_id, s.started_at, 0 FROM pomodoro_sessions s WHERE s.task_id IS NOT NULL "
        "AND s.task_id <> '' AND NOT EXISTS (SELECT 1 FROM session_attributions a WHERE a.session_id = s.id "
        "AND a.deleted_at IS NULL) AND ");
    sql += tomato();
    sql += QStringLiteral(") GROUP BY task_id ORDER BY latest DESC, first");
    sql::RawQuery q(c, sql);
    q.bindAll(params);
    QList<TaskTally> out;
    while (q.step()) {
      // The third value read is latest, the newest started_at in seconds; first only orders the
      // rows and is not read.
      out.append(TaskTally{column::readRaw<QString>(q.handle(), 0), int(sqlite3_column_int64(q.handle(), 1)),
                           sqlite3_column_int64(q.handle(), 2)});
    }
    return out;
  }));
  co_return co_await op;
}

QCoro::Task<QList<PomodoroSession>> PomodoroDao::getPendingSync() {
  auto op = db_->run(guarded([](SQLite::Database& c) {
    // Soft-deleted rows are not filtered out here, so they are returned as well.
    return sql::selectRecords<PomodoroSession>(c, QStringLiteral("WHERE synced_at IS NULL"));
  }));
  co_return co_await op;
}

QCoro::Task<int> PomodoroDao::upsert(PomodoroSessionPatch patch) {
  // The patch is checked before the job is queued, so a rejected patch never reaches the worker.
  sql::requireColumns(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(guarded([cols](SQLite::Database& c) {
                       // id is the conflict key of the upsert; the returned count is the number of
                       // rows the statement changed.
                       return sql::execute(c, sql::upsertSql(PomodoroSession::table, cols, {QStringLiteral("id")}),
                                           sql::values(cols));
                     }),
                     tables::Sessions);
  co_return co_await op;
}

QCoro::Task<int> PomodoroDao::applyIfNewer(PomodoroSessionPatch patch) {
  sql::requireColumns(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(guarded([cols](SQLite::Database& c) {
                       return sql::execute(c, sql::applyIfNewerSql(PomodoroSession::table, cols, {QStringLiteral("id")}),
                                           sql::values(cols));
                     }),
                     tables::Sessions);
  co_return co_await op;
}

QCoro::Task<int> PomodoroDao::storePushed(PomodoroSessionPatch returned, PomodoroSessionPatch pushed) {
  sql::requireColumns(returned);
  const BoundColumns cols = returned.bound();
  const BoundColumns expected = pushed.bound();
  // The conditional update compares the row with the pushed columns; with none to compare, the
  // call is refused.
  if (expected.isEmpty()) {
    throw StoreError(QStringLiteral("Cannot write pomodoro_sessions: nothing to compare the row with"));
  }
  auto op = db_->run(guarded([cols, expected](SQLite::Database& c) {
                       return sql::execute(c, sql::updateIfUnchangedSql(PomodoroSession::table, cols, expected),
                                           sql::updateIfUnchangedParams(cols, expected));
                     }),
                     tables::Sessions);
  co_return co_await op;
}

QCoro::Task<int> PomodoroDao::updateEntry(QString id, PomodoroSessionPatch patch) {
  // A patch may omit id, but one it carries must equal the target id.
  if (patch.id.present() && patch.id.value() != id) {
    throw ValidationError(QStringLiteral("id"),
                          QStringLiteral("Cannot write pomodoro_sessions: the patch carries another id"));
  }
  const BoundColumns cols = patch.bound();
  session_dao::rejectEmptiedRequired<PomodoroSession>(cols);
  // With nothing to set, 0 is returned without queuing a statement, so no watcher re-runs.
  if (cols.isEmpty()) co_return 0;
  sql::Params params = sql::values(cols);
  // id is bound last because its placeholder, in the WHERE clause, follows the SET list.
  params << id;
  auto op =
      db_->run(guarded([cols, params](SQLite::Database& c) {
                 return sql::execute(c, sql::updateSql(PomodoroSession::table, cols, QStringLiteral("id = ?")), params);
               }),
               tables::Sessions);
  co_return co_await op;
}

QCoro::Task<int> PomodoroDao::softDeleteMany(QList<QString> ids) {
  // Duplicates are dropped first, so ids {"a", "a", "b"} bind two ids; an empty list returns 0
  // without a statement.
  const QSet<QString> distinct(ids.cbegin(), ids.cend());
  if (distinct.isEmpty()) co_return 0;
  const QList<QString> list(distinct.cbegin(), distinct.cend());
  // One timestamp serves as both deleted_at and updated_at, bound as the two leading parameters
  // before the ids.
  const qint64 now = encoding::toSeconds(db_->now());
  auto op = db_->run(guarded([list, now](SQLite::Database& c) {
                       return sql::executeForIds(c,
                                                 QStringLiteral("UPDATE pomodoro_sessions SET deleted_at = ?, "
                                                                "updated_at = ?, synced_at = NULL WHERE id IN "),
                                                 {now, now}, list);
                     }),
                     tables::Sessions);
  co_return co_await op;
}

QCoro::Task<int> PomodoroDao::claimOrphans(QString owner) {
  // An empty owner is refused before any statement is queued.
  if (owner.isEmpty()) {
    throw ValidationError(QStringLiteral("user_id"),
                          QStringLiteral("Cannot claim pomodoro_sessions for an empty owner id"));
  }
  const qint64 now = encoding::toSeconds(db_->now());
  // Only rows whose user_id is NULL are claimed; rows that already have an owner keep it.
  auto op = db_->run(guarded([owner, now](SQLite::Database& c) {
                       return sql::execute(c,
                                           QStringLiteral("UPDATE pomodoro_sessions SET user_id = ?, "
                                                          "updated_at = ?, synced_at = NULL "
                                                          "WHERE user_id IS NULL"),
                                           {owner, now});
                     }),
                     tables::Sessions);
  co_return co_await op;
}

}  // namespace qm
