/*
 * Draws four fixed icons with QPainter, every coordinate a fraction of the box's width and height,
 * so any size renders from the same code. paintIcon translates the painter to the box's corner and
 * dispatches to one drawing function per icon; those share the blob, pen and oval helpers.
 * PaintedIconEngine wraps paintIcon for QIcon, centring a square box in the requested rectangle,
 * while paintedPixmap and PaintedIconWidget call it directly. GlyphIconEngine does the same for a
 * caller-supplied drawing function that takes one colour, fading that colour when disabled.
 */
#include "core/theme/painted_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <numbers>
#include <vector>

namespace qm {
namespace {

constexpr double kPi = std::numbers::pi;

// One swelling of a blob's outline: amplitude is added to the radius factor at centreDeg (negative
// dents it), and widthDeg is the Gaussian spread in degrees.
struct Bump {
  double centreDeg;
  double amplitude;
  double widthDeg;
};

// A closed 72-segment outline whose radius swells (or dents) around each bump's angle.
QPainterPath bumpedBlob(double cx, double cy, double rx, double ry, const std::vector<Bump>& bumps) {
  QPainterPath path;
  // i runs to 72 inclusive, so 73 points are made and the last lands on the first (theta = 2π);
  // closeSubpath then adds no visible edge.
  for (int i = 0; i <= 72; ++i) {
    const double theta = i * 2.0 * kPi / 72.0;
    const double thetaDeg = theta * 180.0 / kPi;
    double f = 1.0;
    for (const Bump& b : bumps) {
      // Signed angular distance wrapped into [-180, 180). Example: thetaDeg 0, centre 300 gives
      // -120, fmod -120, +360 is 240, fmod 240, -180 is 60, so 0° counts as 60° past 300°. The
      // inner fmod can be negative, hence the +360 and second fmod.
      const double delta = std::fmod(std::fmod(thetaDeg - b.centreDeg + 180.0, 360.0) + 360.0, 360.0) - 180.0;
      // Gaussian falloff: full amplitude at delta 0, about 0.61 × amplitude at delta = widthDeg.
      // Bumps add, so overlapping ones stack.
      f += b.amplitude * std::exp(-(delta * delta) / (2.0 * b.widthDeg * b.widthDeg));
    }
    // Screen y grows downward, so increasing theta runs clockwise on screen and theta 90° is the
    // bottom of the blob.
    const QPointF pt(cx + rx * f * std::cos(theta), cy + ry * f * std::sin(theta));
    if (i == 0) {
      path.moveTo(pt);
    } else {
      path.lineTo(pt);
    }
  }
  path.closeSubpath();
  return path;
}

QColor rgba(QRgb rgb, int alpha) {
  QColor c(rgb);
  c.setAlpha(alpha);
  return c;
}

// Round joins keep the many short segments of the blob outlines from forming sharp corners where
// the stroke turns.
QPen strokePen(const QColor& colour, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
  QPen pen(colour, width);
  pen.setCapStyle(cap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// The rectangle of the given size centred on centre, for drawEllipse and arc calls that take a
// bounding box.
QRectF ovalAt(QPointF centre, double width, double height) {
  return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

// Order matters: fill, translucent spots, outline, then eyes. The outline is stroked after the
// spots so any spot reaching the edge is covered by the stroke.
void paintPotato(QPainter& p, double w, double h) {
  const double cx = 0.5 * w, cy = 0.56 * h, rx = 0.46 * w, ry = 0.32 * h;
  const QPainterPath outline =
      bumpedBlob(cx, cy, rx, ry, {{20, 0.22, 30}, {140, 0.16, 35}, {210, -0.12, 25}, {300, 0.10, 20}});
  p.fillPath(outline, QColor(0xD9A463));

  // Offsets are in units of the oval's full diameter. Example: dx 0.26 gives 0.5w + 0.26 × 0.92w ≈
  // 0.739w.
  const auto at = [&](double dx, double dy) { return QPointF(cx + dx * 2 * rx, cy + dy * 2 * ry); };
  p.setPen(Qt::NoPen);
  p.setBrush(rgba(0xC99A6B, 85));
  for (const auto& [dx, dy] : {std::pair{-0.12, -0.30}, {0.26, 0.05}, {-0.26, 0.20}}) {
    p.drawEllipse(ovalAt(at(dx, dy), 0.2 * w, 0.14 * h));
  }

  p.strokePath(outline, strokePen(QColor(0x6B4A2B), 0.055 * w));

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x5A3D24));
  const double eye = 0.05 * w;
  for (const auto& [dx, dy] : {std::pair{-0.16, -0.06}, {0.14, 0.14}, {0.02, -0.16}, {-0.20, 0.16}}) {
    p.drawEllipse(at(dx, dy), eye, eye);
  }
}

// Ten points alternating outer and inner radius, the first straight up, going clockwise on screen.
QPolygonF starPoints(QPointF centre, double outer, double inner) {
  QPolygonF points;
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? outer : inner;
    const double angle = i * kPi / 5.0;
    points << QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
  }
  return points;
}

// Five ribs 72° apart; 90° is the bottom in bumpedBlob's screen-clockwise angles, so one rib sits
// straight down.
void paintTomato(QPainter& p, double w, double h) {
  const double cx = 0.5 * w, cy = 0.58 * h, rx = 0.42 * w, ry = 0.38 * h;
  std::vector<Bump> bumps;
  for (double c : {90.0, 162.0, 234.0, 306.0, 18.0}) bumps.push_back({c, 0.05, 22});
  const QPainterPath body = bumpedBlob(cx, cy, rx, ry, bumps);
  p.fillPath(body, QColor(0xE5483B));
  p.strokePath(body, strokePen(QColor(0xA51916), 0.07 * w));

  p.setPen(Qt::NoPen);
  p.setBrush(rgba(0xFFFFFF, 70));
  // Translucent white highlight up and to the left: x = 0.5w − 0.4 × 0.42w = 0.332w, y = 0.58h −
  // 0.171h ≈ 0.409h.
  p.drawEllipse(ovalAt({0.5 * w - 0.4 * rx, cy - 0.45 * ry}, 0.22 * w, 0.16 * h));

  // The calyx centre is above the body's top edge (about 0.20h at 270°), so the star overlaps the
  // top of the tomato.
  const QPointF calyxCentre(0.5 * w, 0.26 * h);
  QPainterPath star;
  star.addPolygon(starPoints(calyxCentre, 0.2 * w, 0.09 * w));
  star.closeSubpath();
  p.fillPath(star, QColor(0x43A047));
  p.strokePath(star, strokePen(QColor(0x16501E), 0.012 * w));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x16501E));
  // A small dot at the calyx centre, drawn last so it sits over the star's stroke.
  p.drawEllipse(calyxCentre, 0.045 * w, 0.045 * w);
}

