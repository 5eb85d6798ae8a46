/*
 * Runs the typed reads and writes over `tasks`, each built as a guarded closure for
 * AppDatabase::run or, for multi-row writes, AppDatabase::transaction. Writes pass tables::Tasks,
 * which watchAll listens on. Reads combine the live filter, template exclusion and sql::ownedBy,
 * and order lists by kListOrder. getListHead computes local-day deadline buckets in C++ and binds
 * them into one CASE expression shared by its count and list queries. Write methods that stamp a
 * time take "now" from the database clock before the closure is queued, so the closure only binds
 * numbers.
 */
#include "data/local/daos/task_dao.h"

#include "data/local/daos/task_statements.h"
#include "data/local/encoding.h"
#include "data/local/sql.h"

#include <SQLiteCpp/Exception.h>

namespace qm {
namespace {

// Every statement below is built into a local before it is awaited: GCC 12 destroys a capturing
// lambda twice when the lambda is written inside the co_await expression itself.

const QString kLive = QStringLiteral("deleted_at IS NULL");
// The id settles ties, so the whole list and its head (getListHead) agree on the order.
const QString kListOrder = QStringLiteral(" ORDER BY is_pinned DESC, sort_order ASC, created_at DESC, id ASC");

using sql::guarded;

// "p.id, p.title, ..." for selects over a join of the table with itself.
QString qualifiedSelectList(const QString& alias) {
  // Only p's columns are selected, in Task::columns() order, so each result row is a whole parent
  // task and the child alias adds no columns.
  QStringList names;
  for (const auto& c : Task::columns()) names << alias + QLatin1Char('.') + QString::fromLatin1(c.name);
  return names.join(QStringLiteral(", "));
}

// More than one live match means the data breaks the one-occurrence rule. Rather than picking one,
// it throws, naming the count and the occurrence.
std::optional<Task> atMostOne(const QList<Task>& rows, const QString& what) {
  if (rows.size() > 1) {
    throw StoreError(QStringLiteral("%1 live tasks share %2; expected at most one").arg(rows.size()).arg(what));
  }
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// The date is printed in UTC so the message does not change with the machine's zone.
QString occurrenceName(const QString& templateId, const QDateTime& date) {
  return QStringLiteral("repeat_template_id %1 and repeat_instance_date %2")
      .arg(templateId, date.toUTC().toString(Qt::ISODate));
}

}  // namespace

QCoro::Task<std::optional<Task>> TaskDao::getById(QString id) {
  auto op = db_->run(guarded([id](SQLite::Database& c) { return task_sql::getById(c, id); }));
  co_return co_await op;
}

// An empty set returns without running SQL.
QCoro::Task<QList<Task>> TaskDao::getByIds(QSet<QString> ids) {
  if (ids.isEmpty()) co_return QList<Task>{};
  const QList<QString> list(ids.cbegin(), ids.cend());
  auto op = db_->run(guarded([list](SQLite::Database& c) { return task_sql::getByIds(c, list); }));
  co_return co_await op;
}

QCoro::Task<QList<Task>> TaskDao::getChildren(QString parentId) {
  auto op = db_->run(guarded([parentId](SQLite::Database& c) { return task_sql::getChildren(c, parentId); }));
  co_return co_await op;
}

QCoro::Task<QList<Task>> TaskDao::getActiveChildren(QString parentId) {
  auto op = db_->run(guarded([parentId](SQLite::Database& c) { return task_sql::getActiveChildren(c, parentId); }));
  co_return co_await op;
}

// Open, non-template rows of the owner, subtasks included. ownedBy appends its own values to
// params, and its fragment comes last, so the order of placeholders and values agrees.
QCoro::Task<QList<Task>> TaskDao::getAllActive(std::optional<QString> owner) {
  auto op = db_->run(guarded([owner](SQLite::Database& c) {
    sql::Params params;
    const QString where = QStringLiteral("WHERE ") + kLive +
                          QStringLiteral(" AND is_completed = 0 AND is_template = 0 AND ") +
                          sql::ownedBy(owner, params);
    return sql::selectRecords<Task>(c, where + kListOrder, params);
  }));
  co_return co_await op;
}

namespace {
// Live, visible, owned rows, completed included, in list order.
QList<Task> selectAllOwned(SQLite::Database& c, const std::optional<QString>& owner) {
  sql::Params params;
  const QString where =
      QStringLiteral("WHERE ") + kLive + QStringLiteral(" AND is_template = 0 AND ") + sql::ownedBy(owner, params);
  return sql::selectRecords<Task>(c, where + kListOrder, params);
}
}  // namespace

// The query reruns whenever a write recorded against tables::Tasks goes through this database,
// which every write in this file passes.
Watched<QList<Task>> TaskDao::watchAll(std::optional<QString> owner) {
  return db_->watch<QList<Task>>(tables::Tasks,
                                 guarded([owner](SQLite::Database& c) { return selectAllOwned(c, owner); }));
}

QCoro::Task<QList<Task>> TaskDao::getAll(std::optional<QString> owner) {
  auto op = db_->run(guarded([owner](SQLite::Database& c) { return selectAllOwned(c, owner); }));
  co_return co_await op;
}

// Yields the first `limit` open top-level tasks in bucket order, followed by all live children of
// those tasks. It also counts open top-level tasks in buckets 0–2 (nowCount) against bucket 3
// (laterCount).
QCoro::Task<TaskListHead> TaskDao::getListHead(QDateTime now, int limit, std::optional<QString> owner) {
  // The bounds of the local day, as stored: instants in seconds; date-only deadlines are 00:00 UTC
  // of their date, so dates compare against the UTC midnights of today's and tomorrow's dates.
  const QDate today = now.toLocalTime().date();
  // For example, at UTC+2 today's local midnight is 22:00 UTC of the previous date. A timed
  // deadline at 23:00 UTC of that previous date is therefore today, while a date-only deadline for
  // that previous date sits at its 00:00 UTC, below todayDate, and is overdue.
  const qint64 start = encoding::toSeconds(today.startOfDay());
  const qint64 tomorrow = encoding::toSeconds(today.addDays(1).startOfDay());
  const qint64 todayDate = encoding::toSeconds(QDateTime(today, QTime(0, 0), Qt::UTC));
  const qint64 tomorrowDate = encoding::toSeconds(QDateTime(today.addDays(1), QTime(0, 0), Qt::UTC));
  auto op = db_->run(guarded([=](SQLite::Database& c) {
    // 0 overdue, 1 today, 2 no deadline, 3 later: the order of the list's parts.
    const QString bucket = QStringLiteral(
        "(CASE WHEN deadline IS NULL THEN 2 "
        "WHEN deadline_is_date_only = 1 THEN (CASE WHEN deadline < ? THEN 0 WHEN deadline < ? THEN 1 ELSE 3 END) "
        "WHEN deadline < ? THEN 0 WHEN deadline < ? THEN 1 ELSE 3 END)");
    // Bound in CASE order: two date-only bounds, then two instant bounds.
    const sql::Params bounds{todayDate, tomorrowDate, start, tomorrow};
    sql::Params params;
    const QString owned = sql::ownedBy(owner, params);
    const QString open = QStringLiteral("WHERE ") + kLive + QStringLiteral(" AND is_template = 0 AND ") + owned +
                         QStringLiteral(" AND is_completed = 0 AND (parent_id IS NULL OR parent_id = '')");
    TaskListHead head;
    {
      // The bucket appears in the SELECT, before open's WHERE, so bounds are bound ahead of the
      // owner values. GROUP BY b < 3 yields at most two rows, 1 for overdue, today and
      // no-deadline, and 0 for later. A group with no tasks gives no row, leaving that count as
      // TaskListHead sets it.
      sql::RawQuery counts(c, QStringLiteral("SELECT b < 3, COUNT(*) FROM (SELECT %1 AS b FROM tasks %2) GROUP BY b < 3")
                                  .arg(bucket, open));
      counts.bindAll(bounds + params);
      while (counts.step()) {
        (sqlite3_column_int(counts.handle(), 0) ? head.nowCount : head.laterCount) =
            sqlite3_column_int64(counts.handle(), 1);
      }
    }
    // Here the WHERE precedes the bucket in ORDER BY, so the values are params, then bounds, then
    // the limit. mid(10) drops the leading " ORDER BY " (10 characters) from kListOrder, so it can
    // follow the bucket as a tie-breaker.
    head.tasks = sql::selectRecords<Task>(
        c, open + QStringLiteral(" ORDER BY ") + bucket + QStringLiteral(", ") + kListOrder.mid(10) +
               QStringLiteral(" LIMIT ?"),
        params + bounds + sql::Params{qint64(limit)});
    // With no heads there are no parents to look up, and an empty `IN ()` list is never built.
    if (head.tasks.isEmpty()) return head;
    // Children are not limited, completed ones included, and come after all heads in list order,
    // not next to their parents.
    QList<QString> ids;
    for (const Task& t : head.tasks) ids << t.id;
    sql::Params subParams;
    const QString subWhere = QStringLiteral("WHERE ") + kLive + QStringLiteral(" AND is_template = 0 AND ") +
                             sql::ownedBy(owner, subParams) + QStringLiteral(" AND parent_id IN ") +
                             sql::placeholders(ids.size());
    for (const QString& id : ids) subParams << id;
    head.tasks << sql::selectRecords<Task>(c, subWhere + kListOrder, subParams);
    return head;
  }));
  co_return co_await op;
}

QCoro::Task<QList<Task>> TaskDao::getCompletedByDateRange(QDateTime start, QDateTime end,
                                                          std::optional<QString> owner) {
  // Both ends are inclusive. The range values are bound first because their placeholders precede
  // the owner fragment. The lambda is mutable because ownedBy appends to the captured params.
  sql::Params params{column::toSql(start), column::toSql(end)};
  auto op = db_->run(guarded([owner, params](SQLite::Database& c) mutable {
    const QString where = QStringLiteral(
                              "WHERE completed_at >= ? AND completed_at <= ? AND is_completed = 1 AND is_template = 0 "
                              "AND ") +
                          kLive + QStringLiteral(" AND ") + sql::ownedBy(owner, params);
    return sql::selectRecords<Task>(c, where + QStringLiteral(" ORDER BY completed_at DESC"), params);
  }));
  co_return co_await op;
}

QCoro::Task<QList<Task>> TaskDao::getMissedReminders(std::optional<QString> owner) {
  // A row is due when reminder_at has passed and it was not reminded at or after that time. With
  // reminder_at 10:00 and last_reminded_at 09:00 the row is selected. After markReminded stamps
  // 10:05 it is not, until reminder_at moves past 10:05. Results are oldest reminder first.
  sql::Params params{column::toSql(db_->now())};
  auto op = db_->run(guarded([owner, params](SQLite::Database& c) mutable {
    const QString where = QStringLiteral(
                              "WHERE reminder_at IS NOT NULL AND reminder_at <= ? "
                              "AND (last_reminded_at IS NULL OR last_reminded_at < reminder_at) "
                              "AND is_completed = 0 AND is_template = 0 AND ") +
                          kLive + QStringLiteral(" AND ") + sql::ownedBy(owner, params);
    return sql::selectRecords<Task>(c, where + QStringLiteral(" ORDER BY reminder_at ASC"), params);
  }));
  co_return co_await op;
}

QCoro::Task<std::optional<qint64>> TaskDao::getMaxSortOrder(bool isPinned, std::optional<QString> parentId) {
  auto op = db_->run(
      guarded([isPinned, parentId](SQLite::Database& c) { return task_sql::maxSortOrder(c, isPinned, parentId); }));
  co_return co_await op;
}

// Any live row of that occurrence, subtasks included; atMostOne throws on more than one.
QCoro::Task<std::optional<Task>> TaskDao::getByRepeatTemplateAndDate(QString templateId, QDateTime instanceDate) {
  const sql::Params params{templateId, column::toSql(instanceDate)};
  const QString what = occurrenceName(templateId, instanceDate);
  auto op = db_->run(guarded([params, what](SQLite::Database& c) {
    return atMostOne(
        sql::selectRecords<Task>(
            c, QStringLiteral("WHERE repeat_template_id = ? AND repeat_instance_date = ? AND ") + kLive, params),
        what);
  }));
  co_return co_await op;
}

// As above, but rows with a parent are excluded, so only the occurrence itself is matched.
QCoro::Task<std::optional<Task>> TaskDao::getTopLevelByRepeatTemplateAndDate(QString templateId,
                                                                             QDateTime instanceDate) {
  const sql::Params params{templateId, column::toSql(instanceDate)};
  const QString what = occurrenceName(templateId, instanceDate);
  auto op = db_->run(guarded([params, what](SQLite::Database& c) {
    return atMostOne(
        sql::selectRecords<Task>(c,
                                 QStringLiteral("WHERE repeat_template_id = ? AND repeat_instance_date = ? "
                                                "AND parent_id IS NULL AND ") +
                                     kLive,
                                 params),
        what);
  }));
  co_return co_await op;
}

QCoro::Task<QList<Task>> TaskDao::getAllInstancesForTemplate(QString templateId) {
  auto op = db_->run(
      guarded([templateId](SQLite::Database& c) { return task_sql::getAllInstancesForTemplate(c, templateId); }));
  co_return co_await op;
}

QCoro::Task<QList<Task>> TaskDao::getFutureRepeatInstances(QString templateId, QDateTime after) {
  auto op = db_->run(guarded(
      [templateId, after](SQLite::Database& c) { return task_sql::getFutureRepeatInstances(c, templateId, after); }));
  co_return co_await op;
}

// Counts live instances at any depth, unlike countTopLevelRepeatInstances.
QCoro::Task<qint64> TaskDao::countRepeatInstances(QString templateId) {
  auto op = db_->run(guarded([templateId](SQLite::Database& c) {
    return sql::selectInt(c, QStringLiteral("SELECT COUNT(*) FROM tasks WHERE repeat_template_id = ? AND ") + kLive,
                          {templateId})
        .value_or(0);
  }));
  co_return co_await op;
}

QCoro::Task<qint64> TaskDao::countTopLevelRepeatInstances(QString templateId) {
  auto op = db_->run(
      guarded([templateId](SQLite::Database& c) { return task_sql::countTopLevelRepeatInstances(c, templateId); }));
  co_return co_await op;
}

// The join keeps only parents with at least one live, open child. GROUP BY p.id returns each such
// parent once, however many children match. No owner filter is applied, so every account's rows
// are scanned.
QCoro::Task<QList<Task>> TaskDao::findCompletedParentsWithActiveChildren() {
  auto op = db_->run(guarded([](SQLite::Database& c) {
    sql::RawQuery q(c, QStringLiteral("SELECT %1 FROM tasks p JOIN tasks ch ON ch.parent_id = p.id "
                                      "AND ch.deleted_at IS NULL AND ch.is_completed = 0 "
                                      "WHERE p.is_completed = 1 AND p.deleted_at IS NULL GROUP BY p.id")
                           .arg(qualifiedSelectList(QStringLiteral("p"))));
    QList<Task> out;
    while (q.step()) out.append(Task::fromStmt(q.handle()));
    return out;
  }));
  co_return co_await op;
}

// Deleted rows are included, so removals are pushed as well.
QCoro::Task<QList<Task>> TaskDao::getPendingSync() {
  auto op = db_->run(guarded(
      [](SQLite::Database& c) { return sql::selectRecords<Task>(c, QStringLiteral("WHERE synced_at IS NULL")); }));
  co_return co_await op;
}

// substr compares the first prefix.size() characters literally, so `%` or `_` in the prefix match
// only themselves, unlike LIKE. An empty prefix has substr(id, 1, 0) equal to it and matches every
// owned row.
QCoro::Task<QList<Task>> TaskDao::getByIdPrefix(QString prefix, std::optional<QString> owner) {
  auto op = db_->run(guarded([prefix, owner](SQLite::Database& c) {
    sql::Params params{qint64(prefix.size()), prefix};
    const QString where = QStringLiteral("WHERE substr(id, 1, ?) = ? AND is_template = 0 AND ") + kLive +
                          QStringLiteral(" AND ") + sql::ownedBy(owner, params);
    return sql::selectRecords<Task>(c, where, params);
  }));
  co_return co_await op;
}

// Required columns are checked before any SQL runs.
QCoro::Task<int> TaskDao::upsert(TaskPatch patch) {
  sql::requireColumns(patch);
  auto op = db_->run(guarded([patch](SQLite::Database& c) { return task_sql::upsert(c, patch); }), tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::applyIfNewer(TaskPatch patch) {
  sql::requireColumns(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(guarded([cols](SQLite::Database& c) {
                       // One statement: inserted, or written over the row with that id according
                       // to applyIfNewerSql. The header gives its updated_at rule.
                       return sql::execute(c, sql::applyIfNewerSql(Task::table, cols, {QStringLiteral("id")}),
                                           sql::values(cols));
                     }),
                     tables::Tasks);
  co_return co_await op;
}

// `returned` is written only while the row still equals `pushed` in each of its present columns.
// An empty `pushed` is refused, since there would be nothing to compare.
QCoro::Task<int> TaskDao::storePushed(TaskPatch returned, TaskPatch pushed) {
  sql::requireColumns(returned);
  const BoundColumns cols = returned.bound();
  const BoundColumns expected = pushed.bound();
  if (expected.isEmpty()) throw StoreError(QStringLiteral("Cannot write tasks: nothing to compare the row with"));
  auto op = db_->run(guarded([cols, expected](SQLite::Database& c) {
                       return sql::execute(c, sql::updateIfUnchangedSql(Task::table, cols, expected),
                                           sql::updateIfUnchangedParams(cols, expected));
                     }),
                     tables::Tasks);
  co_return co_await op;
}

// All patches are checked before the transaction starts, so one bad patch runs no SQL. Inside the
// transaction the rows are written together or, on failure, not at all.
QCoro::Task<int> TaskDao::upsertMany(QList<TaskPatch> patches) {
  if (patches.isEmpty()) co_return 0;
  for (const auto& p : patches) sql::requireColumns(p);
  auto op = db_->transaction(guarded([patches](SQLite::Database& c) { return task_sql::upsertMany(c, patches); }),
                             tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::partialUpdate(QString id, TaskPatch patch) {
  // An empty patch yields 0 without SQL; an UPDATE without a SET list is not valid.
  if (patch.bound().isEmpty()) co_return 0;
  auto op = db_->run(guarded([id, patch](SQLite::Database& c) { return task_sql::partialUpdate(c, id, patch); }),
                     tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::softDelete(QString id) {
  // The stamp is read before the closure is queued and passed as whole seconds.
  const qint64 now = encoding::toSeconds(db_->now());
  auto op =
      db_->run(guarded([id, now](SQLite::Database& c) { return task_sql::softDelete(c, id, now); }), tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::softDeleteChildren(QString parentId) {
  const qint64 now = encoding::toSeconds(db_->now());
  auto op =
      db_->run(guarded([parentId, now](SQLite::Database& c) { return task_sql::softDeleteChildren(c, parentId, now); }),
               tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::markChildrenCompleted(QString parentId, QDateTime completedAt) {
  // completedAt is the caller's completion time, while now is the database clock for the update
  // stamp; both are converted to seconds here.
  const qint64 at = encoding::toSeconds(completedAt);
  const qint64 now = encoding::toSeconds(db_->now());
  auto op = db_->run(guarded([parentId, at, now](SQLite::Database& c) {
                       return task_sql::markChildrenCompleted(c, parentId, at, now);
                     }),
                     tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::markReminded(QList<QString> ids) {
  // Duplicates are dropped, and an empty list yields 0 without SQL. The statement ends in "IN " so
  // that executeForIds can append the id list after the bound now.
  const QSet<QString> distinct(ids.cbegin(), ids.cend());
  if (distinct.isEmpty()) co_return 0;
  const QList<QString> list(distinct.cbegin(), distinct.cend());
  const qint64 now = encoding::toSeconds(db_->now());
  auto op = db_->run(guarded([list, now](SQLite::Database& c) {
                       return sql::executeForIds(
                           c, QStringLiteral("UPDATE tasks SET last_reminded_at = ? WHERE id IN "), {now}, list);
                     }),
                     tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::updateSortOrders(QHash<QString, qint64> sortOrders) {
  if (sortOrders.isEmpty()) co_return 0;
  struct Entry {
    QString id;
    qint64 sortOrder;
    qint64 now;
  };
  QList<Entry> entries;
  entries.reserve(sortOrders.size());
  // Each entry carries its own stamp from db_->now(), read here before the transaction.
  for (auto it = sortOrders.cbegin(); it != sortOrders.cend(); ++it) {
    entries.append({it.key(), it.value(), encoding::toSeconds(db_->now())});
  }
  auto op = db_->transaction(
      guarded([entries](SQLite::Database& c) {
        // One prepared statement is reused for every id and reset before each binding. An id with
        // no row adds 0 to the count, so the total can be smaller than the map.
        sql::RawQuery st(
            c, QStringLiteral("UPDATE tasks SET sort_order = ?, updated_at = ?, synced_at = NULL WHERE id = ?"));
        int changed = 0;
        for (const auto& e : entries) {
          st.reset();
          st.bindAll({e.sortOrder, e.now, e.id});
          changed += st.exec();
        }
        return changed;
      }),
      tables::Tasks);
  co_return co_await op;
}

QCoro::Task<int> TaskDao::claimOrphans(QString owner) {
  // Rows without an owner, deleted ones included, move to `owner`. Emptying synced_at makes each
  // of them pending, so they are pushed under that account.
  const qint64 now = encoding::toSeconds(db_->now());
  auto op = db_->run(
      guarded([owner, now](SQLite::Database& c) {
        return sql::execute(
            c, QStringLiteral("UPDATE tasks SET user_id = ?, updated_at = ?, synced_at = NULL WHERE user_id IS NULL"),
            {owner, now});
      }),
      tables::Tasks);
  co_return co_await op;
}

// Only rows with a parent that still carry repeat data are touched, and all six repeat columns are
// emptied together. updated_at and synced_at are left as they are.
QCoro::Task<int> TaskDao::clearAllSubtaskRepeat() {
  auto op = db_->run(guarded([](SQLite::Database& c) {
                       return sql::execute(
                           c, QStringLiteral("UPDATE tasks SET repeat_type = NULL, repeat_config = NULL, "
                                             "repeat_end_date = NULL, repeat_template_id = NULL, "
                                             "repeat_instance_date = NULL, repeat_count = NULL "
                                             "WHERE parent_id IS NOT NULL "
                                             "AND (repeat_type IS NOT NULL OR repeat_template_id IS NOT NULL)"));
                     }),
                     tables::Tasks);
  co_return co_await op;
}

// Every row carrying tags becomes pending again, so it is pushed again; updated_at is not changed.
QCoro::Task<int> TaskDao::clearSyncedAtWhereTagsPresent() {
  auto op = db_->run(guarded([](SQLite::Database& c) {
                       return sql::execute(c,
                                           QStringLiteral("UPDATE tasks SET synced_at = NULL "
                                                          "WHERE tags IS NOT NULL AND tags <> ?"),
                                           {QString()});
                     }),
                     tables::Tasks);
  co_return co_await op;
}

// Rows whose repeat_type is set to something other than "none", and all templates, become pending
// again.
QCoro::Task<int> TaskDao::clearSyncedAtWhereRepeatPresent() {
  auto op = db_->run(guarded([](SQLite::Database& c) {
                       return sql::execute(
                           c,
                           QStringLiteral("UPDATE tasks SET synced_at = NULL "
                                          "WHERE (repeat_type IS NOT NULL AND repeat_type <> ?) OR is_template = 1"),
                           {QStringLiteral("none")});
                     }),
                     tables::Tasks);
  co_return co_await op;
}

}  // namespace qm
