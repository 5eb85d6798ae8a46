/*
 * Turns mouse, leave, wheel and tooltip events over a delegate-painted list into hover state,
 * clicks and tooltips, asking the subclass for row keys and element numbers. Hover and press are
 * kept by key rather than by row, so a row keeps its state when the model moves it, and setHovered
 * and clearPress repaint only the rows whose state changed. A press records its key and element,
 * and the release compares itself with that record before reporting a click. Model signals that
 * shift rows, and scrolls, make the view recompute hover from the pointer's current position.
 */
#include "features/tasks/painted_list_view.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

#include <utility>

namespace qm {

// Tracking on the viewport delivers move events with no button held, which hover needs; per-pixel
// scrolling and non-uniform sizes suit rows of differing heights painted by a delegate.
PaintedListView::PaintedListView(QWidget* parent) : QListView(parent) {
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setUniformItemSizes(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
}

// Each signal that can shift rows under a resting pointer schedules a rehover; with no model there
// is nothing to connect.
void PaintedListView::setModel(QAbstractItemModel* m) {
  QListView::setModel(m);
  if (!m) return;
  connect(m, &QAbstractItemModel::rowsRemoved, this, &PaintedListView::rehoverLater);
  connect(m, &QAbstractItemModel::rowsInserted, this, &PaintedListView::rehoverLater);
  connect(m, &QAbstractItemModel::rowsMoved, this, &PaintedListView::rehoverLater);
  connect(m, &QAbstractItemModel::layoutChanged, this, &PaintedListView::rehoverLater);
}

void PaintedListView::rehoverLater() {
  // A zero timer runs after the current event, once the view has handled the model change, so
  // indexAt sees the new layout.
  QTimer::singleShot(0, this, [this] {
    if (tracksHover() && viewport()->underMouse()) updateHover(viewport()->mapFromGlobal(QCursor::pos()));
  });
}

void PaintedListView::updateRowByKey(const QString& key) {
  if (key.isEmpty() || !model()) return;
  const int r = rowOfKey(key);
  if (r >= 0) viewport()->update(visualRect(model()->index(r, 0)));
}

void PaintedListView::setHovered(const QString& key, int element) {
  // An unchanged hover returns early, so moves within one element cause no repaint and no
  // hoverChanged call.
  if (key == hoveredKey_ && element == hoveredElement_) return;
  const QString oldKey = hoveredKey_;
  hoveredKey_ = key;
  hoveredElement_ = element;
  // The old row is repainted only when the row changes; the new row always is, since its hovered
  // element may differ.
  if (key != oldKey) updateRowByKey(oldKey);
  updateRowByKey(key);
  hoverChanged(oldKey);
}

void PaintedListView::updateHover(const QPoint& pos) {
  if (!model()) return;
  const QModelIndex idx = indexAt(pos);
  if (!idx.isValid()) {
    setHovered({}, 0);
    return;
  }
  setHovered(keyOfRow(idx.row()), elementAt(idx, pos));
}

void PaintedListView::clearPress() {
  const QString key = std::exchange(pressedKey_, QString());
  pressedElement_ = 0;
  updateRowByKey(key);
}

void PaintedListView::mousePressEvent(QMouseEvent* e) {
  if (!model() || e->button() != Qt::LeftButton) {
    QListView::mousePressEvent(e);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = e->position().toPoint();
  updateHover(pos);
  // A press on empty space leaves no press recorded, so the release that follows cannot become a
  // click.
  pressedKey_.clear();
  pressedElement_ = 0;
  const QModelIndex idx = indexAt(pos);
  if (!idx.isValid()) return;
  pressedKey_ = keyOfRow(idx.row());
  pressedElement_ = elementAt(idx, pos);
  updateRowByKey(pressedKey_);
}

void PaintedListView::mouseMoveEvent(QMouseEvent* e) {
  updateHover(e->position().toPoint());
}

void PaintedListView::mouseReleaseEvent(QMouseEvent* e) {
  if (!model() || e->button() != Qt::LeftButton) {
    QListView::mouseReleaseEvent(e);
    return;
  }
  // Copies are taken before clearPress wipes them; e.g. a press on element 2 of row A and a
  // release on element 2 of row A is a click, while a release on element 3 or on row B is not.
  const QString pressedKey = pressedKey_;
  const int pressed = pressedElement_;
  clearPress();
  const QPoint pos = e->position().toPoint();
  const QModelIndex idx = indexAt(pos);
  if (!idx.isValid()) return;
  const QString key = keyOfRow(idx.row());
  const int released = elementAt(idx, pos);
  if (key != pressedKey || released != pressed || released == 0) return;
  onElementClicked(key, released);
}

void PaintedListView::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second click of a double click does nothing: after the first one the row under the pointer may
  // be another one. Never an edit trigger either.
  e->accept();
}

void PaintedListView::leaveEvent(QEvent* e) {
  if (tracksHover()) setHovered({}, 0);
  QListView::leaveEvent(e);
}

bool PaintedListView::viewportEvent(QEvent* e) {
  // The tooltip event is consumed either way; passing the element's area lets QToolTip hide the
  // tip once the pointer leaves that element.
  if (e->type() == QEvent::ToolTip && model()) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex idx = indexAt(help->pos());
    QString text;
    QRect area;
    if (idx.isValid()) {
      const int element = elementAt(idx, help->pos());
      text = toolTipFor(idx, element);
      area = elementArea(keyOfRow(idx.row()), element);
    }
    if (text.isEmpty()) {
      QToolTip::hideText();
      e->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport(), area);
    }
    return true;
  }
  if (e->type() == QEvent::Wheel || e->type() == QEvent::Scroll) {
    // The base class scrolls first, then hover is recomputed for the content now under the still
    // pointer.
    const bool handled = QListView::viewportEvent(e);
    if (tracksHover()) updateHover(viewport()->mapFromGlobal(QCursor::pos()));
    return handled;
  }
  return QListView::viewportEvent(e);
}

}  // namespace qm