void paintBasket(QPainter& p, double w, double h) {
  const QColor gold(0xD6A24A), brown(0x7A5326);
  QPainterPath body;
  body.moveTo(0.16 * w, 0.5 * h);
  body.lineTo(0.84 * w, 0.5 * h);
  body.lineTo(0.76 * w, 0.86 * h);
  body.quadTo(0.5 * w, 0.9 * h, 0.24 * w, 0.86 * h);
  body.closeSubpath();
  p.fillPath(body, gold);

  // The weave lines are clipped to the body; restore drops the clip before the outline, which must
  // not be clipped.
  p.save();
  p.setClipPath(body, Qt::IntersectClip);
  p.setPen(strokePen(QColor(0xB9863A), 0.035 * h));
  // x runs from −0.1w to 0.94w. The lines start left of the body because each slants 0.1w to the
  // right over its length, and the body spans 0.16w to 0.84w.
  for (int i = -2; i <= 6; ++i) {
    const double x = 0.16 * w + 0.13 * w * i;
    p.drawLine(QPointF(x, 0.45 * h), QPointF(x + 0.1 * w, 0.91 * h));
  }
  p.restore();

  p.strokePath(body, strokePen(brown, 0.05 * h));

  // The rim is drawn after the body and overlaps its top edge (body top 0.5h, rim 0.43h to 0.55h),
  // hiding the join.
  QPainterPath rim;
  rim.addRoundedRect(QRectF(QPointF(0.12 * w, 0.43 * h), QPointF(0.88 * w, 0.55 * h)), 0.04 * h, 0.04 * h);
  p.fillPath(rim, gold);
  p.strokePath(rim, strokePen(brown, 0.045 * h));

  // The handle is the upper half of its oval. Qt measures arc angles counter-clockwise on screen, so the
  // upper half runs from 0° (right) through 90° (top) to 180° (left); starting at 180° would draw the
  // lower half, hidden behind the basket.
  const QRectF handleOval = ovalAt({0.5 * w, 0.48 * h}, 0.46 * w, 0.34 * h);
  QPainterPath handle;
  // arcTo on an empty path first draws a line from the current position (the origin); arcMoveTo
  // places the start on the arc so no stray line appears.
  handle.arcMoveTo(handleOval, 0);
  handle.arcTo(handleOval, 0, 180);
  p.strokePath(handle, strokePen(brown, 0.05 * h));

  // The two fruits are drawn last so they sit in front of the rim and handle.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE5483B));
  p.drawEllipse(QPointF(0.4 * w, 0.42 * h), 0.1 * w, 0.1 * w);
  p.setBrush(QColor(0x5C9A4E));
  p.drawEllipse(QPointF(0.6 * w, 0.38 * h), 0.07 * w, 0.07 * w);
}

