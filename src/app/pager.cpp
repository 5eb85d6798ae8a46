#include "app/pager.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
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

qint64 nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

Pager::Pager(QWidget* parent) : QWidget(parent), animation_(new QPropertyAnimation(this, "position", this)) {
  setObjectName(QStringLiteral("pager"));
  animation_->setDuration(200);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  // Mouse events of the pages are seen before the pages get them (a swipe starts over any child).
  qApp->installEventFilter(this);
}

void Pager::addPage(QWidget* page) {
  page->setParent(this);
  pages_.append(page);
  layoutPages();
}

QWidget* Pager::page(int index) const {
  return index >= 0 && index < pages_.size() ? pages_[index].data() : nullptr;
}

void Pager::setPosition(double position) {
  const double max = std::max(0, count() - 1);
  position = std::clamp(position, 0.0, max);
  if (qFuzzyCompare(position + 1, position_ + 1)) return;
  position_ = position;
  layoutPages();
  // While animating, the current page is the target; otherwise the page the position rests nearest.
  if (!isAnimating()) setCurrent(int(std::lround(position_)));
  Q_EMIT positionChanged(position_);
}

void Pager::animateTo(int index) {
  if (index < 0 || index >= count()) return;
  animation_->stop();
  setCurrent(index);
  if (qFuzzyCompare(position_ + 1, double(index) + 1)) return;
  animation_->setStartValue(position_);
  animation_->setEndValue(double(index));
  animation_->start();
}

bool Pager::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

void Pager::setCurrent(int index) {
  if (index == current_) return;
  current_ = index;
  Q_EMIT currentIndexChanged(index);
}

void Pager::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPages();
}

void Pager::layoutPages() {
  const int w = width();
  for (int i = 0; i < pages_.size(); ++i) {
    QWidget* p = pages_[i];
    if (!p) continue;
    const double offset = double(i) - position_;
    // A page wholly outside the view is hidden: nothing paints it and Tab does not reach into it.
    const bool inView = std::abs(offset) < 1.0;
    p->setGeometry(int(std::lround(offset * w)), 0, w, height());
    if (p->isVisibleTo(this) != inView) p->setVisible(inView);
  }
}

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
  if (!target || (target != this && !isAncestorOf(target))) return false;
  return handleMouse(target, event);
}

bool Pager::handleMouse(QWidget* target, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  if (cancelling_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (me->button() != Qt::LeftButton || count() < 2 || width() <= 0 || !pressStartsSwipe(target)) return false;
      armed_ = true;
      dragging_ = false;
      pressGlobal_ = lastGlobal_ = me->globalPosition();
      pressPosition_ = position_;
      pressTime_ = lastTime_ = nowMs();
      velocity_ = 0;
      return false;
    case QEvent::MouseMove: {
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
          QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e4, -1e4), QPointF(-1e4, -1e4), Qt::LeftButton,
                             Qt::NoButton, me->modifiers());
          QApplication::sendEvent(target, &cancel);
          cancelling_ = false;
        }
      }
      const qint64 t = nowMs();
      const double dx = me->globalPosition().x() - lastGlobal_.x();
      if (t > lastTime_) velocity_ = (-dx / width()) * 1000.0 / double(t - lastTime_);
      lastGlobal_ = me->globalPosition();
      lastTime_ = t;
      setPosition(pressPosition_ - delta.x() / width());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (me->button() != Qt::LeftButton || !armed_) return false;
      armed_ = false;
      if (!dragging_) return false;
      dragging_ = false;
      // A pause before letting go is no flick.
      if (nowMs() - lastTime_ > 120) velocity_ = 0;
      int targetIndex = int(std::lround(position_));
      const int start = int(std::lround(pressPosition_));
      if (velocity_ > kFlickVelocity && position_ > start) targetIndex = start + 1;
      if (velocity_ < -kFlickVelocity && position_ < start) targetIndex = start - 1;
      animateTo(std::clamp(targetIndex, 0, count() - 1));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qm
