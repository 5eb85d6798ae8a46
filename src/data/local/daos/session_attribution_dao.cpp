/*
 * Runs the reads and writes for `session_attributions` rows, each as a guarded closure handed to
 * AppDatabase::run. Writes also pass tables::Attributions, while reads pass no table. Rows are
 * addressed by the pair (session_id, task_id). Local edits go through upsert, insertIfMissing and
 * softDelete. Cloud rows arrive through applyIfNewer, and storePushed records what a push sent
 * back. Removal only stamps deleted_at, so every read that wants live rows filters on it.
 */
#include "data/local/daos/session_attribution_dao.h"

#include "data/local/daos/session_dao_helpers.h"
#include "data/local/sql.h"

#include <QSet>

// Every call is made in a statement of its own and its task awaited afterwards: GCC 12 can destroy
// the temporaries of a co_await expression (argument copies, capturing lambdas) twice.

namespace qm {
namespace {

using session_dao::guarded;

// Most ids bound into one IN list. For example, 1200 session ids become three selects of 500, 500
// and 200 within one run.
constexpr qsizetype kInChunk = 500;

}  // namespace

// created_at is stored in whole seconds, so rowid breaks ties between rows created in the same
// second.
QCoro::Task<QList<SessionAttribution>> SessionAttributionDao::getBySession(QString sessionId) {
  auto op = db_->run(guarded([sessionId](SQLite::Database& c) {
    return sql::selectRecords<SessionAttribution>(
        c, QStringLiteral("WHERE session_id = ? AND deleted_at IS NULL ORDER BY created_at ASC, rowid ASC"),
        {sessionId});
  }));
  co_return co_await op;
}

// No deleted_at filter, so a removed attribution is returned as well, for instance to decide
// between reviving it and inserting.
QCoro::Task<std::optional<SessionAttribution>> SessionAttributionDao::getBySessionAndTask(QString sessionId,
                                                                                          QString taskId) {
  auto op = db_->run(guarded([sessionId, taskId](SQLite::Database& c) {
    return sql::selectOne<SessionAttribution>(c, QStringLiteral("WHERE session_id = ? AND task_id = ?"),
                                              {sessionId, taskId});
  }));
  co_return co_await op;
}

QCoro::Task<QList<SessionAttribution>> SessionAttributionDao::getForSessions(QList<QString> sessionIds) {
  // Duplicate ids are dropped before binding. An empty input returns here, so no `IN ()` statement
  // is ever built.
  const QSet<QString> distinct(sessionIds.cbegin(), sessionIds.cend());
  if (distinct.isEmpty()) co_return QList<SessionAttribution>{};
  const QList<QString> list(distinct.cbegin(), distinct.cend());
  // The chunks run one after another inside a single run, and their results are concatenated. The
  // overall order follows the set's iteration and the per-chunk results, not any ORDER BY.
  auto op = db_->run(guarded([list](SQLite::Database& c) {
    QList<SessionAttribution> out;
    for (qsizetype i = 0; i < list.size(); i += kInChunk) {
      const QList<QString> chunk = list.mid(i, kInChunk);
      const sql::Params params(chunk.cbegin(), chunk.cend());
      out += sql::selectRecords<SessionAttribution>(
          c, QStringLiteral("WHERE session_id IN %1 AND deleted_at IS NULL").arg(sql::placeholders(chunk.size())),
          params);
    }
    return out;
  }));
  co_return co_await op;
}

// COUNT(*) always yields a row; the value_or(0) covers a missing value anyway.
QCoro::Task<qint64> SessionAttributionDao::countLiveForTask(QString taskId) {
  auto op = db_->run(guarded([taskId](SQLite::Database& c) {
    return sql::selectInt(
               c, QStringLiteral("SELECT COUNT(*) FROM session_attributions WHERE task_id = ? AND deleted_at IS NULL"),
               {taskId})
        .value_or(0);
  }));
  co_return co_await op;
}

// No deleted_at filter, so removals are pushed too.
QCoro::Task<QList<SessionAttribution>> SessionAttributionDao::getPendingSync() {
  auto op = db_->run(guarded([](SQLite::Database& c) {
    return sql::selectRecords<SessionAttribution>(c, QStringLiteral("WHERE synced_at IS NULL"));
  }));
  co_return co_await op;
}

// The conflict target is both key columns, matching the pair that identifies a row.
QCoro::Task<int> SessionAttributionDao::upsert(SessionAttributionPatch patch) {
  sql::requireColumns(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(guarded([cols](SQLite::Database& c) {
                       return sql::execute(c,
                                           sql::upsertSql(SessionAttribution::table, cols,
                                                          {QStringLiteral("session_id"), QStringLiteral("task_id")}),
                                           sql::values(cols));
                     }),
                     tables::Attributions);
  co_return co_await op;
}

namespace {
// The key for the cloud statements below. upsert and insertIfMissing spell the same pair inline.
const QStringList kAttributionKey{QStringLiteral("session_id"), QStringLiteral("task_id")};
}  // namespace

QCoro::Task<int> SessionAttributionDao::applyIfNewer(SessionAttributionPatch patch) {
  sql::requireColumns(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(guarded([cols](SQLite::Database& c) {
                       return sql::execute(c, sql::applyIfNewerSql(SessionAttribution::table, cols, kAttributionKey),
                                           sql::values(cols));
                     }),
                     tables::Attributions);
  co_return co_await op;
}

// Writes the columns of `returned` only while the stored row still equals `pushed` in every column
// present there. When the row was edited after it was read for the push, 0 rows change and it
// stays pending.
QCoro::Task<int> SessionAttributionDao::storePushed(SessionAttributionPatch returned,
                                                    SessionAttributionPatch pushed) {
  sql::requireColumns(returned);
  const BoundColumns cols = returned.bound();
  const BoundColumns expected = pushed.bound();
  // An empty `pushed` would leave the update with no condition to compare, so it is refused before
  // any SQL.
  if (expected.isEmpty()) {
    throw StoreError(QStringLiteral("Cannot write session_attributions: nothing to compare the row with"));
  }
  auto op = db_->run(guarded([cols, expected](SQLite::Database& c) {
                       return sql::execute(c, sql::updateIfUnchangedSql(SessionAttribution::table, cols, expected),
                                           sql::updateIfUnchangedParams(cols, expected));
                     }),
                     tables::Attributions);
  co_return co_await op;
}

// DO NOTHING on the key means an existing row, even a removed one, yields 0 and stays as it is; it
// is not revived.
QCoro::Task<int> SessionAttributionDao::insertIfMissing(SessionAttributionPatch patch) {
  sql::requireColumns(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(guarded([cols](SQLite::Database& c) {
                       return sql::execute(c,
                                           sql::insertSql(SessionAttribution::table, cols) +
                                               QStringLiteral(" ON CONFLICT (session_id, task_id) DO NOTHING"),
                                           sql::values(cols));
                     }),
                     tables::Attributions);
  co_return co_await op;
}

// now is read once before the run, so deleted_at and updated_at carry the same second. Emptying
// synced_at queues the removal for push. There is no deleted_at filter, so a removed row is
// stamped again.
QCoro::Task<int> SessionAttributionDao::softDelete(QString sessionId, QString taskId) {
  const qint64 now = encoding::toSeconds(db_->now());
  auto op = db_->run(guarded([sessionId, taskId, now](SQLite::Database& c) {
                       return sql::execute(c,
                                           QStringLiteral("UPDATE session_attributions SET deleted_at = ?, "
                                                          "updated_at = ?, synced_at = NULL "
                                                          "WHERE session_id = ? AND task_id = ?"),
                                           {now, now, sessionId, taskId});
                     }),
                     tables::Attributions);
  co_return co_await op;
}

}  // namespace qm
