/*
 * Implements the task list's scrolling view on top of PaintedListView. It maps the base class's
 * row and element hooks onto TaskListModel rows and TaskRowDelegate geometry, and copies hover,
 * press, focus and drag state into the TaskRowViewState that the delegate paints from. Clicks on
 * row elements and keys become signals. A press on a handle arms a drag, and moving far enough
 * lifts the row. Each move then recomputes the drop index among the row's siblings and may
 * auto-scroll near the edges. Release emits dropRequested, while Escape, focus loss or the row's
 * removal cancel the drag. paintEvent draws the drop line and the lifted row over the normal
 * paint.
 */
#include "features/tasks/task_list_view.h"

#include "features/tasks/task_list_model.h"
#include "features/tasks/task_reorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace qm {
namespace {
// Distance in pixels from the viewport's top or bottom edge within which a drag scrolls the list;
// the deeper the pointer is in the zone, the faster it scrolls (see updateDrag).
constexpr int kAutoScrollZone = 32;
}

TaskListView::TaskListView(QWidget* parent) : PaintedListView(parent) {
  setObjectName(QStringLiteral("taskList"));
  setDragDropMode(QAbstractItemView::NoDragDrop);
  verticalScrollBar()->setSingleStep(24);
  // The delegate keeps a reference to state_, so the hover, press, focus and drag fields written
  // in this class reach painting without passing through the model.
  delegate_ = new TaskRowDelegate(state_, this);
  setItemDelegate(delegate_);

  handleFade_.setStartValue(0.0);
  handleFade_.setEndValue(1.0);
  handleFade_.setDuration(150);
  // One animation drives both fades: t rises from 0 to 1 over 150 ms, the entered row's handle
  // follows t and the left row's handle follows 1 − t, and only those two rows are repainted on
  // each step.
  connect(&handleFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const qreal t = v.toReal();
    state_.handleIn = t;
    state_.handleOut = 1.0 - t;
    updateRowByKey(state_.handleInKey);
    updateRowByKey(state_.handleOutKey);
  });

  // With 16 ms between steps, a drag held in an edge zone scrolls about sixty times a second.
  autoScroll_.setInterval(16);
  connect(&autoScroll_, &QTimer::timeout, this, &TaskListView::autoScrollStep);
}

void TaskListView::setTaskModel(TaskListModel* model) {
  model_ = model;
  setModel(model);
  // The delegate caches row heights, so a height change needs a new item layout and not just a
  // repaint.
  connect(model, &TaskListModel::rowHeightsChanged, this, [this] { scheduleDelayedItemsLayout(); });
  // A row that went away (completed, deleted) cannot stay lifted.
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
    // finishDrag(false) ends the drag without emitting a drop.
    if (drag_.active && model_->rowOf(drag_.key) < 0) finishDrag(false);
  });
}

QString TaskListView::keyOfRow(int row) const {
  return model_ ? model_->row(row).key : QString();
}

int TaskListView::rowOfKey(const QString& key) const {
  return model_ ? model_->rowOf(key) : -1;
}

// Element ids cross the PaintedListView interface as ints and are cast back to RowElement here and
// in the other overrides.
int TaskListView::elementAt(const QModelIndex& index, const QPoint& pos) const {
  return int(delegate_->hitTest(visualRect(index), model_->row(index.row()), pos));
}

QRect TaskListView::elementArea(const QString& key, int element) const {
  return elementRect(key, RowElement(element));
}

QString TaskListView::toolTipFor(const QModelIndex& index, int element) const {
  return delegate_->toolTip(model_->row(index.row()), RowElement(element));
}

void TaskListView::onElementClicked(const QString& key, int element) {
  if (RowElement(element) == RowElement::Menu) {
    // The menu opens at the bottom-left corner of the row's menu button, in global coordinates,
    // and not at the click point, so mouse and keyboard open it in the same place.
    Q_EMIT menuRequested(key, viewport()->mapToGlobal(elementRect(key, RowElement::Menu).bottomLeft()));
    return;
  }
  Q_EMIT elementClicked(key, RowElement(element));
}

QString TaskListView::currentKey() const {
  const QModelIndex idx = currentIndex();
  if (!idx.isValid() || !model_) return {};
  return model_->row(idx.row()).key;
}

void TaskListView::setCurrentKey(const QString& key) {
  if (!model_) return;
  const int r = model_->rowOf(key);
  if (r >= 0) setCurrentIndex(model_->index(r));
}

