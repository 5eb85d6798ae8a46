#pragma once

// PaintedListView: the mouse handling shared by the lists whose rows a delegate paints (the task list,
// the attribution sheet's list). Rows are known by key and the parts of a row by a small number (0 is
// "none"), both given by the subclass. It tracks which part of which row the mouse is over (repainting
// the rows it leaves and enters, and again after a scroll or a change of rows under a resting
// pointer), turns a press and a release on the same part of the same row into one click, ignores the
// second click of a double click (the first may have moved the rows), and shows each part's tooltip.

#include <QListView>

namespace qm {

class PaintedListView : public QListView {
  Q_OBJECT
 public:
  explicit PaintedListView(QWidget* parent = nullptr);

  QString hoveredKey() const { return hoveredKey_; }
  int hoveredElement() const { return hoveredElement_; }
  QString pressedKey() const { return pressedKey_; }
  int pressedElement() const { return pressedElement_; }

  // Repaints the row of `key` (nothing when it is not shown).
  void updateRowByKey(const QString& key);

 protected:
  // What the subclass knows of its rows.
  virtual QString keyOfRow(int row) const = 0;
  virtual int rowOfKey(const QString& key) const = 0;
  virtual int elementAt(const QModelIndex& index, const QPoint& pos) const = 0;
  virtual QRect elementArea(const QString& key, int element) const = 0;
  virtual QString toolTipFor(const QModelIndex& index, int element) const = 0;
  // A press and a release on the same part (not none) of the same row.
  virtual void onElementClicked(const QString& key, int element) = 0;
  // The hovered row or part changed (after the rows concerned were scheduled for repaint).
  virtual void hoverChanged(const QString& oldKey) { Q_UNUSED(oldKey); }
  // Whether hover follows the pointer now (not while something is dragged).
  virtual bool tracksHover() const { return true; }

  void setHovered(const QString& key, int element);
  void updateHover(const QPoint& pos);
  // Forgets the press (a drag took it over, or it was cancelled).
  void clearPress();
  // Follows the pointer again once the view has laid out rows that moved under it.
  void rehoverLater();

  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void setModel(QAbstractItemModel* model) override;

 private:
  QString hoveredKey_;
  int hoveredElement_ = 0;
  QString pressedKey_;
  int pressedElement_ = 0;
};

}  // namespace qm
