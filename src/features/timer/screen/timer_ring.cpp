#include "features/timer/screen/timer_ring.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qm {

TimerRing::TimerRing(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("timerRing"));
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize TimerRing::sizeHint() const {
  return {kDiameter + 2 * kGlowMargin, kDiameter + 2 * kGlowMargin};
}

void TimerRing::setValue(double value) {
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, 0.0, 1.0);
  // A change smaller than a tenth of a logical pixel along the arc is invisible.
  if (std::abs(value - value_) * M_PI * kDiameter < 0.1) return;
  value_ = value;
  requestRepaint();
}

void TimerRing::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  requestRepaint();
}

void TimerRing::requestRepaint() {
  ++repaintRequests_;
  update();
}

void TimerRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double inset = kGlowMargin + kStroke / 2.0;
  const QRectF ring(inset, inset, width() - 2 * inset, height() - 2 * inset);

  QColor track = color_;
  track.setAlphaF(0.14);
  p.setPen(QPen(track, kStroke, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring);

  if (value_ <= 0) return;
  // Qt angles are in sixteenths of a degree, counter-clockwise from three o'clock: start at twelve
  // o'clock and sweep clockwise.
  const int start = 90 * 16;
  const int span = -int(std::lround(value_ * 360.0 * 16));

  // The glow: wider, fainter strokes under the arc, kept outside the ring so the time over the middle
  // never overlaps it.
  p.save();
  QPainterPath outside;
  outside.addRect(rect());
  QPainterPath inner;
  inner.addEllipse(ring.adjusted(kStroke / 2.0, kStroke / 2.0, -kStroke / 2.0, -kStroke / 2.0));
  p.setClipPath(outside.subtracted(inner));
  for (int i = 6; i >= 1; --i) {
    QColor glow = color_;
    glow.setAlphaF(0.035 * (7 - i) / 6.0 + 0.01);
    p.setPen(QPen(glow, kStroke + i * 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, start, span);
  }
  p.restore();

  p.setPen(QPen(color_, kStroke, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, start, span);
}

}  // namespace qm