QRect TaskListView::elementRect(const QString& key, RowElement element) const {
  if (!model_) return {};
  const int r = model_->rowOf(key);
  if (r < 0) return {};
  const QRect rect = visualRect(model_->index(r));
  // An empty visual rect means the row has no place in the viewport, so no element rectangle is
  // given.
  if (rect.isEmpty()) return {};
  const TaskRow& row = model_->row(r);
  const RowGeometry g = delegate_->geometry(rect, row);
  switch (element) {
    case RowElement::Handle:
      return g.handle.toRect();
    case RowElement::Circle:
      return g.circle.toRect();
    case RowElement::Title:
      return g.firstLine.toRect();
    case RowElement::Progress:
      return g.progress.toRect();
    case RowElement::Repeat:
      return g.repeat.toRect();
    case RowElement::Expand:
      return g.expand.toRect();
    case RowElement::Pin:
      return g.pin.toRect();
    case RowElement::Menu:
      return g.menu.toRect();
    // A header has no element geometry (geometry() returns an empty RowGeometry for headers), so
    // the whole row counts as the header element.
    case RowElement::Header:
      return rect;
    case RowElement::None:
      return {};
  }
  return {};
}

void TaskListView::hoverChanged(const QString& oldKey) {
  const QString key = hoveredKey();
  state_.hoveredKey = key;
  state_.hoveredElement = RowElement(hoveredElement());
  // The fade restarts only when the pointer moves to another row, not when it moves between
  // elements of the same row.
  if (key != oldKey) {
    // The drag handle fades out on the row left and in on the row entered.
    state_.handleOutKey = state_.handleInKey;
    state_.handleInKey = key;
    state_.handleIn = 0;
    state_.handleOut = 1;
    handleFade_.stop();
    handleFade_.start();
  }
  // The cursor is left alone during a drag so the closed hand set by startDrag stays.
  if (!drag_.active)
    viewport()->setCursor(state_.hoveredElement == RowElement::Handle ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

// Copies the base class's pressed key and element into state_ so the delegate can draw the darker
// pressed highlight.
void TaskListView::syncPress() {
  state_.pressedKey = pressedKey();
  state_.pressedElement = RowElement(pressedElement());
}

void TaskListView::mousePressEvent(QMouseEvent* e) {
  // A mouse press hides the keyboard focus ring; keyPressEvent turns it on again.
  state_.focusVisible = false;
  PaintedListView::mousePressEvent(e);
  syncPress();
  if (!model_ || e->button() != Qt::LeftButton) return;
  pressPos_ = e->position().toPoint();
  const int r = rowOfKey(state_.pressedKey);
  if (r < 0) return;
  const TaskRow& row = model_->row(r);
  // Only task rows and the "未来" header become current on a click; the "当下" header is never
  // selected.
  if (row.isTask() || row.kind == TaskRowKind::LaterHeader)
    selectionModel()->setCurrentIndex(model_->index(r), QItemSelectionModel::ClearAndSelect);
  // A press on the handle only arms the drag; the row lifts in mouseMoveEvent once the pointer has
  // moved.
  if (state_.pressedElement == RowElement::Handle) {
    drag_ = {};
    drag_.armed = true;
    drag_.key = row.key;
  }
  updateRowByKey(row.key);
}

void TaskListView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  // The row lifts only after the pointer has moved at least QApplication::startDragDistance()
  // (Manhattan distance) from the press, so a plain click on the handle lifts nothing.
  if (drag_.armed && !drag_.active && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance())
    startDrag(drag_.key, pressPos_);
  // While a row is lifted, moves go only to updateDrag; base hover tracking is skipped, and
  // tracksHover() also returns false then.
  if (drag_.active) {
    updateDrag(pos);
    return;
  }
  PaintedListView::mouseMoveEvent(e);
}

void TaskListView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && drag_.active) {
    finishDrag(true);
    return;
  }
  // A release without an active drag disarms any armed drag, so a later move cannot lift the row.
  if (e->button() == Qt::LeftButton) drag_ = {};
  PaintedListView::mouseReleaseEvent(e);
  syncPress();
}

void TaskListView::focusOutEvent(QFocusEvent* e) {
  if (drag_.active) finishDrag(false);
  QListView::focusOutEvent(e);
}

