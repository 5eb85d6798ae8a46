#include "features/timer/screen/timer_ring.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm {
namespace {

constexpr int kGlowLayers = 6;
// The widest layer (the outermost glow) and the room its round end needs around the arc's end.
constexpr double kWidestPen = TimerRing::kStroke + 4.0 * kGlowLayers;
constexpr double kEndReach = kWidestPen / 2.0 + 2.0;
// A value change up to this many degrees repaints only the region around the moving end.
constexpr double kSmallStepDegrees = 20.0;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// Glow layer i (kGlowLayers, widest and faintest, down to 1): its pen width and colour.
double glowWidth(int i) {
  return TimerRing::kStroke + i * 4.0;
}
QColor glowColor(const QColor& c, int i) {
  return withAlpha(c, 0.035 * (kGlowLayers + 1 - i) / kGlowLayers + 0.01);
}

QImage blankImage(QSize logical, qreal ratio) {
  QImage image((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

TimerRing::TimerRing(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("timerRing"));
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize TimerRing::sizeHint() const {
  return {kDiameter + 2 * kGlowMargin, kDiameter + 2 * kGlowMargin};
}

QPointF TimerRing::pointAt(double value) const {
  const double inset = kGlowMargin + kStroke / 2.0;
  const double radius = (width() - 2 * inset) / 2.0;
  const double angle = value * 2 * M_PI;  // clockwise from twelve o'clock
  const QPointF centre = QRectF(rect()).center();
  return centre + QPointF(radius * std::sin(angle), -radius * std::cos(angle));
}

void TimerRing::setValue(double value) {
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, 0.0, 1.0);
  // A change smaller than a tenth of a logical pixel along the arc is invisible.
  if (std::abs(value - value_) * M_PI * kDiameter < 0.1) return;
  const double old = std::exchange(value_, value);
  // A running phase moves the end a fraction of a degree a second: only the region around it changes.
  const bool small = old > 0 && old < 1 && value > 0 && value < 1 && std::abs(value - old) * 360 < kSmallStepDegrees;
  if (!small) {
    requestRepaint(rect());
    return;
  }
  const QRectF ends = QRectF(pointAt(old), pointAt(value)).normalized();
  requestRepaint(ends.adjusted(-kEndReach, -kEndReach, kEndReach, kEndReach).toAlignedRect() & rect());
}

void TimerRing::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  requestRepaint(rect());
}

void TimerRing::requestRepaint(const QRect& region) {
  ++repaintRequests_;
  lastRepaintRect_ = region;
  update(region);
}

void TimerRing::ensureImages() {
  const qreal ratio = devicePixelRatioF();
  if (color_ == imagesColor_ && size() == imagesSize_ && ratio == imagesRatio_ && !track_.isNull()) return;
  imagesColor_ = color_;
  imagesSize_ = size();
  imagesRatio_ = ratio;
  renderStamps();

  const double inset = kGlowMargin + kStroke / 2.0;
  const QRectF ring(inset, inset, width() - 2 * inset, height() - 2 * inset);

  track_ = blankImage(size(), ratio);
  {
    QPainter p(&track_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(color_, 0.14), kStroke, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
  }

  // The whole ring, glow and arc, as a full turn shows it; frames show the part the value has swept.
  ring_ = blankImage(size(), ratio);
  QPainter p(&ring_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // The glow: wider, fainter strokes under the arc, kept outside the ring so the time over the middle
  // never overlaps it.
  QPainterPath outside;
  outside.addRect(rect());
  QPainterPath inner;
  inner.addEllipse(ring.adjusted(kStroke / 2.0, kStroke / 2.0, -kStroke / 2.0, -kStroke / 2.0));
  p.save();
  p.setClipPath(outside.subtracted(inner));
  for (int i = kGlowLayers; i >= 1; --i) {
    p.setPen(QPen(glowColor(color_, i), glowWidth(i), Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
  }
  p.restore();
  p.setPen(QPen(color_, kStroke, Qt::SolidLine, Qt::FlatCap));
  p.drawEllipse(ring);
}

namespace {
constexpr int kStampSide = int(kWidestPen + 0.999) + 4;
}  // namespace

void TimerRing::renderStamps() {
  // The round end of every layer is a disc of the layer's width around the end point; the discs are
  // the same whatever the angle, so one image per quarter-pixel offset serves every frame. All are
  // drawn here, with the other images: a frame of a running phase only copies pixels.
  for (int fy = 0; fy < 4; ++fy) {
    for (int fx = 0; fx < 4; ++fx) {
      QImage stamp = blankImage(QSize(kStampSide + 1, kStampSide + 1), imagesRatio_);
      QPainter p(&stamp);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      const QPointF centre(kStampSide / 2.0 + fx / 4.0, kStampSide / 2.0 + fy / 4.0);
      for (int i = kGlowLayers; i >= 1; --i) {
        p.setBrush(glowColor(color_, i));
        p.drawEllipse(centre, glowWidth(i) / 2.0, glowWidth(i) / 2.0);
      }
      p.setBrush(color_);
      p.drawEllipse(centre, kStroke / 2.0, kStroke / 2.0);
      p.end();
      stamps_[size_t(fy * 4 + fx)] = std::move(stamp);
    }
  }
}

const QImage& TimerRing::endStamp(QPointF at, QPoint* topLeft) const {
  const QPointF corner = at - QPointF(kStampSide / 2.0, kStampSide / 2.0);
  const QPoint whole(int(std::floor(corner.x())), int(std::floor(corner.y())));
  const int fx = std::min(3, int(std::lround((corner.x() - whole.x()) * 4)));
  const int fy = std::min(3, int(std::lround((corner.y() - whole.y()) * 4)));
  *topLeft = whole;
  return stamps_[size_t(fy * 4 + fx)];
}

void TimerRing::paintEvent(QPaintEvent*) {
  ensureImages();
  QPainter p(this);
  p.drawImage(QPointF(0, 0), track_);
  if (value_ <= 0) return;

  const QPointF centre = QRectF(rect()).center();
  const double far = width() + height();
  if (value_ < 1) {
    // Qt angles are counter-clockwise from three o'clock: start at twelve and sweep clockwise.
    QPainterPath wedge(centre);
    wedge.arcTo(QRectF(centre.x() - far, centre.y() - far, 2 * far, 2 * far), 90, -value_ * 360);
    wedge.closeSubpath();
    p.save();
    p.setClipPath(wedge, Qt::IntersectClip);
    p.drawImage(QPointF(0, 0), ring_);
    p.restore();
  } else {
    p.drawImage(QPointF(0, 0), ring_);
  }

  // The round ends, each only beyond its end of the swept part, the glow kept outside the ring.
  const double inset = kGlowMargin + kStroke;
  QPainterPath outsideInner;
  outsideInner.addRect(rect());
  QPainterPath inner;
  inner.addEllipse(QRectF(inset, inset, width() - 2 * inset, height() - 2 * inset));
  outsideInner = outsideInner.subtracted(inner);
  for (const bool start : {true, false}) {
    const double v = start ? 0.0 : value_;
    const QPointF at = pointAt(v);
    const double angle = v * 2 * M_PI;
    const QPointF radial(std::sin(angle), -std::cos(angle));
    // Beyond the end: along the clockwise tangent at the far end, against it at the start.
    const QPointF tangent = QPointF(std::cos(angle), std::sin(angle)) * (start ? -1.0 : 1.0);
    QPainterPath beyond;
    beyond.addPolygon(QPolygonF{at + radial * far, at + radial * far + tangent * far, at - radial * far + tangent * far,
                                at - radial * far});
    QPoint topLeft;
    const QImage& stamp = endStamp(at, &topLeft);
    p.save();
    p.setClipPath(beyond, Qt::IntersectClip);
    p.setClipPath(outsideInner, Qt::IntersectClip);
    p.drawImage(topLeft, stamp);
    p.restore();
  }
}

}  // namespace qm
