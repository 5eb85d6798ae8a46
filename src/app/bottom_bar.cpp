/*
 * Draws the bar of three tabs under the pages and fades each tab by a continuous page position.
 * bottomBarItemLook turns a position and an item's slot into a selection amount and colours. Each
 * BottomBarItem keeps its last look and repaints only when that look changes. BottomBar passes
 * setPagePosition on to every item; setShownItems hides tabs and renumbers the slots of the rest,
 * and centreItems caps the row at kMaxItemWidth per shown item. Clicks report an item's fixed
 * index, never its slot.
 */
#include "app/bottom_bar.h"

#include "core/theme/app_theme.h"
#include "core/widgets/focus_rings.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

constexpr int kBarHeight = 64;
constexpr int kIconSize = 24;
// Items wider than this look lost on a wide bar; the row is centred instead.
constexpr int kMaxItemWidth = 168;
constexpr int kSideMargin = 8;
constexpr QSizeF kHighlight(56, 30);

// Rounds to the nearest integer; with t in [0, 1] the result lies between a and b, e.g. a = 100, b
// = 200, t = 0.7 gives 170.
int lerpChannel(int a, int b, double t) {
  return int(std::lround(a + (b - a) * t));
}

}  // namespace

BottomBarItemLook bottomBarItemLook(double position, int index, const QColor& muted, const QColor& primary) {
  BottomBarItemLook look;
  // Example: position 1.3 gives index 1 t = 0.7 (highlight alpha 21, icon opacity 0.865) and index
  // 2 t = 0.3; a position a whole step or more away gives 0.
  look.t = std::clamp(1.0 - std::abs(position - double(index)), 0.0, 1.0);
  const double t = look.t;
  look.label = QColor(lerpChannel(muted.red(), primary.red(), t), lerpChannel(muted.green(), primary.green(), t),
                      lerpChannel(muted.blue(), primary.blue(), t), lerpChannel(muted.alpha(), primary.alpha(), t));
  look.highlight = primary;
  look.highlight.setAlpha(int(std::lround(30.0 * t)));
  look.iconOpacity = 0.55 + 0.45 * t;
  return look;
}

BottomBarItem::BottomBarItem(int index, PaintedIcon icon, ThemeController& theme, QWidget* parent)
    : QAbstractButton(parent), index_(index), slot_(index), icon_(icon), theme_(theme) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Expanding width with stretch 1 in the bar's row gives every shown item an equal share.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, [this] { refreshLook(); });
  refreshLook();
}

QSize BottomBarItem::sizeHint() const {
  return {80, kBarHeight};
}

void BottomBarItem::setSlot(int slot) {
  slot_ = slot;
  refreshLook();
  // Checked means t ≥ 0.5, so at an exact half-way position such as 0.5 both neighbouring items
  // count as checked.
  setChecked(look_.t >= 0.5);
}

void BottomBarItem::setPagePosition(double position) {
  position_ = position;
  // Items far from the position keep t = 0 while the pages move: refreshLook repaints only on a change.
  refreshLook();
  setChecked(look_.t >= 0.5);
}

void BottomBarItem::refreshLook() {
  const BottomBarItemLook next = bottomBarItemLook(position_, slot_, theme_.palette().muted, theme_.theme().primary);
  // iconOpacity is left out of the comparison because it follows from t alone.
  const bool changed = next.t != look_.t || next.label != look_.label || next.highlight != look_.highlight;
  look_ = next;
  if (changed) update();
}

void BottomBarItem::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void BottomBarItem::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void BottomBarItem::focusInEvent(QFocusEvent* event) {
  update();
  QAbstractButton::focusInEvent(event);
}

void BottomBarItem::focusOutEvent(QFocusEvent* event) {
  update();
  QAbstractButton::focusOutEvent(event);
}

void BottomBarItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = theme_.theme();
  const QRectF r = rect();
  QRectF pill(QPointF(0, 0), kHighlight);
  // The pill's top sits 8 px below the item's top, so it spans y 8 to 38, and the icon is centred
  // in it.
  pill.moveCenter(QPointF(r.center().x(), 8 + kHighlight.height() / 2));

  // Hover and press darken the highlight a little; the selected amount stays visible under them.
  QColor highlight = look_.highlight;
  if (isDown()) {
    highlight.setAlpha(std::min(255, highlight.alpha() + 40));
  } else if (hovered_) {
    highlight.setAlpha(std::min(255, highlight.alpha() + 18));
  }
  // round(30 t) is 0 for t below 1/60, so an unselected item that is neither hovered nor pressed
  // draws no pill.
  if (highlight.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(highlight);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  }
  if (showsFocusRing(this)) {
    QPen ring(theme.primary, 2);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // Grown by 2 px on every side, with the radius grown by the same 2 px so the curves stay
    // parallel.
    p.drawRoundedRect(pill.adjusted(-2, -2, 2, 2), pill.height() / 2 + 2, pill.height() / 2 + 2);
  }

  QRectF iconBox(QPointF(0, 0), QSizeF(kIconSize, kIconSize));
  iconBox.moveCenter(pill.center());
  p.save();
  p.setOpacity(look_.iconOpacity);
  paintIcon(p, icon_, iconBox);
  p.restore();

  QFont font = appFont(TextStyle::LabelMedium);
  if (look_.t >= 0.5) font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(look_.label);
  const QRectF labelBox(r.left() + 2, pill.bottom() + 3, r.width() - 4, r.bottom() - pill.bottom() - 6);
  p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
}

BottomBar::BottomBar(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("bottomBar"));
  setFixedHeight(kBarHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  row->setSpacing(0);
  const PaintedIcon icons[] = {PaintedIcon::Potato, PaintedIcon::Tomato, PaintedIcon::Basket};
  const char* names[] = {"tabTasks", "tabTimer", "tabHistory"};
  for (int i = 0; i < 3; ++i) {
    auto* item = new BottomBarItem(i, icons[i], theme_, this);
    item->setObjectName(QString::fromLatin1(names[i]));
    item->setCheckable(true);
    item->setAutoExclusive(false);
    // i is the item's fixed index, not its slot, so hiding the middle tab does not change the
    // indexes reported.
    connect(item, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tabRequested(i); });
    row->addWidget(item, 1);
    items_.append(item);
  }
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
  setPagePosition(0);
}

void BottomBar::setLabels(const QStringList& labels, const QStringList& tooltips) {
  for (int i = 0; i < items_.size(); ++i) {
    items_[i]->setText(labels.value(i));
    items_[i]->setAccessibleName(labels.value(i));
    items_[i]->setToolTip(tooltips.value(i));
  }
}

void BottomBar::setShownItems(const QList<int>& indexes) {
  for (BottomBarItem* item : items_) {
    // The first place of the item's index in the list; unlisted items are hidden and keep their
    // old slot.
    const int slot = int(indexes.indexOf(item->index()));
    item->setVisible(slot >= 0);
    if (slot >= 0) item->setSlot(slot);
  }
  centreItems();
}

void BottomBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  centreItems();
}

void BottomBar::centreItems() {
  const auto shown = std::count_if(items_.begin(), items_.end(), [](BottomBarItem* i) { return !i->isHidden(); });
  // Example: width 800 with three shown items gives row = min(784, 504) = 504 and side margins of
  // 148; width 400 gives row 384 and margins of 8.
  const int row = std::min(width() - 2 * kSideMargin, int(shown) * kMaxItemWidth);
  const int side = std::max(kSideMargin, (width() - row) / 2);
  layout()->setContentsMargins(side, 0, side, 0);
}

void BottomBar::setPagePosition(double position) {
  for (auto* item : items_) item->setPagePosition(position);
}

void BottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppTheme& theme = theme_.theme();
  p.fillRect(rect(), theme.surface);
  p.fillRect(QRect(0, 0, width(), 1), theme_.palette().border);
}

}  // namespace qm
