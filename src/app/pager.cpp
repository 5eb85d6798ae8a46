/*
 * Lays out the pages by a position counted in page indexes and lets the mouse drive it.
 * scrolling() lists the pages that move (all but the pinned one), and toScroll and fromScroll map
 * a position to and from slots in that list; layoutPages, the drag code and setCurrent all work in
 * those slots. A property animation on "position" and the drag handler both move the view through
 * setPosition, which clamps the position, lays the pages out again and updates the current page.
 * An application-wide event filter sends mouse events over the scrolling pages to handleMouse.
 * There a press arms a swipe, a mostly horizontal move past the drag distance becomes a drag, and
 * the release animates to a page.
 */
#include "app/pager.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

// A flick faster than this (pages per second) goes to the neighbouring page even when released
// before half way.
constexpr double kFlickVelocity = 0.8;

// Wall-clock milliseconds; the drag code only uses differences between the press, the moves and
// the release.
qint64 nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

// The animation writes the "position" property, so each frame goes through setPosition. The
// divider stays hidden until a page is pinned.
Pager::Pager(QWidget* parent)
    : QWidget(parent), animation_(new QPropertyAnimation(this, "position", this)), divider_(new QFrame(this)) {
  setObjectName(QStringLiteral("pager"));
  divider_->setObjectName(QStringLiteral("paneDivider"));
  divider_->setProperty("divider", true);
  divider_->hide();
  animation_->setDuration(200);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  // Mouse events of the pages are seen before the pages get them (a swipe starts over any child).
  qApp->installEventFilter(this);
}

// The pager takes the page as a child. Its index is its place in pages_, and it is laid out at
// once for the current position.
void Pager::addPage(QWidget* page) {
  page->setParent(this);
  pages_.append(page);
  layoutPages();
}

// Null for an index out of range, and also for a page deleted since it was added, because pages_
// holds QPointers.
QWidget* Pager::page(int index) const {
  return index >= 0 && index < pages_.size() ? pages_[index].data() : nullptr;
}

void Pager::setPosition(double position) {
  const QList<int> order = scrolling();
  if (order.isEmpty()) return;
  // Clamped to the first and last scrolling pages: with three pages and page 2 pinned, 1.7 becomes
  // 1.
  position = std::clamp(position, double(order.front()), double(order.back()));
  // Adding 1 to both sides lets qFuzzyCompare work when a value is 0; an unchanged position emits
  // nothing.
  if (qFuzzyCompare(position + 1, position_ + 1)) return;
  position_ = position;
  layoutPages();
  // While animating, the current page is the target; otherwise the page the position rests nearest.
  if (!isAnimating()) setCurrent(order.value(int(std::lround(toScroll(position_))), order.front()));
  Q_EMIT positionChanged(position_);
}

// The current page is set before the animation starts, so currentIndexChanged fires for the target
// at once and setPosition leaves it alone during the frames.
void Pager::animateTo(int index) {
  // A pinned page is in view already.
  if (index < 0 || index >= count() || index == pinned_) return;
  animation_->stop();
  setCurrent(index);
  // Already resting there: nothing to animate.
  if (qFuzzyCompare(position_ + 1, double(index) + 1)) return;
  animation_->setStartValue(position_);
  animation_->setEndValue(double(index));
  animation_->start();
}

bool Pager::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

// lastScrollPage_ takes every index except the pinned one, even when current_ does not change;
// setPinned falls back to it.
void Pager::setCurrent(int index) {
  if (index != pinned_) lastScrollPage_ = index;
  if (index == current_) return;
  current_ = index;
  Q_EMIT currentIndexChanged(index);
}

void Pager::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPages();
}

QList<int> Pager::scrolling() const {
  QList<int> order;
  for (int i = 0; i < pages_.size(); ++i)
    if (i != pinned_) order.append(i);
  return order;
}

// Interpolates between the two neighbouring scrolling pages. With pages 0, 1 and 2 and page 1
// pinned, the order is [0, 2], so position 1 gives 0 + (1 − 0) / 2 = 0.5, half way between the two
// slots.
double Pager::toScroll(double position) const {
  const QList<int> order = scrolling();
  for (int k = 0; k + 1 < order.size(); ++k) {
    if (position <= order[k + 1]) return k + std::max(0.0, position - order[k]) / double(order[k + 1] - order[k]);
  }
  // Past the last scrolling page the result stays on its slot; an empty list gives 0.
  return std::max(0, int(order.size()) - 1);
}

// Undoes toScroll: slot k plus a fraction lands between order[k] and order[k + 1], so with order
// [0, 2], scroll 0.5 gives 1. The slot is clamped, so a scroll past either end stops at the first
// or the last page.
double Pager::fromScroll(double scroll) const {
  const QList<int> order = scrolling();
  // With fewer than two scrolling pages there is nothing to interpolate: the result is the only
  // page, or 0.
  if (order.size() < 2) return order.value(0, 0);
  const int k = std::clamp(int(std::floor(scroll)), 0, int(order.size()) - 2);
  const double frac = std::clamp(scroll - k, 0.0, 1.0);
  return order[k] + frac * double(order[k + 1] - order[k]);
}

