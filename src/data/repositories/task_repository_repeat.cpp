// The repeat-series half of TaskRepository: a rule is one hidden template row plus one visible row
// per occurrence, and completing an occurrence inserts the next one with its subtasks.

#include "data/local/encoding.h"
#include "data/local/store_error.h"
#include "data/models/repeat_rules.h"
#include "data/repositories/reminders.h"
#include "data/repositories/task_repository.h"

#include <QUuid>

namespace qm {

QCoro::Task<Task> TaskRepository::createRepeating(QString title, std::optional<QString> tags, QDateTime deadline,
                                                  NewTaskOptions o, QDateTime now) {
  TaskPatch t;
  const QString templateId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  t.id = templateId;
  t.title = title;
  t.notes = o.notes;
  t.estimatedPomodoros = o.estimatedPomodoros;
  t.deadline = deadline;
  t.deadlineIsDateOnly = o.deadlineIsDateOnly;
  t.reminderAt = o.reminderAt;
  t.repeatType = o.repeatType;
  t.repeatConfig = o.repeatConfig ? std::optional<QString>(o.repeatConfig->toJsonString()) : std::nullopt;
  t.repeatEndDate = o.repeatEndDate;
  t.repeatCount = o.repeatCount;
  t.tags = tags;
  t.userId = currentUserId();
  t.parentId = std::nullopt;
  t.repeatTemplateId = std::nullopt;
  t.isTemplate = true;
  t.sortOrder = 0;
  t.createdAt = now;
  t.updatedAt = now;
  co_await dao_.upsert(t);
  const auto tpl = co_await dao_.getById(templateId);
  if (!tpl) throw StoreError(QStringLiteral("The new repeat template %1 could not be read back").arg(templateId));

  // The first occurrence falls on the deadline's calendar date: the stored date of a date-only
  // deadline, the local date of a timed one.
  const QDate day = tpl->deadlineIsDateOnly ? encoding::instantToDate(deadline) : deadline.toLocalTime().date();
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
  i.deadline = deadline;
  i.reminderAt = repeat::shiftedReminder(tpl->deadline, tpl->reminderAt, deadline);
  i.repeatTemplateId = templateId;
  i.repeatInstanceDate = instanceDate;
  i.parentId = std::nullopt;
  i.sortOrder = co_await endOfGroup(std::nullopt, false);
  i.createdAt = now;
  i.updatedAt = now;
  co_await dao_.upsert(i);
  const auto first = co_await dao_.getById(id);
  if (!first) throw StoreError(QStringLiteral("The first occurrence %1 could not be read back").arg(id));
  syncReminder(*first);
  co_return *first;
}

QCoro::Task<> TaskRepository::generateNextInstance(Task done, QDateTime now) {
  if (done.repeatEndDate && *done.repeatEndDate < now) co_return;
  const QString templateId = isSet(done.repeatTemplateId) ? *done.repeatTemplateId : done.id;
  if (done.repeatCount) {
    // Occurrences only: subtasks copied into them carry the series' id but are not occurrences.
    const qint64 count = co_await dao_.countTopLevelRepeatInstances(templateId);
    if (count >= *done.repeatCount) co_return;
  }
  const std::optional<QDateTime> base = done.repeatInstanceDate ? done.repeatInstanceDate : done.deadline;
  if (!base) co_return;
  const auto next = repeat::nextOccurrence(*done.repeatType, RepeatConfig::fromJsonString(done.repeatConfig), *base);
  if (!next) co_return;
  if (done.repeatEndDate && *next > *done.repeatEndDate) co_return;

  // The occurrence exists already when a live occurrence of that date does (its subtask copies share
  // the date, hence the top-level lookup), or when its derived id has a row at all: a deleted
  // occurrence stays deleted rather than coming back with fresh subtasks under it.
  const auto sameDate = co_await dao_.getTopLevelByRepeatTemplateAndDate(templateId, *next);
  if (sameDate) co_return;
  const QString id = repeat::instanceId(templateId, *next);
  const auto sameId = co_await dao_.getById(id);
  if (sameId) co_return;

  const QDateTime deadline = repeat::nextDeadline(done, *next);
  TaskPatch p;
  p.id = id;
  p.title = done.title;
  p.notes = done.notes;
  p.estimatedPomodoros = done.estimatedPomodoros;
  p.parentId = done.parentId;
  p.isPinned = done.isPinned;
  // A deadline that is the occurrence's date is a calendar date, whatever the flag said before.
  p.deadlineIsDateOnly = done.deadlineIsDateOnly || !done.deadline;
  p.repeatType = done.repeatType;
  p.repeatConfig = done.repeatConfig;
  p.repeatEndDate = done.repeatEndDate;
  p.repeatCount = done.repeatCount;
  p.userId = done.userId;
  p.deadline = deadline;
  // Same lead time before the new deadline as before the old one.
  p.reminderAt = repeat::shiftedReminder(done.deadline, done.reminderAt, deadline);
  p.repeatTemplateId = templateId;
  p.repeatInstanceDate = *next;
  // Each occurrence keeps the series' tags; without them it would drop out of every tag filter and
  // tag count after the first completion.
  p.tags = isSet(done.parentId) ? std::nullopt : done.tags;
  p.sortOrder = co_await endOfGroup(done.parentId, done.isPinned);
  p.createdAt = now;
  p.updatedAt = now;
  p.syncedAt = std::nullopt;
  co_await dao_.upsert(p);
  const auto created = co_await dao_.getById(id);
  if (!created) co_return;
  syncReminder(*created);
  co_await copySubtasks(done, *created, templateId, *next, now);
}

QCoro::Task<> TaskRepository::copySubtasks(Task source, Task target, QString templateId, QDateTime instanceDate,
                                           QDateTime now) {
  // Subtasks a user added to an occurrence have no date of their own: their deadlines are measured
  // from the occurrence they belonged to.
  const std::optional<QDateTime> sourceDate = source.repeatInstanceDate;
  struct Pair {
    Task from;
    Task into;
  };
  QList<Pair> level{{source, target}};
  QSet<QString> visited{source.id};  // a damaged parent chain must not loop forever

  while (!level.isEmpty()) {
    QList<TaskPatch> rows;
    QList<Task> originals;
    QList<QString> copyIds;
    for (const auto& [from, into] : level) {
      const QList<Task> children = co_await dao_.getChildren(from.id);
      if (children.isEmpty()) continue;
      qint64 nextPinned = co_await endOfGroup(into.id, true);
      qint64 nextUnpinned = co_await endOfGroup(into.id, false);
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
        r.reminderAt = repeat::shiftedReminder(child.deadline, child.reminderAt, deadline);
        r.repeatType = QStringLiteral("none");
        r.repeatTemplateId = templateId;
        r.repeatInstanceDate = instanceDate;
        qint64& counter = child.isPinned ? nextPinned : nextUnpinned;
        r.sortOrder = counter;
        counter += 1000;
        r.createdAt = now;
        r.updatedAt = now;
        rows.append(r);
        originals.append(child);
        copyIds.append(id);
      }
    }
    if (rows.isEmpty()) break;
    co_await dao_.upsertMany(rows);
    const QSet<QString> written(copyIds.cbegin(), copyIds.cend());
    const QList<Task> copies = co_await dao_.getByIds(written);
    QHash<QString, Task> byId;
    for (const auto& c : copies) byId.insert(c.id, c);
    QList<Pair> nextLevel;
    for (qsizetype k = 0; k < copyIds.size(); ++k) {
      const auto it = byId.constFind(copyIds[k]);
      if (it == byId.cend()) continue;
      syncReminder(*it);
      nextLevel.append({originals[k], *it});
    }
    level = nextLevel;
  }
}