void paintCup(QPainter& p, double w, double h) {
  const QColor china(0xFAF8F4), outline(0x4B372A);
  QPainterPath body;
  body.addRoundedRect(QRectF(QPointF(0.1 * w, 0.3 * h), QPointF(0.74 * w, 0.9 * h)), 0.08 * w, 0.08 * w);
  p.fillPath(body, china);

  const QRectF inner(QPointF(0.16 * w, 0.42 * h), QPointF(0.68 * w, 0.84 * h));
  QPainterPath innerPath;
  innerPath.addRoundedRect(inner, 0.05 * w, 0.05 * w);
  // Tea surface 35% down the inside: top 0.42h plus 0.35 × 0.42h gives 0.567h.
  const double teaTop = inner.top() + 0.35 * inner.height();
  p.save();
  // Clipping to the rounded inside keeps the tea and its surface ellipse within the cup's inner
  // corners.
  p.setClipPath(innerPath, Qt::IntersectClip);
  QPainterPath tea;
  tea.addRoundedRect(QRectF(inner.left(), teaTop, inner.width(), inner.bottom() - teaTop), 0.05 * w, 0.05 * w);
  p.fillPath(tea, QColor(0x5E3A20));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD6B58C));
  p.drawEllipse(ovalAt({inner.center().x(), teaTop}, inner.width(), 0.025 * h));
  p.restore();

  p.strokePath(body, strokePen(outline, 0.045 * w));

  // The handle arc starts just left of the oval's top (-99° measured clockwise on screen) and sweeps
  // 198° clockwise through its right side. Qt's angles turn the other way, hence the signs.
  const QRectF handleOval = ovalAt({0.78 * w, 0.6 * h}, 0.3 * w, 0.42 * h);
  QPainterPath handle;
  // arcMoveTo for the same reason as the basket handle: to avoid a line from the origin.
  handle.arcMoveTo(handleOval, 99);
  handle.arcTo(handleOval, 99, -198);
  p.strokePath(handle, strokePen(outline, 0.08 * w));
  // A narrower stroke of the body colour over the wider outline stroke leaves (0.08 − 0.045)/2 =
  // 0.0175w of outline on each side, so the handle reads as hollow.
  p.strokePath(handle, strokePen(china, 0.045 * w));

  const QPen steamPen = strokePen(QColor(0xAAAAAF), 0.045 * w, Qt::RoundCap);
  for (double start : {0.32, 0.66}) {
    // Positions along the body's 0.64w width from 0.1w: 0.32 gives 0.305w, 0.66 gives 0.522w.
    const double x = 0.1 * w + start * 0.64 * w;
    QPainterPath steam;
    for (int j = 0; j <= 10; ++j) {
      // Eleven points rise 0.2h from 0.27h to 0.07h while x swings ±0.05w through 1.1 sine
      // periods.
      const QPointF pt(x + 0.05 * w * std::sin(j / 10.0 * 2.2 * kPi), 0.27 * h - 0.2 * h * j / 10.0);
      if (j == 0) {
        steam.moveTo(pt);
      } else {
        steam.lineTo(pt);
      }
    }
    p.strokePath(steam, steamPen);
  }
}

class PaintedIconEngine final : public QIconEngine {
 public:
  explicit PaintedIconEngine(PaintedIcon icon) : icon_(icon) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    // The opacity is multiplied, not replaced, so a painter already faded stays proportionally
    // fainter; restore undoes it.
    if (mode == QIcon::Disabled) painter->setOpacity(painter->opacity() * 0.4);
    const int side = std::min(rect.width(), rect.height());
    // A square of the shorter side, centred. Example: a 40×30 rect at the origin gives side 30 and
    // box x 5, y 0.
    const QRectF box(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
    paintIcon(*painter, icon_, box);
    painter->restore();
  }

