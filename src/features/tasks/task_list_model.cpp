#include "features/tasks/task_list_model.h"

#include "base/clock.h"
#include "data/repositories/tags.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"

#include <algorithm>

namespace qm {
namespace {

const QString kNowHeaderKey = QStringLiteral("\x1f" "now");
const QString kLaterHeaderKey = QStringLiteral("\x1f" "later");

// Beyond this many moves one layout change is cheaper for the view than single moves.
constexpr int kMaxSingleMoves = 32;

// Indices (into `seq`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasing(const std::vector<int>& seq) {
  std::vector<int> tailIdx;  // index into seq of the smallest tail of each length
  std::vector<int> prev(seq.size(), -1);
  for (int i = 0; i < int(seq.size()); ++i) {
    auto it = std::lower_bound(tailIdx.begin(), tailIdx.end(), seq[size_t(i)],
                               [&](int idx, int value) { return seq[size_t(idx)] < value; });
    if (it != tailIdx.begin()) prev[size_t(i)] = *(it - 1);
    if (it == tailIdx.end())
      tailIdx.push_back(i);
    else
      *it = i;
  }
  std::vector<int> out(tailIdx.size());
  int k = tailIdx.empty() ? -1 : tailIdx.back();
  for (int pos = int(out.size()) - 1; pos >= 0; --pos) {
    out[size_t(pos)] = k;
    k = prev[size_t(k)];
  }
  return out;
}

}  // namespace

TaskListModel::TaskListModel(QObject* parent) : QAbstractListModel(parent) {}

void TaskListModel::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  strings_ = std::move(strings);
  if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

void TaskListModel::setGroups(TaskGroups groups) {
  groups_ = std::move(groups);
  // Unfolded entries that no longer have subtasks (or no longer exist) fold again.
  for (auto it = expanded_.begin(); it != expanded_.end();) {
    if (groups_.subtasksByParent.value(*it).isEmpty())
      it = expanded_.erase(it);
    else
      ++it;
  }
  applyRows(buildRows());
}

void TaskListModel::setExpanded(const QString& taskId, bool expanded) {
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
  out.reserve(size_t(groups_.now.size() + groups_.later.size() + 2));
  auto addEntries = [&](const QList<Task>& list, bool later) {
    for (int i = 0; i < list.size(); ++i) {
      const Task& t = list[i];
      TaskRow r;
      r.kind = TaskRowKind::Task;
      r.key = t.id;
      r.task = t;
      r.inLater = later;
      r.overdue = !later && groups_.overdueIds.contains(t.id);
      r.divider = !later && i > 0;
      r.position = i;
      const auto subs = groups_.subtasksByParent.constFind(t.id);
      if (subs != groups_.subtasksByParent.constEnd()) {
        r.subTotal = int(subs->size());
        r.subDone = int(std::count_if(subs->begin(), subs->end(), [](const Task& s) { return s.isCompleted; }));
        r.expanded = expanded_.contains(t.id);
      }
      out.push_back(std::move(r));
      if (out.back().expanded) {
        for (int j = 0; j < subs->size(); ++j) {
          TaskRow s;
          s.kind = TaskRowKind::Subtask;
          s.key = (*subs)[j].id;
          s.task = (*subs)[j];
          s.inLater = later;
          s.position = j;
          out.push_back(std::move(s));
        }
      }
    }
  };
  if (!groups_.now.isEmpty()) {
    TaskRow h;
    h.kind = TaskRowKind::NowHeader;
    h.key = kNowHeaderKey;
    h.count = int(groups_.now.size());
    out.push_back(std::move(h));
    addEntries(groups_.now, false);
  }
  if (!groups_.later.isEmpty()) {
    TaskRow h;
    h.kind = TaskRowKind::LaterHeader;
    h.key = kLaterHeaderKey;
    h.count = int(groups_.later.size());
    h.open = laterOpen_;
    out.push_back(std::move(h));
    if (laterOpen_) addEntries(groups_.later, true);
  }
  return out;
}