double Pager::scrollPosition() const {
  return toScroll(position_);
}

// With a page pinned, the scrolling area ends one pixel left of the pane, where the divider
// stands, and leaves bottomInset_ free below.
QRect Pager::scrollRect() const {
  if (pinned_ < 0) return rect();
  return {0, 0, std::max(0, width() - paneWidth_ - 1), std::max(0, height() - bottomInset_)};
}

// Compared up to 1e-9, so a position off only by floating-point rounding still counts as settled.
bool Pager::isSettledOn(int index) const {
  return index == pinned_ || std::abs(position_ - index) <= 1e-9;
}

bool Pager::insidePinned(QWidget* w) const {
  QWidget* pinned = page(pinned_);
  return pinned && (w == pinned || pinned->isAncestorOf(w));
}

void Pager::unpin(bool restOnIt) {
  if (pinned_ < 0) return;
  const int was = pinned_;
  if (QWidget* p = page(was)) p->setAutoFillBackground(false);
  pinned_ = -1;
  paneWidth_ = bottomInset_ = 0;
  // With restOnIt, any drag is dropped and the position jumps to the formerly pinned page without
  // animating, so that page stays on screen.
  if (restOnIt) {
    armed_ = dragging_ = false;
    animation_->stop();
    position_ = was;
    setCurrent(was);
  }
  layoutPages();
  // Emitted even when position_ is unchanged, because the scroll position derived from it changes
  // with the set of scrolling pages.
  Q_EMIT positionChanged(position_);
}

// An index out of range unpins, and repeating the same pinning does nothing.
void Pager::setPinned(int index, int width, int bottomInset) {
  if (index < 0 || index >= count()) {
    unpin(false);
    return;
  }
  if (index == pinned_ && width == paneWidth_ && bottomInset == bottomInset_) return;
  // Only a page that stops being pinned loses its filled background; pinning the same page at a
  // new width keeps it.
  if (QWidget* was = page(pinned_); was && index != pinned_) was->setAutoFillBackground(false);
  const bool newlyPinned = index != pinned_;
  pinned_ = index;
  paneWidth_ = width;
  bottomInset_ = bottomInset;
  if (newlyPinned) {
    // A drag across the change would continue from a point in the old arrangement.
    armed_ = dragging_ = false;
    // While animating, the target is where the animation was heading, not the frame it stopped on.
    double target = isAnimating() ? animation_->endValue().toDouble() : position_;
    animation_->stop();
    // The pinned page is not a place to rest on any more; neither is a point between pages.
    if (target == pinned_ || target != std::floor(target)) target = lastScrollPage_ != pinned_ ? lastScrollPage_ : 0;
    // Example: with three pages, page 1 pinned, the view resting on 1 and lastScrollPage_ at 2,
    // the position becomes 2. The clamp keeps it within the pages.
    position_ = std::clamp(target, 0.0, double(std::max(0, count() - 1)));
    setCurrent(int(position_));
    // Pages scrolling past slide under it.
    page(pinned_)->setAutoFillBackground(true);
  }
  layoutPages();
  // Emitted also when only the width or the inset changed, so listeners see the new arrangement
  // even when position_ is the same.
  Q_EMIT positionChanged(position_);
}

void Pager::layoutPages() {
  const QRect area = scrollRect();
  const QList<int> order = scrolling();
  const double scroll = toScroll(position_);
  for (int k = 0; k < order.size(); ++k) {
    QWidget* p = pages_[order[k]];
    if (!p) continue;
    // Each scrolling page sits at its slot minus the scroll, in widths of the scroll area. At
    // scroll 0.5 on a 600-pixel area, slot 0 is at x = −300 and slot 1 at x = 300.
    const double offset = double(k) - scroll;
    // A page wholly outside the view is hidden: nothing paints it and Tab does not reach into it.
    const bool inView = std::abs(offset) < 1.0;
    p->setGeometry(area.x() + int(std::lround(offset * area.width())), area.y(), area.width(), area.height());
    // Visibility is set only when it changes. A page exactly one width away already counts as out
    // of view.
    if (p->isVisibleTo(this) != inView) p->setVisible(inView);
  }
  // The pinned page takes the full height at the right edge, over the bottom inset, and is raised
  // so scrolling pages slide under it; the divider is raised above both.
  if (QWidget* p = page(pinned_)) {
    p->setGeometry(width() - paneWidth_, 0, paneWidth_, height());
    if (!p->isVisibleTo(this)) p->setVisible(true);
    p->raise();
    divider_->setGeometry(width() - paneWidth_ - 1, 0, 1, height());
    divider_->show();
    divider_->raise();
  } else {
    divider_->hide();
  }
}