void TaskListView::keyPressEvent(QKeyEvent* e) {
  // While dragging, every key is swallowed; only Escape acts, and it cancels without a drop.
  if (drag_.active) {
    if (e->key() == Qt::Key_Escape) finishDrag(false);
    e->accept();
    return;
  }
  state_.focusVisible = true;
  const QString key = currentKey();
  // r is negative when there is no model, no current row, or the current key is no longer in the
  // model; default navigation handles the key then.
  const int r = model_ && !key.isEmpty() ? model_->rowOf(key) : -1;
  if (r < 0) {
    QListView::keyPressEvent(e);
    viewport()->update();
    return;
  }
  const TaskRow& row = model_->row(r);
  // Shift does not count against "plain", so Shift+Enter, Shift+Space and Shift+Delete act like
  // the bare keys.
  const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With Ctrl, Alt or Meta held, break hands the key to QListView's default handling below.
      if (!plain) break;
      if (row.isTask())
        Q_EMIT editRequested(key);
      else if (row.kind == TaskRowKind::LaterHeader)
        Q_EMIT elementClicked(key, RowElement::Header);
      e->accept();
      return;
    case Qt::Key_Space:
      if (!plain) break;
      if (row.isTask())
        Q_EMIT toggleCompletionRequested(key);
      else if (row.kind == TaskRowKind::LaterHeader)
        Q_EMIT elementClicked(key, RowElement::Header);
      e->accept();
      return;
    case Qt::Key_Delete:
      if (!plain) break;
      if (row.isTask()) Q_EMIT deleteRequested(key);
      e->accept();
      return;
    case Qt::Key_Right:
      if (row.kind == TaskRowKind::Task && row.hasSubtasks() && !row.expanded) {
        Q_EMIT expandRequested(key, true);
        e->accept();
        return;
      }
      break;
    case Qt::Key_Left:
      if (row.kind == TaskRowKind::Task && row.expanded) {
        Q_EMIT expandRequested(key, false);
        e->accept();
        return;
      }
      // Left on a subtask row with a parent moves the current row to the parent instead of
      // folding.
      if (row.kind == TaskRowKind::Subtask && row.task().parentId) {
        setCurrentKey(*row.task().parentId);
        e->accept();
        return;
      }
      break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
      // Shift+F10 opens the menu like the menu key; F10 alone goes to the default handling.
      if (e->key() == Qt::Key_F10 && !(e->modifiers() & Qt::ShiftModifier)) break;
      if (row.isTask()) {
        const QRect menu = elementRect(key, RowElement::Menu);
        Q_EMIT menuRequested(key, viewport()->mapToGlobal(menu.bottomLeft()));
        e->accept();
        return;
      }
      break;
    default:
      break;
  }
  QListView::keyPressEvent(e);
  viewport()->update();
}

QModelIndex TaskListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex idx = QListView::moveCursor(action, modifiers);
  // Example: with rows [当下 header, task A, …], Up from A lands on row 0, the header; row 0 has
  // nothing above, and the current row (A) differs from it, so the cursor stays on A.
  if (!model_ || !idx.isValid() || model_->row(idx.row()).kind != TaskRowKind::NowHeader) return idx;
  // The "当下" header is not a stop: step over it, or stay when there is nothing beyond it.
  const bool up = action == MoveUp || action == MovePrevious || action == MovePageUp || action == MoveHome;
  if (up) {
    // The header is not the first row, so the cursor steps to the row just above it.
    if (idx.row() > 0) return model_->index(idx.row() - 1);
    const QModelIndex cur = currentIndex();
    return cur.isValid() && cur.row() != idx.row() ? cur : (model_->rowCount() > 1 ? model_->index(1) : QModelIndex());
  }
  // Moving down onto the header skips to the next row, or keeps the current row when the header is
  // last.
  return idx.row() + 1 < model_->rowCount() ? model_->index(idx.row() + 1) : currentIndex();
}

void TaskListView::startDrag(const QString& key, const QPoint& pos) {
  const int r = model_->rowOf(key);
  // Rows that are not draggable clear the drag state entirely instead of lifting.
  if (r < 0 || !model_->row(r).draggable()) {
    drag_ = {};
    return;
  }
  const TaskRow& row = model_->row(r);
  drag_.active = true;
  drag_.armed = false;
  drag_.key = key;
  drag_.parentKey = row.kind == TaskRowKind::Subtask && row.task().parentId ? *row.task().parentId : QString();
  // oldIndex and dropIndex are positions in the row's sibling list (row.position), not model rows.
  drag_.oldIndex = row.position;
  drag_.dropIndex = row.position;
  // grabDy keeps the lifted row at the same offset under the pointer; paintEvent draws it at
  // pointerY − grabDy.
  drag_.grabDy = pos.y() - visualRect(model_->index(r)).top();
  drag_.pointerY = pos.y();
  state_.draggedKey = key;
  viewport()->setCursor(Qt::ClosedHandCursor);
  viewport()->update();
}

// Counts the siblings whose row centre lies above y, including the dragged row's own slot, so the
// result is a position in the list before the row is taken out (0..size), as reorderTarget
// expects. Example: sibling centres at 20, 60 and 100 with y = 70 give 2. Siblings without a row
// in the model are skipped.
int TaskListView::dropIndexAt(int y) const {
  const int r = model_->rowOf(drag_.key);
  if (r < 0) return drag_.oldIndex;
  const QList<Task> siblings = model_->siblingsOf(r);
  int drop = 0;
  for (const Task& t : siblings) {
    const int sr = model_->rowOf(t.id);
    if (sr < 0) continue;
    const QRect rect = visualRect(model_->index(sr));
    if (rect.center().y() < y) ++drop;
  }
  return drop;
}

