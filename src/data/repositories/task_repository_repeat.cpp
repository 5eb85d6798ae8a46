// The repeat-series half of TaskRepository: a rule is one hidden template row plus one visible row
// per occurrence, and completing an occurrence inserts the next one with its subtasks.

#include "data/local/daos/task_statements.h"
#include "data/local/encoding.h"
#include "data/local/sql.h"
#include "data/local/store_error.h"
#include "data/models/repeat_rules.h"
#include "data/repositories/reminders.h"
#include "data/repositories/task_repository.h"
#include "data/repositories/task_writes.h"

#include <QSet>
#include <QUuid>

namespace qm {

namespace task_writes {
namespace {

bool isSet(const std::optional<QString>& text) {
  return text && !text->isEmpty();
}

}  // namespace

qint64 endOfGroup(SQLite::Database& c, const std::optional<QString>& parentId, bool pinned) {
  const std::optional<QString> parent = isSet(parentId) ? parentId : std::nullopt;
  const auto max = task_sql::maxSortOrder(c, pinned, parent);
  return max ? *max + 1000 : 0;
}

Task insertRepeating(SQLite::Database& c, const NewRepeating& spec) {
  const NewTaskOptions& o = spec.options;
  TaskPatch t;
  const QString templateId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  t.id = templateId;
  t.title = spec.title;
  t.notes = o.notes;
  t.estimatedPomodoros = o.estimatedPomodoros;
  t.deadline = spec.deadline;
  t.deadlineIsDateOnly = o.deadlineIsDateOnly;
  t.reminderAt = o.reminderAt;
  t.repeatType = o.repeatType;
  t.repeatConfig = o.repeatConfig ? std::optional<QString>(o.repeatConfig->toJsonString()) : std::nullopt;
  t.repeatEndDate = o.repeatEndDate;
  t.repeatCount = o.repeatCount;
  t.tags = spec.tags;
  t.userId = spec.owner;
  t.parentId = std::nullopt;
  t.repeatTemplateId = std::nullopt;
  t.isTemplate = true;
  t.sortOrder = 0;
  t.createdAt = spec.now;
  t.updatedAt = spec.now;
  task_sql::upsert(c, t);
  const auto tpl = task_sql::getById(c, templateId);
  if (!tpl) throw StoreError(QStringLiteral("The new repeat template %1 could not be read back").arg(templateId));

  // The first occurrence falls on the deadline's calendar date: the stored date of a date-only
  // deadline, the local date of a timed one.
  const QDate day =
      tpl->deadlineIsDateOnly ? encoding::instantToDate(spec.deadline) : spec.deadline.toLocalTime().date();
  const QDateTime instanceDate = encoding::dateToInstant(day);
  const QString id = repeat::instanceId(templateId, instanceDate);
  TaskPatch i;
  i.id = id;
  i.title = tpl->title;
  i.notes = tpl->notes;
  i.estimatedPomodoros = tpl->estimatedPomodoros;
  i.tags = tpl->tags;
  i.userId = tpl->userId;
  i.isPinned = tpl->isPinned;
  i.deadlineIsDateOnly = tpl->deadlineIsDateOnly;
  i.repeatType = tpl->repeatType;
  i.repeatConfig = tpl->repeatConfig;
  i.repeatEndDate = tpl->repeatEndDate;
  i.repeatCount = tpl->repeatCount;
  i.deadline = spec.deadline;
  i.reminderAt = repeat::shiftedReminder(tpl->deadline, tpl->reminderAt, spec.deadline);
  i.repeatTemplateId = templateId;
  i.repeatInstanceDate = instanceDate;
  i.parentId = std::nullopt;
  i.sortOrder = endOfGroup(c, std::nullopt, false);
  i.createdAt = spec.now;
  i.updatedAt = spec.now;
  task_sql::upsert(c, i);
  const auto first = task_sql::getById(c, id);
  if (!first) throw StoreError(QStringLiteral("The first occurrence %1 could not be read back").arg(id));
  return *first;
}

// What an occurrence is made from: the series' live template (its title, notes, estimate, tags, rule,
// time of day and reminder lead), dated on the template's own deadline date; the row itself for a
// legacy rule that is its own template, or when the template row is missing. An occurrence edited on
// its own must not hand its changes to the ones after it.
Task seriesShape(SQLite::Database& c, const Task& occurrence, const QString& templateId) {
  if (templateId == occurrence.id) return occurrence;
  const auto tpl = task_sql::getById(c, templateId);
  if (!tpl || tpl->deletedAt) return occurrence;
  Task shape = *tpl;
  if (shape.deadline) {
    const QDate day =
        shape.deadlineIsDateOnly ? repeat::calendarDateOf(*shape.deadline) : shape.deadline->toLocalTime().date();
    shape.repeatInstanceDate = encoding::dateToInstant(day);
  }
  return shape;
}

QList<Task> continueSeries(SQLite::Database& c, const Task& before, const QDateTime& now) {
  if (!isSet(before.repeatTemplateId) || isSet(before.parentId) || before.isCompleted || before.deletedAt ||
      before.isTemplate || !repeat::isRepeating(before.repeatType))
    return {};
  if (task_sql::countOtherOpenOccurrences(c, *before.repeatTemplateId, before.id) > 0) return {};
  return generateNext(c, before, now);
}

QList<Task> generateNext(SQLite::Database& c, const Task& done, const QDateTime& now) {
  const QString templateId = isSet(done.repeatTemplateId) ? *done.repeatTemplateId : done.id;
  // The finished occurrence gives the date to step from; everything else comes from the series.
  const Task shape = seriesShape(c, done, templateId);
  // End dates are calendar dates and are compared as such: as instants (00:00 UTC) they would end a
  // series a day early west of UTC, where the last day's evening is already the next day in UTC.
  // An invalid date means no end (a plain QDate: GCC's optimiser misreads an optional<QDate> here).
  const QDate endDate = shape.repeatEndDate ? repeat::calendarDateOf(*shape.repeatEndDate) : QDate();
  if (endDate.isValid() && endDate < now.toLocalTime().date()) return {};
  if (shape.repeatCount) {
    // Occurrences only: subtasks copied into them carry the series' id but are not occurrences.
    if (task_sql::countTopLevelRepeatInstances(c, templateId) >= *shape.repeatCount) return {};
  }
  const std::optional<QDateTime> base = done.repeatInstanceDate ? done.repeatInstanceDate : done.deadline;
  if (!base || !repeat::isRepeating(shape.repeatType)) return {};
  const auto next = repeat::nextOccurrence(*shape.repeatType, RepeatConfig::fromJsonString(shape.repeatConfig), *base);
  if (!next) return {};
  const QDate nextDay = repeat::calendarDateOf(*next);
  // A series stops at the last date the store's formats can write.
  if (nextDay > repeat::lastSupportedDate()) return {};
  if (endDate.isValid() && nextDay > endDate) return {};

  // The occurrence exists already when a live occurrence of that date does (its subtask copies share
  // the date, hence the top-level lookup; a damaged series with two of them counts as having it).
  if (task_sql::hasTopLevelOccurrence(c, templateId, *next)) return {};
  const QString id = repeat::instanceId(templateId, *next);
  if (const auto existing = task_sql::getById(c, id)) {
    // A deleted occurrence of that date stays deleted while the series goes on through another open
    // one. With none left it comes back: the id is derived from the date, so leaving it deleted would
    // end the series here for good (an undone delete withdraws an uploaded occurrence this way).
    if (!existing->deletedAt) return {};
    if (task_sql::countOtherOpenOccurrences(c, templateId, done.id) > 0) return {};
  }

  const QDateTime deadline = repeat::nextDeadline(shape, *next);
  if (!repeat::isSupportedInstant(deadline)) return {};
  TaskPatch p;
  p.id = id;
  p.title = shape.title;
  p.notes = shape.notes;
  p.estimatedPomodoros = shape.estimatedPomodoros;
  p.parentId = done.parentId;
  p.isPinned = done.isPinned;
  // A deadline that is the occurrence's date is a calendar date, whatever the flag said before.
  p.deadlineIsDateOnly = shape.deadlineIsDateOnly || !shape.deadline;
  p.repeatType = shape.repeatType;
  p.repeatConfig = shape.repeatConfig;
  p.repeatEndDate = shape.repeatEndDate;
  p.repeatCount = shape.repeatCount;
  p.userId = done.userId;
  p.deadline = deadline;
  p.reminderAt = repeat::nextReminder(shape, deadline);
  p.repeatTemplateId = templateId;
  p.repeatInstanceDate = *next;
  // Each occurrence keeps the series' tags; without them it would drop out of every tag filter and
  // tag count after the first completion.
  p.tags = isSet(done.parentId) ? std::nullopt : shape.tags;
  p.sortOrder = endOfGroup(c, done.parentId, done.isPinned);
  p.createdAt = now;
  p.updatedAt = now;
  p.syncedAt = std::nullopt;
  // A revived row starts over as a fresh one would.
  p.deletedAt = std::nullopt;
  p.isCompleted = false;
  p.completedAt = std::nullopt;
  p.completedPomodoros = qint64(0);
  task_sql::upsert(c, p);
  const auto created = task_sql::getById(c, id);
  if (!created) return {};
  QList<Task> written{*created};
  written += copySubtasks(c, done, *created, templateId, *next, now);
  return written;
}

QList<Task> copySubtasks(SQLite::Database& c, const Task& source, const Task& target, const QString& templateId,
                         const QDateTime& instanceDate, const QDateTime& now) {
  // Subtasks a user added to an occurrence have no date of their own: their deadlines are measured
  // from the occurrence they belonged to.
  const std::optional<QDateTime> sourceDate = source.repeatInstanceDate;
  struct Pair {
    Task from;
    Task into;
  };
  QList<Pair> level{{source, target}};
  QSet<QString> visited{source.id};  // a damaged parent chain must not loop forever
  QList<Task> written;

  while (!level.isEmpty()) {
    QList<TaskPatch> rows;
    QList<Task> originals;
    QList<QString> copyIds;
    for (const auto& [from, into] : level) {
      const QList<Task> children = task_sql::getChildren(c, from.id);
      if (children.isEmpty()) continue;
      qint64 nextPinned = endOfGroup(c, into.id, true);
      qint64 nextUnpinned = endOfGroup(c, into.id, false);
      for (const auto& child : children) {
        if (visited.contains(child.id)) continue;
        visited.insert(child.id);
        Task reference = child;
        if (!reference.repeatInstanceDate) reference.repeatInstanceDate = sourceDate;
        const QDateTime deadline = repeat::nextDeadline(reference, instanceDate);
        TaskPatch r;
        const QString id = repeat::subtaskCopyId(into.id, child.id);
        r.id = id;
        r.title = child.title;
        r.notes = child.notes;
        r.estimatedPomodoros = child.estimatedPomodoros;
        r.isPinned = child.isPinned;
        r.deadlineIsDateOnly = child.deadlineIsDateOnly || !child.deadline;
        r.userId = child.userId;
        r.parentId = into.id;
        r.deadline = deadline;
        r.reminderAt = repeat::nextReminder(child, deadline);
        r.repeatType = QStringLiteral("none");
        r.repeatTemplateId = templateId;
        r.repeatInstanceDate = instanceDate;
        qint64& counter = child.isPinned ? nextPinned : nextUnpinned;
        r.sortOrder = counter;
        counter += 1000;
        r.createdAt = now;
        r.updatedAt = now;
        r.syncedAt = std::nullopt;
        // A copy made before (under a revived occurrence) starts over as a fresh one would.
        r.deletedAt = std::nullopt;
        r.isCompleted = false;
        r.completedAt = std::nullopt;
        r.completedPomodoros = qint64(0);
        rows.append(r);
        originals.append(child);
        copyIds.append(id);
      }
    }
    if (rows.isEmpty()) break;
    task_sql::upsertMany(c, rows);
    QHash<QString, Task> byId;
    for (const auto& copy : task_sql::getByIds(c, copyIds)) byId.insert(copy.id, copy);
    QList<Pair> nextLevel;
    for (qsizetype k = 0; k < copyIds.size(); ++k) {
      const auto it = byId.constFind(copyIds[k]);
      if (it == byId.cend()) continue;
      written.append(*it);
      nextLevel.append({originals[k], *it});
    }
    level = nextLevel;
  }
  return written;
}

}  // namespace task_writes

QCoro::Task<Task> TaskRepository::createRepeating(QString title, std::optional<QString> tags, QDateTime deadline,
                                                  NewTaskOptions o, QDateTime now) {
  // The template and its first occurrence are one write: a template alone is a row no list shows
  // and no id reaches.
  const task_writes::NewRepeating spec{title, tags, deadline, o, currentUserId(), now};
  auto op = db_.transaction(sql::guarded([spec](SQLite::Database& c) { return task_writes::insertRepeating(c, spec); }),
                            tables::Tasks);
  const Task first = co_await op;
  syncReminder(first);
  co_return first;
}

namespace {

// The patch a series edit writes over every occurrence, and the calendar date it starts from.
// Occurrences are compared by calendar date: the one dated on the "from" day is edited too, also when
// "from" is a timed deadline later that day.
QDateTime prepareSeriesPatch(TaskPatch& patch, const std::optional<QDateTime>& from, const QDateTime& now) {
  // One value written over every occurrence must not move rows within or out of the series.
  patch.id = Field<QString>();
  patch.parentId = Field<QString>();
  patch.isTemplate = Field<bool>();
  patch.repeatTemplateId = Field<QString>();
  patch.repeatInstanceDate = Field<QDateTime>();
  patch.updatedAt = now;
  patch.syncedAt = std::nullopt;
  return encoding::dateToInstant(repeat::calendarDateOf(from.value_or(now)));
}

}  // namespace

namespace task_writes {

QList<Task> updateOccurrences(SQLite::Database& c, const QString& templateId, const TaskPatch& patch,
                              const QDateTime& fromDate) {
  QList<QString> changed;
  // Without a deadline of its own in the patch, each occurrence takes the template's time of day and
  // reminder lead on its own date.
  const auto tpl = patch.deadline.present() ? std::nullopt : task_sql::getById(c, templateId);
  const bool derive = tpl && !tpl->deletedAt;
  for (const auto& row : task_sql::getOpenOccurrencesFrom(c, templateId, fromDate)) {
    // An occurrence made one-off has left the series.
    if (!repeat::isRepeating(row.repeatType)) continue;
    TaskPatch p = patch;
    if (derive && row.repeatInstanceDate) {
      const Task shape = seriesShape(c, row, templateId);
      const QDateTime deadline = repeat::nextDeadline(shape, *row.repeatInstanceDate);
      p.deadline = deadline;
      p.deadlineIsDateOnly = shape.deadlineIsDateOnly || !shape.deadline;
      p.reminderAt = repeat::nextReminder(shape, deadline);
    }
    task_sql::partialUpdate(c, row.id, p);
    changed.append(row.id);
  }
  return task_sql::getByIds(c, changed);
}

}  // namespace task_writes

QCoro::Task<> TaskRepository::updateFutureInstances(QString templateId, TaskPatch patch,
                                                    std::optional<QDateTime> from) {
  const QDateTime now = db_.now();
  const QDateTime fromDate = prepareSeriesPatch(patch, from, now);
  // Every occurrence or none: a series half edited would show two versions of one rule.
  auto op = db_.transaction(sql::guarded([templateId, patch, fromDate](SQLite::Database& c) {
                              return task_writes::updateOccurrences(c, templateId, patch, fromDate);
                            }),
                            tables::Tasks);
  const QList<Task> rows = co_await op;
  for (const auto& row : rows) syncReminder(row);
  if (!rows.isEmpty()) emitWrites();
}

QCoro::Task<> TaskRepository::updateSeries(QString rowId, TaskPatch rowPatch, QString templateId, TaskPatch seriesPatch,
                                           std::optional<QDateTime> from) {
  const QDateTime now = db_.now();
  rowPatch.updatedAt = now;
  rowPatch.syncedAt = std::nullopt;
  if (rowPatch.tags.present() && rowPatch.tags.value() && rowPatch.tags.value()->isEmpty())
    rowPatch.tags = std::nullopt;
  const QDateTime fromDate = prepareSeriesPatch(seriesPatch, from, now);
  // The template and its occurrences together: a failure between them would leave the rule saying one
  // thing and its occurrences another.
  auto op =
      db_.transaction(sql::guarded([rowId, rowPatch, templateId, seriesPatch, fromDate, now](SQLite::Database& c) {
                        QList<Task> rows = task_writes::updateRow(c, rowId, rowPatch, now);
                        rows += task_writes::updateOccurrences(c, templateId, seriesPatch, fromDate);
                        return rows;
                      }),
                      tables::Tasks);
  const QList<Task> rows = co_await op;
  for (const auto& row : rows) syncReminder(row);
  emitWrites();
}

QCoro::Task<> TaskRepository::deleteRepeatSeries(QString templateId) {
  const qint64 now = encoding::toSeconds(db_.now());
  auto op = db_.transaction(sql::guarded([templateId, now](SQLite::Database& c) {
                              QList<QString> ids{templateId};
                              for (const auto& row : task_sql::getAllInstancesForTemplate(c, templateId))
                                ids.append(row.id);
                              QList<QString> ended;
                              for (const auto& id : ids) ended += task_writes::deleteWithChildren(c, id, now);
                              return ended;
                            }),
                            tables::Tasks);
  const QList<QString> ended = co_await op;
  for (const auto& id : ended) reminders_.cancelReminder(id);
  emitWrites();
}

}  // namespace qm
