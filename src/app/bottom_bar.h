#pragma once

#include "core/theme/painted_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>

namespace qm {

class ThemeController;

// How one bottom-bar item looks at a page position: its selection amount t = 1 − |position − index|
// clamped to [0, 1]; the label colour from `muted` (t = 0) to `primary` (t = 1); the highlight behind
// the icon in `primary` with alpha round(30 t); the icon's opacity 0.55 + 0.45 t.
struct BottomBarItemLook {
  double t = 0;
  QColor label;
  QColor highlight;
  double iconOpacity = 0.55;
};
BottomBarItemLook bottomBarItemLook(double position, int index, const QColor& muted, const QColor& primary);

// One tab of the bottom bar: a painted icon on a rounded highlight above its label. A button, so it
// takes keyboard focus, answers Space/Enter and is announced by screen readers.
class BottomBarItem final : public QAbstractButton {
  Q_OBJECT
 public:
  BottomBarItem(int index, PaintedIcon icon, ThemeController& theme, QWidget* parent = nullptr);

  int index() const { return index_; }
  // Where the item stands among the shown items; its look is measured from there.
  void setSlot(int slot);
  void setPagePosition(double position);
  const BottomBarItemLook& look() const { return look_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Checked follows the page position alone (for screen readers); a click does not toggle it.
  void nextCheckState() override {}

 private:
  void refreshLook();

  int index_;
  int slot_;
  PaintedIcon icon_;
  ThemeController& theme_;
  double position_ = 0;
  BottomBarItemLook look_;
  bool hovered_ = false;
  // The focus ring shows only when the focus came from the keyboard, as on the web's :focus-visible.
};

// The bar under the pages: one item per shown tab in equal widths (at most a comfortable width each,
// centred), a thin top border, items faded by the continuous position among the shown pages.
class BottomBar final : public QWidget {
  Q_OBJECT
 public:
  BottomBar(ThemeController& theme, QWidget* parent = nullptr);

  BottomBarItem* item(int index) const { return items_.value(index); }
  // Labels (and accessible names) in the current language, in tab order.
  void setLabels(const QStringList& labels, const QStringList& tooltips);
  // The tabs the bar offers, in order (all three by default); the others are hidden. Positions
  // given to setPagePosition then count the shown items only.
  void setShownItems(const QList<int>& indexes);

 public Q_SLOTS:
  void setPagePosition(double position);

 Q_SIGNALS:
  void tabRequested(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void centreItems();

  ThemeController& theme_;
  QList<BottomBarItem*> items_;
};

}  // namespace qm