  // QIcon asks for device pixels (size × ratio) and sets the ratio on the result itself.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

  // Any size is drawn exactly, so the requested size is always reported back.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new PaintedIconEngine(icon_); }
  QString key() const override { return QStringLiteral("qm.painted"); }

 private:
  PaintedIcon icon_;
};

}  // namespace

// Drawing functions work from (0, 0) after the translate. An enum value matching no case draws
// nothing.
void paintIcon(QPainter& p, PaintedIcon icon, const QRectF& box) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  const double w = box.width(), h = box.height();
  switch (icon) {
    case PaintedIcon::Potato:
      paintPotato(p, w, h);
      break;
    case PaintedIcon::Tomato:
      paintTomato(p, w, h);
      break;
    case PaintedIcon::Basket:
      paintBasket(p, w, h);
      break;
    case PaintedIcon::Cup:
      paintCup(p, w, h);
      break;
  }
  p.restore();
}

QPixmap paintedPixmap(PaintedIcon icon, int logicalSize, qreal devicePixelRatio) {
  // Device pixels, rounded. Example: 24 at ratio 1.5 gives 36, and 25 at 1.25 gives 31.
  const int pixels = qRound(logicalSize * devicePixelRatio);
  QPixmap pm(pixels, pixels);
  // Set before painting, so the painter works in logical units and the logicalSize box fills the
  // pixmap.
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter painter(&pm);
  paintIcon(painter, icon, QRectF(0, 0, logicalSize, logicalSize));
  return pm;
}

QIcon paintedIcon(PaintedIcon icon) {
  return QIcon(new PaintedIconEngine(icon));
}

PaintedIconWidget::PaintedIconWidget(PaintedIcon icon, int size, QWidget* parent) : QWidget(parent), icon_(icon) {
  setFixedSize(size, size);
  // Lets the parent show through the parts of the square the drawing leaves transparent.
  setAttribute(Qt::WA_TranslucentBackground);
}

void PaintedIconWidget::setOpacity(qreal opacity) {
  opacity = std::clamp(opacity, 0.0, 1.0);
  // Skipping an unchanged value avoids a repaint on every step of an animation that has settled.
  if (qFuzzyCompare(opacity_, opacity)) return;
  opacity_ = opacity;
  update();
}

void PaintedIconWidget::paintEvent(QPaintEvent*) {
  // Fully transparent: nothing is painted, not even a QPainter created.
  if (opacity_ <= 0.0) return;
  QPainter painter(this);
  painter.setOpacity(opacity_);
  paintIcon(painter, icon_, QRectF(rect()));
}

PotatoIcon::PotatoIcon(int size, QWidget* parent) : PaintedIconWidget(PaintedIcon::Potato, size, parent) {}
TomatoIcon::TomatoIcon(int size, QWidget* parent) : PaintedIconWidget(PaintedIcon::Tomato, size, parent) {}
BasketIcon::BasketIcon(int size, QWidget* parent) : PaintedIconWidget(PaintedIcon::Basket, size, parent) {}
CupIcon::CupIcon(int size, QWidget* parent) : PaintedIconWidget(PaintedIcon::Cup, size, parent) {}

namespace {

class GlyphIconEngine final : public QIconEngine {
 public:
  GlyphIconEngine(GlyphPainter paint, QColor color, qreal disabledOpacity)
      : paint_(std::move(paint)), color_(std::move(color)), disabledOpacity_(disabledOpacity) {}
  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor c = color_;
    // Only the colour's alpha is scaled. Example: opaque colour with disabledOpacity 0.38 gives
    // alpha 0.38.
    if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * disabledOpacity_);
    paint_(*p, rect, c);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // Device pixels are size × scale and the ratio is set on the pixmap, so paint works in logical
    // size. Example: 16×16 at scale 2 gives a 32×32 pixmap.
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new GlyphIconEngine(paint_, color_, disabledOpacity_); }

 private:
  GlyphPainter paint_;
  QColor color_;
  qreal disabledOpacity_;
};

}  // namespace

QIcon glyphIcon(GlyphPainter paint, const QColor& color, qreal disabledOpacity) {
  return QIcon(new GlyphIconEngine(std::move(paint), color, disabledOpacity));
}

}  // namespace qm