void TaskListModel::applyRows(std::vector<TaskRow> next) {
  lastDiff_ = {};
  QHash<QString, int> nextPos;
  nextPos.reserve(qsizetype(next.size()));
  for (int i = 0; i < int(next.size()); ++i) nextPos.insert(next[size_t(i)].key, i);

  // 1. Removals, from the end so earlier indices stay valid; contiguous runs at once.
  for (int i = int(rows_.size()) - 1; i >= 0;) {
    if (nextPos.contains(rows_[size_t(i)].key)) {
      --i;
      continue;
    }
    int first = i;
    while (first > 0 && !nextPos.contains(rows_[size_t(first - 1)].key)) --first;
    beginRemoveRows({}, first, i);
    rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
    endRemoveRows();
    lastDiff_.removed += i - first + 1;
    i = first - 1;
  }

  // 2. Moves: the rows on a longest run already in order stay; every other kept row moves right
  // after its predecessor in the new order.
  std::vector<int> target(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) target[i] = nextPos.value(rows_[i].key);
  const std::vector<int> keep = longestIncreasing(target);
  const int moves = int(rows_.size() - keep.size());
  if (moves > kMaxSingleMoves) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QList<QString> persistentKeys;
    persistentKeys.reserve(persistent.size());
    for (const auto& idx : persistent) persistentKeys << rows_[size_t(idx.row())].key;
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return target[a] < target[b]; });
    std::vector<TaskRow> sorted;
    sorted.reserve(rows_.size());
    QHash<QString, int> sortedPos;
    for (size_t i : order) {
      sortedPos.insert(rows_[i].key, int(sorted.size()));
      sorted.push_back(std::move(rows_[i]));
    }
    rows_ = std::move(sorted);
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const auto& key : persistentKeys) to << index(sortedPos.value(key));
    changePersistentIndexList(persistent, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    lastDiff_.moved = moves;
    lastDiff_.relaidOut = true;
  } else if (moves > 0) {
    QSet<QString> placed;
    for (int k : keep) placed.insert(rows_[size_t(k)].key);
    // Kept keys in their new order, to find each moving row's predecessor.
    std::vector<int> byTarget(rows_.size());
    for (size_t i = 0; i < byTarget.size(); ++i) byTarget[i] = int(i);
    std::sort(byTarget.begin(), byTarget.end(), [&](int a, int b) { return target[size_t(a)] < target[size_t(b)]; });
    std::vector<QString> keysInOrder;
    keysInOrder.reserve(byTarget.size());
    for (int i : byTarget) keysInOrder.push_back(rows_[size_t(i)].key);
    auto indexOfKey = [&](const QString& key) {
      for (int i = 0; i < int(rows_.size()); ++i)
        if (rows_[size_t(i)].key == key) return i;
      return -1;
    };
    for (size_t t = 0; t < keysInOrder.size(); ++t) {
      const QString& key = keysInOrder[t];
      if (placed.contains(key)) continue;
      const int from = indexOfKey(key);
      const int dest = t == 0 ? 0 : indexOfKey(keysInOrder[t - 1]) + 1;
      if (dest != from && dest != from + 1) {
        beginMoveRows({}, from, from, {}, dest);
        TaskRow moving = std::move(rows_[size_t(from)]);
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + (dest > from ? dest - 1 : dest), std::move(moving));
        endMoveRows();
        ++lastDiff_.moved;
      }
      placed.insert(key);
    }
  }

  // 3. Insertions: the kept rows are now a subsequence of `next` in the same order.
  QSet<QString> kept;
  kept.reserve(qsizetype(rows_.size()));
  for (const auto& r : rows_) kept.insert(r.key);
  for (int i = 0; i < int(next.size());) {
    if (kept.contains(next[size_t(i)].key)) {
      ++i;
      continue;
    }
    int last = i;
    while (last + 1 < int(next.size()) && !kept.contains(next[size_t(last + 1)].key)) ++last;
    beginInsertRows({}, i, last);
    rows_.insert(rows_.begin() + i, next.begin() + i, next.begin() + last + 1);
    endInsertRows();
    lastDiff_.inserted += last - i + 1;
    i = last + 1;
  }

  // 4. Changed rows, as contiguous runs.
  bool heightsChanged = false;
  for (int i = 0; i < int(next.size());) {
    if (rows_[size_t(i)] == next[size_t(i)]) {
      ++i;
      continue;
    }
    int last = i;
    while (last + 1 < int(next.size()) && !(rows_[size_t(last + 1)] == next[size_t(last + 1)])) ++last;
    for (int k = i; k <= last; ++k) {
      const TaskRow& a = rows_[size_t(k)];
      const TaskRow& b = next[size_t(k)];
      if (a.kind != b.kind || a.twoLines() != b.twoLines() || a.divider != b.divider) heightsChanged = true;
      rows_[size_t(k)] = std::move(next[size_t(k)]);
    }
    Q_EMIT dataChanged(index(i), index(last));
    lastDiff_.changed += last - i + 1;
    i = last + 1;
  }

  rowIndex_.clear();
  rowIndex_.reserve(qsizetype(rows_.size()));
  for (int i = 0; i < int(rows_.size()); ++i) rowIndex_.insert(rows_[size_t(i)].key, i);
  if (heightsChanged) Q_EMIT rowHeightsChanged();
}

