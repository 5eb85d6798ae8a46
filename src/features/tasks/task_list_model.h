#pragma once

// The rows of the task list as one flat model: the "当下" header, its entries (each task followed by
// its subtasks while unfolded), the "未来" header and, while that group is open, its entries. Rows are
// keyed by task id (headers by fixed keys); every new grouping is applied as a diff (remove, move,
// insert, dataChanged), never as a reset, so the view keeps its scroll position, current row and
// hover across updates. The model also holds the view state that is keyed by task id: which entries
// are unfolded and whether the later group is open.

#include "features/tasks/keyed_rows_model.h"
#include "features/tasks/task_groups.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace qm {

class AppLocalizations;
class Clock;

enum class TaskRowKind { NowHeader, LaterHeader, Task, Subtask };

struct TaskRow {
  TaskRowKind kind = TaskRowKind::Task;
  QString key;
  // Task and subtask rows: the task inside the model's current grouping (rows are rebuilt with every
  // grouping, so the pointer never outlives it; copying 10,000 tasks per update would cost more).
  const qm::Task* taskPtr = nullptr;
  int count = 0;     // headers: the number of entries of the group
  bool open = true;  // later header: the group is open
  bool overdue = false;
  bool inLater = false;   // an entry of the later group: faded, never dragged
  bool divider = false;   // a thin line above: every entry of the now group but the first
  bool expanded = false;  // top-level rows with subtasks: the subtasks are shown
  int subDone = 0;
  int subTotal = 0;
  int position = 0;  // index within its sibling list (now list, later list, or the parent's subtasks)

  const qm::Task& task() const;
  bool isTask() const { return kind == TaskRowKind::Task || kind == TaskRowKind::Subtask; }
  bool isHeader() const { return !isTask(); }
  bool hasSubtasks() const { return subTotal > 0; }
  bool draggable() const { return kind == TaskRowKind::Subtask || (kind == TaskRowKind::Task && !inLater); }
  // The second line (deadline, reminder, subtask progress) is shown.
  bool twoLines() const { return isTask() && (task().deadline || task().reminderAt || hasSubtasks()); }
  // Compares the tasks themselves, not where they are stored.
  bool operator==(const TaskRow& o) const;
  // A changed task row may change height (its title or meta line may wrap differently); the delegate
  // measures only rows whose content changed, so relaying out is cheap.
  bool layoutDiffers(const TaskRow& o) const { return kind != o.kind || divider != o.divider || isTask(); }
};

class TaskListModel final : public KeyedRowsModel<TaskRow> {
  Q_OBJECT
 public:
  enum Role { KindRole = Qt::UserRole + 1, TaskIdRole };

  explicit TaskListModel(QObject* parent = nullptr);

  // The texts of accessible names and headers follow this table.
  void setStrings(std::shared_ptr<const AppLocalizations> strings);
  // Time of the accessible texts (reminders read "today" by it); null: the system clock.
  void setClock(const Clock* clock) { clock_ = clock; }

  // Applies a new grouping as a diff against the rows shown.
  void setGroups(TaskGroups groups);
  const TaskGroups& groups() const { return groups_; }

  bool isExpanded(const QString& taskId) const { return expanded_.contains(taskId); }
  void setExpanded(const QString& taskId, bool expanded);
  bool laterOpen() const { return laterOpen_; }
  void setLaterOpen(bool open);

  // The sibling list a task row belongs to (now list, later list or its parent's subtasks).
  QList<qm::Task> siblingsOf(int row) const;
  // The open subtasks of a task.
  int openSubtaskCount(const QString& taskId) const;

  // Accessible description of a row: title with tags, overdue, deadline, reminder, progress, state.
  QString accessibleText(int row, const QDateTime& now) const;

  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 Q_SIGNALS:
  // A row changed between one and two lines (or kinds): the view must lay the rows out again.
  void rowHeightsChanged();

 private:
  std::vector<TaskRow> buildRows() const;
  void applyRows(std::vector<TaskRow> next);

  TaskGroups groups_;
  QSet<QString> expanded_;
  bool laterOpen_ = true;
  std::shared_ptr<const AppLocalizations> strings_;
  const Clock* clock_ = nullptr;
};

}  // namespace qm