QCoro::Task<> TaskRepository::updateFutureInstances(QString templateId, TaskPatch patch,
                                                    std::optional<QDateTime> from) {
  const QDateTime after = from.value_or(db_.now());
  // One value written over every occurrence must not move rows within or out of the series.
  patch.id = Field<QString>();
  patch.parentId = Field<QString>();
  patch.isTemplate = Field<bool>();
  patch.repeatTemplateId = Field<QString>();
  patch.repeatInstanceDate = Field<QDateTime>();
  bool any = false;
  const QList<Task> rows = co_await dao_.getFutureRepeatInstances(templateId, after);
  for (const auto& row : rows) {
    // Subtask copies share the series' id but have their own titles and notes.
    if (isSet(row.parentId)) continue;
    any = true;
    TaskPatch p = patch;
    p.updatedAt = db_.now();
    p.syncedAt = std::nullopt;
    co_await dao_.partialUpdate(row.id, p);
    if (const auto back = co_await dao_.getById(row.id)) syncReminder(*back);
  }
  if (any) emitWrites();
}

QCoro::Task<> TaskRepository::deleteRepeatSeries(QString templateId) {
  QList<QString> ids{templateId};
  const QList<Task> rows = co_await dao_.getAllInstancesForTemplate(templateId);
  for (const auto& row : rows) ids.append(row.id);
  for (const auto& id : ids) co_await deleteWithChildren(id);
  emitWrites();
}

}  // namespace qm
