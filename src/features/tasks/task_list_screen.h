#pragma once

// TaskListScreen: the page of the potato tab. At the top the add bar (a tag field that plants a task
// on Enter, a button for the detailed editor, a settings button); below it one scrolling list of the
// open tasks in two groups, "当下" (overdue, today, no deadline) and "未来" (from tomorrow on), each
// task with its subtasks unfoldable under it.
//
// The screen keeps no copy of the tasks: it groups the registry's task list whenever that changes
// (and at every local midnight, so overdue badges appear after a night in the tray), shows it through
// a diffed model, and sends every change to TaskRepository; the list redraws from the stream. Rows
// are painted (no widget per row), so the work per frame does not grow with the list.
//
// Keyboard: arrows move between rows, Enter opens the editor, Space toggles completion, Delete
// deletes (an undo notice restores the task), Right/Left unfold and fold, the menu key opens the row
// menu, Ctrl+N focuses the add bar.

#include "data/local/records.h"
#include "data/repositories/task_repository.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace qm {

class AppLocalizations;
class Registry;
class SnackBarHost;
class AddTaskField;
class TagAutocompleteField;
class TaskListModel;
class TaskListView;
class ThemeController;
enum class RowElement;

class TaskListScreen final : public QWidget {
  Q_OBJECT
 public:
  TaskListScreen(Registry& registry, ThemeController& theme, SnackBarHost& snacks, QWidget* parent = nullptr);
  ~TaskListScreen() override;

  TaskListModel* model() const { return model_; }
  TaskListView* view() const { return view_; }
  TagAutocompleteField* addField() const { return addField_; }

  // Groups the task list again when the local date changed since the last grouping (the midnight
  // timer calls it; tests may too).
  void checkDayChange();

 Q_SIGNALS:
  void settingsRequested();
  void editTaskRequested(const qm::Task& task);
  void addSubtaskRequested(const QString& parentId);
  // The detailed editor for a new task.
  void newTaskRequested();

 private:
  void refresh();
  void retranslate();
  void applyColors();
  void armDayTimer();
  std::optional<Task> taskOf(const QString& id) const;

  void onElementClicked(const QString& key, RowElement element);
  void onDrop(const QString& key, int oldIndex, int dropIndex);
  void showMenu(const QString& id, const QPoint& globalPos);
  void requestEdit(const QString& id);

  QCoro::Task<> addTask();
  QCoro::Task<> toggleCompletion(QString id);
  QCoro::Task<> deleteWithUndo(QString id);
  QCoro::Task<> restore(DeletedTasks deleted);

  Registry& registry_;
  ThemeController& theme_;
  QPointer<SnackBarHost> snacks_;
  std::shared_ptr<const AppLocalizations> strings_;

  AddTaskField* addBox_ = nullptr;
  TagAutocompleteField* addField_ = nullptr;
  QToolButton* detailedAdd_ = nullptr;
  QToolButton* settings_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  TaskListView* view_ = nullptr;
  TaskListModel* model_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* error_ = nullptr;
  QTimer dayTimer_;
};

}  // namespace qm