void TaskListView::updateDrag(const QPoint& pos) {
  drag_.pointerY = pos.y();
  drag_.dropIndex = dropIndexAt(pos.y());
  const int h = viewport()->height();
  // Example with the 32 px zone: y = 10 gives −22/2 − 1 = −12 px per step, and y = 0 gives −17.
  // With h = 400, y = 390 gives 22/2 + 1 = 12. Every step inside a zone moves at least 1 px.
  if (pos.y() < kAutoScrollZone)
    autoScrollDelta_ = -(kAutoScrollZone - pos.y()) / 2 - 1;
  else if (pos.y() > h - kAutoScrollZone)
    autoScrollDelta_ = (pos.y() - (h - kAutoScrollZone)) / 2 + 1;
  else
    autoScrollDelta_ = 0;
  if (autoScrollDelta_ != 0 && !autoScroll_.isActive()) autoScroll_.start();
  if (autoScrollDelta_ == 0) autoScroll_.stop();
  viewport()->update();
}

void TaskListView::autoScrollStep() {
  if (!drag_.active || autoScrollDelta_ == 0) {
    autoScroll_.stop();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + autoScrollDelta_);
  // Scrolling moves the rows under a pointer that has not moved, so the drop index is recomputed
  // from the stored pointerY.
  drag_.dropIndex = dropIndexAt(drag_.pointerY);
  viewport()->update();
}

void TaskListView::finishDrag(bool drop) {
  autoScroll_.stop();
  // The drag is copied and cleared before emitting, so the view is already back to normal when
  // slots react to dropRequested and change the model.
  const Drag d = drag_;
  drag_ = {};
  state_.draggedKey.clear();
  // The release that ends a drag never reaches the base class, so its press state is cleared here
  // and copied into state_, leaving no element drawn as pressed.
  clearPress();
  syncPress();
  viewport()->setCursor(Qt::ArrowCursor);
  viewport()->update();
  if (drop && d.active) Q_EMIT dropRequested(d.key, d.oldIndex, d.dropIndex);
}

void TaskListView::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  // Row heights follow the width: a narrower list wraps more titles.
  const int width = viewport()->width();
  // Relayout happens only when the width really changes, because every task row's cached height
  // depends on it.
  if (width != delegate_->rowWidth()) {
    delegate_->setRowWidth(width);
    scheduleDelayedItemsLayout();
  }
}

void TaskListView::paintEvent(QPaintEvent* e) {
  QListView::paintEvent(e);
  if (!drag_.active || !model_) return;
  const int r = model_->rowOf(drag_.key);
  if (r < 0) return;
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const TaskRow& row = model_->row(r);
  const QRect rowRect = visualRect(model_->index(r));
  const QList<Task> siblings = model_->siblingsOf(r);
  // Where the row would land, after the pinned/unpinned clamp.
  if (const auto target = reorderTarget(siblings, drag_.oldIndex, drag_.dropIndex)) {
    int lineY;
    // Moving up: the line marks the top of the target sibling's row.
    if (*target < drag_.oldIndex) {
      lineY = visualRect(model_->index(model_->rowOf(siblings[*target].id))).top();
    } else {
      // After the target sibling's whole entry (its unfolded subtasks included).
      int last = model_->rowOf(siblings[*target].id);
      // Only when a top-level task is dragged does the line skip the unfolded subtask rows that
      // follow the target.
      while (last + 1 < model_->rowCount() && model_->row(last + 1).kind == TaskRowKind::Subtask &&
             row.kind == TaskRowKind::Task)
        ++last;
      lineY = visualRect(model_->index(last)).bottom() + 1;
    }
    const QColor c = delegate_->colors().primary;
    p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
    // The line starts further in for subtasks (40 px against 12 px), matching their indentation.
    const int indent = row.kind == TaskRowKind::Subtask ? 40 : 12;
    p.drawLine(QPointF(rowRect.left() + indent, lineY), QPointF(rowRect.right() - 12, lineY));
    p.setBrush(c);
    p.drawEllipse(QPointF(rowRect.left() + indent, lineY), 3.5, 3.5);
  }
  const QRect lifted(rowRect.left(), drag_.pointerY - drag_.grabDy, rowRect.width(), rowRect.height());
  // lifted = true paints the shadow and surface. The row's original slot is painted by
  // QListView::paintEvent above as a dashed outline, because its key equals state_.draggedKey.
  delegate_->paintRow(&p, lifted, row, false, false, true);
}

}  // namespace qm