int TaskListModel::rowOf(const QString& key) const {
  return rowIndex_.value(key, -1);
}

QList<Task> TaskListModel::siblingsOf(int row) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  const TaskRow& r = rows_[size_t(row)];
  if (r.kind == TaskRowKind::Subtask && r.task.parentId) return groups_.subtasksByParent.value(*r.task.parentId);
  if (r.kind == TaskRowKind::Task) return r.inLater ? groups_.later : groups_.now;
  return {};
}

int TaskListModel::openSubtaskCount(const QString& taskId) const {
  const auto subs = groups_.subtasksByParent.value(taskId);
  return int(std::count_if(subs.begin(), subs.end(), [](const Task& s) { return !s.isCompleted; }));
}

QString TaskListModel::accessibleText(int row, const QDateTime& now) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  const TaskRow& r = rows_[size_t(row)];
  if (r.isHeader()) {
    return (r.kind == TaskRowKind::NowHeader ? QStringLiteral("当下") : QStringLiteral("未来")) +
           QStringLiteral(" (") + QString::number(r.count) + QLatin1Char(')');
  }
  QStringList parts;
  const QStringList tags = r.kind == TaskRowKind::Task ? decodeTags(r.task.tags) : QStringList{};
  QString title = r.task.title;
  for (auto it = tags.crbegin(); it != tags.crend(); ++it) title.prepend(QLatin1Char('#') + *it + QLatin1Char(' '));
  parts << title;
  if (!strings_) return title;
  const AppLocalizations& s = *strings_;
  if (r.task.isCompleted) parts << pick(s, "completed", "已完成");
  if (r.overdue) parts << s.overdueBadge();
  if (r.task.isPinned) parts << pick(s, "pinned", "已置顶");
  if (r.task.deadline) parts << pick(s, "deadline ", "截止 ") + deadlineText(r.task);
  if (const auto reminder = reminderText(r.task, now, s)) parts << pick(s, "reminder ", "提醒 ") + *reminder;
  if (const QString count = tomatoCountText(r.task); !count.isEmpty()) parts << count + QStringLiteral(" 🍅");
  if (repeats(r.task)) parts << repeatLabel(r.task.repeatType);
  if (r.hasSubtasks()) {
    parts << subtaskProgressText(r.subDone, r.subTotal, s);
    parts << (r.expanded ? pick(s, "expanded", "已展开") : pick(s, "collapsed", "已收起"));
  }
  return parts.join(QStringLiteral(", "));
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const TaskRow& r = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (r.isHeader())
        return (r.kind == TaskRowKind::NowHeader ? QStringLiteral("当下") : QStringLiteral("未来")) +
               QStringLiteral(" (") + QString::number(r.count) + QLatin1Char(')');
      return r.task.title;
    case Qt::AccessibleTextRole:
      return accessibleText(index.row(), clock_ ? clock_->now() : QDateTime::currentDateTime());
    case KindRole:
      return int(r.kind);
    case TaskIdRole:
      return r.isTask() ? r.task.id : QString();
    default:
      return {};
  }
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return Qt::NoItemFlags;
  const TaskRow& r = rows_[size_t(index.row())];
  if (r.isHeader()) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace qm