// Walks from the pressed widget up to the pager. Any text field, slider or spin box on the way, or
// any widget with the qmNoSwipe property set, keeps the press to itself.
bool Pager::pressStartsSwipe(QWidget* target) const {
  // Widgets whose own horizontal drags mean something keep them.
  for (QWidget* w = target; w && w != this; w = w->parentWidget()) {
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
        qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) || w->property("qmNoSwipe").toBool()) {
      return false;
    }
  }
  return true;
}

// The filter sees every object's events in the application. Only mouse presses, moves and releases
// on the pager or its descendants outside the pinned page reach handleMouse, whose result decides
// whether the event is consumed.
bool Pager::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      break;
    default:
      return false;
  }
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || (target != this && !isAncestorOf(target)) || insidePinned(target)) return false;
  return handleMouse(target, event);
}

bool Pager::handleMouse(QWidget* target, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  // The synthetic release sent below comes back through this filter and must reach the widget
  // untouched.
  if (cancelling_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // A swipe needs the left button, at least two scrolling pages and a scroll area with some
      // width. The press itself is never consumed, so the widget under it still gets it.
      if (me->button() != Qt::LeftButton || scrolling().size() < 2 || scrollRect().width() <= 0 ||
          !pressStartsSwipe(target))
        return false;
      armed_ = true;
      dragging_ = false;
      pressGlobal_ = lastGlobal_ = me->globalPosition();
      pressPosition_ = toScroll(position_);
      pressTime_ = lastTime_ = nowMs();
      velocity_ = 0;
      return false;
    case QEvent::MouseMove: {
      // Before a drag starts, the move must pass the system drag distance and be more horizontal
      // than vertical.
      if (!armed_ || !(me->buttons() & Qt::LeftButton)) return false;
      const QPointF delta = me->globalPosition() - pressGlobal_;
      if (!dragging_) {
        if (std::abs(delta.x()) < QApplication::startDragDistance() || std::abs(delta.x()) <= std::abs(delta.y())) {
          // A mostly vertical move belongs to the page (scrolling, reordering).
          if (std::abs(delta.y()) >= QApplication::startDragDistance()) armed_ = false;
          return false;
        }
        dragging_ = true;
        animation_->stop();
        // The widget under the press lets go without acting (a button is not clicked).
        if (target != this) {
          cancelling_ = true;
          // The release lands far outside the widget, so a button drops its pressed state without
          // a click.
          QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e4, -1e4), QPointF(-1e4, -1e4), Qt::LeftButton,
                             Qt::NoButton, me->modifiers());
          QApplication::sendEvent(target, &cancel);
          cancelling_ = false;
        }
      }
      const qint64 t = nowMs();
      const double dx = me->globalPosition().x() - lastGlobal_.x();
      const double w = std::max(1, scrollRect().width());
      // The velocity comes from the last move only, in scroll pages per second. For example, 60
      // pixels to the left in 20 ms over a 600-pixel area gives 0.1 page × 1000 / 20 = 5 pages per
      // second. Moves within the same millisecond keep the previous value.
      if (t > lastTime_) velocity_ = (-dx / w) * 1000.0 / double(t - lastTime_);
      lastGlobal_ = me->globalPosition();
      lastTime_ = t;
      // The position follows the pointer from where the press started. Dragging 300 pixels to the
      // left over 600 pixels from slot 0 gives slot 0.5, which is turned back into a page index.
      setPosition(fromScroll(pressPosition_ - delta.x() / w));
      // The moves of a drag are consumed, so the pages under the pointer do not see them.
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (me->button() != Qt::LeftButton || !armed_) return false;
      armed_ = false;
      // A press that never became a drag is a plain click, so its release passes on.
      if (!dragging_) return false;
      dragging_ = false;
      // A pause before letting go is no flick.
      if (nowMs() - lastTime_ > 120) velocity_ = 0;
      const QList<int> order = scrolling();
      const double scroll = toScroll(position_);
      // The target is the nearest slot unless a flick overrides it. Pressed on slot 0 and let go
      // at 0.3 with 1.2 pages per second towards later pages, the target becomes slot 1. A flick
      // moves only one slot from the press, and only in the direction already dragged.
      int targetSlot = int(std::lround(scroll));
      const int start = int(std::lround(pressPosition_));
      if (velocity_ > kFlickVelocity && scroll > start) targetSlot = start + 1;
      if (velocity_ < -kFlickVelocity && scroll < start) targetSlot = start - 1;
      // The slot is clamped to the scrolling pages and turned back into a page index, so the
      // pinned page is never a target.
      animateTo(order.value(std::clamp(targetSlot, 0, int(order.size()) - 1)));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qm
