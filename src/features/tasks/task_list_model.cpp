/*
 * Builds the task list's flat row list from a grouping and serves it to Qt views. setGroups,
 * setExpanded and setLaterOpen each store their state and then rebuild every row through
 * buildRows, and the rows go to the keyed base model to be diffed against the ones shown;
 * rowHeightsChanged follows when that diff returns true. Task rows point into groups_, so groups_
 * must stay the grouping the rows were built from. data, flags, accessibleText and siblingsOf read
 * rows_ and groups_, and the table given to setStrings decides most texts.
 */
#include "features/tasks/task_list_model.h"

#include "base/clock.h"
#include "data/repositories/tags.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

#include <algorithm>

namespace qm {
namespace {

// Fixed keys for the two header rows, so the diff matches a header with itself from one grouping
// to the next and updates its count in place instead of removing and inserting it.
const QString kNowHeaderKey = QStringLiteral(
    "\x1f"
    "now");
const QString kLaterHeaderKey = QStringLiteral(
    "\x1f"
    "later");

}  // namespace

// Header rows have no task, so they get one shared default-constructed Task instead of a null
// dereference.
const Task& TaskRow::task() const {
  static const Task kNone;
  return taskPtr ? *taskPtr : kNone;
}

// The pointer test comes first and skips the field-by-field Task compare when both rows point at
// the same object. Rows built from a new grouping point elsewhere, so they fall back to comparing
// the tasks' values, and an unchanged task does not produce a dataChanged.
bool TaskRow::operator==(const TaskRow& o) const {
  return kind == o.kind && key == o.key && count == o.count && open == o.open && overdue == o.overdue &&
         inLater == o.inLater && divider == o.divider && expanded == o.expanded && subDone == o.subDone &&
         subTotal == o.subTotal && position == o.position && (taskPtr == o.taskPtr || task() == o.task());
}

TaskListModel::TaskListModel(QObject* parent) : KeyedRowsModel(parent) {}

void TaskListModel::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  strings_ = std::move(strings);
  // Every row is marked changed because the display and accessible texts of all rows come from the
  // table.
  if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

void TaskListModel::setGroups(TaskGroups groups) {
  // The rows shown point into the current grouping: keep it alive until every row points into the new one.
  const TaskGroups previous = std::exchange(groups_, std::move(groups));
  // Unfolded entries that no longer have subtasks (or no longer exist) fold again.
  for (auto it = expanded_.begin(); it != expanded_.end();) {
    // value() gives an empty list for a parent that has no entry, so ids of tasks that are gone
    // are dropped here as well. `previous` is destroyed only when this function returns, which is
    // after applyRows has swapped in the new rows.
    if (groups_.subtasksByParent.value(*it).isEmpty())
      it = expanded_.erase(it);
    else
      ++it;
  }
  applyRows(buildRows());
}

void TaskListModel::setExpanded(const QString& taskId, bool expanded) {
  // Nothing to do when the set already says so; this avoids a rebuild and diff for repeated
  // requests.
  if (expanded == expanded_.contains(taskId)) return;
  if (expanded)
    expanded_.insert(taskId);
  else
    expanded_.remove(taskId);
  applyRows(buildRows());
}

void TaskListModel::setLaterOpen(bool open) {
  if (open == laterOpen_) return;
  laterOpen_ = open;
  applyRows(buildRows());
}

std::vector<TaskRow> TaskListModel::buildRows() const {
  std::vector<TaskRow> out;
  // Room for each top-level entry plus the two headers; unfolded subtasks can grow the vector past
  // this.
  out.reserve(size_t(groups_.now.size() + groups_.later.size() + 2));
  auto addEntries = [&](const TaskRefs& list, bool later) {
    for (int i = 0; i < list.size(); ++i) {
      const Task& t = list[i];
      TaskRow r;
      r.kind = TaskRowKind::Task;
      r.key = t.id;
      r.taskPtr = &t;
      r.inLater = later;
      r.overdue = !later && groups_.overdueIds.contains(t.id);
      // Only entries of the now group after its first one get the line; later entries never do.
      r.divider = !later && i > 0;
      r.position = i;
      const auto subs = groups_.subtasksByParent.constFind(t.id);
      if (subs != groups_.subtasksByParent.constEnd()) {
        r.subTotal = int(subs->size());
        r.subDone = int(std::count_if(subs->begin(), subs->end(), [](const Task& s) { return s.isCompleted; }));
        // expanded can only become true inside this branch, so the dereference of subs below only
        // happens when the parent was found.
        r.expanded = expanded_.contains(t.id);
      }
      out.push_back(std::move(r));
      if (out.back().expanded) {
        for (int j = 0; j < subs->size(); ++j) {
          TaskRow s;
          s.kind = TaskRowKind::Subtask;
          s.key = (*subs)[j].id;
          s.taskPtr = &(*subs)[j];
          s.inLater = later;
          s.position = j;
          out.push_back(std::move(s));
        }
      }
    }
  };
  // Example: now = [A with two subtasks, unfolded; B] and later = [C] while closed gives the rows
  // NowHeader, A, A's two subtasks, B, LaterHeader. An empty group gets no header at all.
  if (groups_.nowSize() > 0) {
    TaskRow h;
    h.kind = TaskRowKind::NowHeader;
    h.key = kNowHeaderKey;
    h.count = int(groups_.nowSize());
    out.push_back(std::move(h));
    addEntries(groups_.now, false);
  }
  if (groups_.laterSize() > 0) {
    TaskRow h;
    h.kind = TaskRowKind::LaterHeader;
    h.key = kLaterHeaderKey;
    h.count = int(groups_.laterSize());
    h.open = laterOpen_;
    out.push_back(std::move(h));
    if (laterOpen_) addEntries(groups_.later, true);
  }
  return out;
}

void TaskListModel::applyRows(std::vector<TaskRow> next) {
  // The new rows go to the base model, and the view is asked to lay out again only when the base
  // call returns true.
  if (KeyedRowsModel::applyRows(std::move(next))) Q_EMIT rowHeightsChanged();
}

QList<Task> TaskListModel::siblingsOf(int row) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  const TaskRow& r = rows_[size_t(row)];
  // A subtask's siblings are its parent's subtasks; a top-level task's are the group it sits in.
  // Headers, and subtasks without a parentId, get an empty list.
  if (r.kind == TaskRowKind::Subtask && r.task().parentId)
    return groups_.subtasksByParent.value(*r.task().parentId).toList();
  if (r.kind == TaskRowKind::Task) return (r.inLater ? groups_.later : groups_.now).toList();
  return {};
}

