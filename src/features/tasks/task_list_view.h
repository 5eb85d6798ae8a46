#pragma once

// The scrolling list of the task list screen: a QListView over TaskListModel painted by
// TaskRowDelegate. It tracks which element of which row the mouse is over (for hover, pressed states,
// tooltips and the drag handle), reports clicks on elements, keys and drops as signals, and draws a
// row lifted while it is dragged. It never changes tasks itself.

#include "features/tasks/painted_list_view.h"
#include "features/tasks/task_row_delegate.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace qm {

class TaskListModel;

class TaskListView final : public PaintedListView {
  Q_OBJECT
 public:
  explicit TaskListView(QWidget* parent = nullptr);

  void setTaskModel(TaskListModel* model);
  TaskListModel* taskModel() const { return model_; }
  TaskRowDelegate* rowDelegate() const { return delegate_; }
  const TaskRowViewState& viewState() const { return state_; }

  // The key of the current row (empty when none).
  QString currentKey() const;
  void setCurrentKey(const QString& key);
  // The rectangle of an element of a row in viewport coordinates (empty when not shown).
  QRect elementRect(const QString& key, RowElement element) const;
  bool isDragging() const { return drag_.active; }
  // Measures the rows again (their texts changed without their content, e.g. the language).
  void relayoutRows() { scheduleDelayedItemsLayout(); }

 Q_SIGNALS:
  void elementClicked(const QString& key, qm::RowElement element);
  void editRequested(const QString& key);
  void toggleCompletionRequested(const QString& key);
  void deleteRequested(const QString& key);
  void expandRequested(const QString& key, bool expanded);
  void menuRequested(const QString& key, const QPoint& globalPos);
  // A row was dropped: its index in its sibling list and the drop position in that list before the
  // row was taken out.
  void dropRequested(const QString& key, int oldIndex, int dropIndex);

 protected:
  QString keyOfRow(int row) const override;
  int rowOfKey(const QString& key) const override;
  int elementAt(const QModelIndex& index, const QPoint& pos) const override;
  QRect elementArea(const QString& key, int element) const override;
  QString toolTipFor(const QModelIndex& index, int element) const override;
  void onElementClicked(const QString& key, int element) override;
  void hoverChanged(const QString& oldKey) override;
  bool tracksHover() const override { return !drag_.active; }
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void syncPress();
  void startDrag(const QString& key, const QPoint& pos);
  void updateDrag(const QPoint& pos);
  void finishDrag(bool drop);
  void autoScrollStep();
  int dropIndexAt(int y) const;

  TaskListModel* model_ = nullptr;
  TaskRowDelegate* delegate_ = nullptr;
  TaskRowViewState state_;
  QVariantAnimation handleFade_;
  QPoint pressPos_;
  struct Drag {
    bool armed = false;   // pressed on a handle, not moved far enough yet
    bool active = false;  // lifted
    QString key;
    QString parentKey;  // the parent of a dragged subtask
    int oldIndex = 0;
    int dropIndex = 0;
    int grabDy = 0;
    int pointerY = 0;
  } drag_;
  QTimer autoScroll_;
  int autoScrollDelta_ = 0;
};

}  // namespace qm