int TaskListModel::openSubtaskCount(const QString& taskId) const {
  const auto subs = groups_.subtasksByParent.value(taskId);
  // A task without subtasks gives an empty list and so a count of 0.
  return int(std::count_if(subs.begin(), subs.end(), [](const Task& s) { return !s.isCompleted; }));
}

QString TaskListModel::accessibleText(int row, const QDateTime& now) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  const TaskRow& r = rows_[size_t(row)];
  if (r.isHeader()) {
    return (r.kind == TaskRowKind::NowHeader ? QStringLiteral("当下") : QStringLiteral("未来")) + QStringLiteral(" (") +
           QString::number(r.count) + QLatin1Char(')');
  }
  QStringList parts;
  const QStringList tags = r.kind == TaskRowKind::Task ? decodeTags(r.task().tags) : QStringList{};
  QString title = r.task().title;
  // Walking the tags backwards while prepending keeps their order: tags [a, b] and title T give
  // "#a #b T". Subtask rows get no tags.
  for (auto it = tags.crbegin(); it != tags.crend(); ++it) title.prepend(QLatin1Char('#') + *it + QLatin1Char(' '));
  parts << title;
  // Without a table only the title with its tags is read out.
  if (!strings_) return title;
  const AppLocalizations& s = *strings_;
  if (r.task().isCompleted) parts << pick(s, "completed", "已完成");
  if (r.overdue) parts << s.overdueBadge();
  if (r.task().isPinned) parts << pick(s, "pinned", "已置顶");
  const TimeOfDayFormat clock = timeOfDayFormatFor(s.localeName());
  if (r.task().deadline) parts << pick(s, "deadline ", "截止 ") + deadlineText(r.task(), clock);
  if (const auto reminder = reminderText(r.task(), now, s, clock)) parts << pick(s, "reminder ", "提醒 ") + *reminder;
  if (const QString count = tomatoCountText(r.task()); !count.isEmpty()) parts << count + QStringLiteral(" 🍅");
  if (repeats(r.task())) parts << repeatLabel(r.task().repeatType);
  if (r.hasSubtasks()) {
    parts << subtaskProgressText(r.subDone, r.subTotal, s);
    parts << (r.expanded ? pick(s, "expanded", "已展开") : pick(s, "collapsed", "已收起"));
  }
  return parts.join(QStringLiteral(", "));
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const TaskRow& r = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (r.isHeader())
        return (r.kind == TaskRowKind::NowHeader ? QStringLiteral("当下") : QStringLiteral("未来")) +
               QStringLiteral(" (") + QString::number(r.count) + QLatin1Char(')');
      return r.task().title;
    case Qt::AccessibleTextRole:
      // A clock set by setClock wins; without one the system time is used.
      return accessibleText(index.row(), clock_ ? clock_->now() : QDateTime::currentDateTime());
    case KindRole:
      return int(r.kind);
    case TaskIdRole:
      // Headers give an empty id.
      return r.isTask() ? r.task().id : QString();
    default:
      return {};
  }
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return Qt::NoItemFlags;
  const TaskRow& r = rows_[size_t(index.row())];
  // Headers can be clicked but never become selected or current selection.
  if (r.isHeader()) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace qm
