/*
 * Paints the timer's control glyphs as vector paths scaled to any size, and wraps one glyph into a
 * QIcon through glyphIcon.
 */
#include "features/timer/screen/control_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include "core/theme/painted_icons.h"

namespace qm {
namespace {

void paintGlyph(QPainter& p, ControlGlyph glyph, const QRectF& box, const QColor& color) {
  // Saved here and restored at the end, so the caller's pen, brush and render hints are unchanged
  // after any glyph.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Every coordinate below is a fraction of s, the side of a square centred in the box, so a
  // non-square box keeps the glyph undistorted.
  const double s = std::min(box.width(), box.height());
  const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  switch (glyph) {
    case ControlGlyph::Play: {
      // A rounded triangle pointing right, optically centred.
      QPainterPath path;
      path.moveTo(r.left() + s * 0.30, r.top() + s * 0.18);
      path.lineTo(r.left() + s * 0.82, r.top() + s * 0.50);
      path.lineTo(r.left() + s * 0.30, r.top() + s * 0.82);
      path.closeSubpath();
      // The triangle is stroked as well as filled; the wide pen's round joins round its corners.
      p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(color);
      p.drawPath(path);
      break;
    }
    case ControlGlyph::Pause: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      // Example with s = 100: bars 18 wide and 60 tall, at x 27 to 45 and 55 to 73, mirrored about
      // the centre.
      const double w = s * 0.18;
      const double radius = w * 0.35;
      p.drawRoundedRect(QRectF(r.left() + s * 0.27, r.top() + s * 0.2, w, s * 0.6), radius, radius);
      p.drawRoundedRect(QRectF(r.right() - s * 0.27 - w, r.top() + s * 0.2, w, s * 0.6), radius, radius);
      break;
    }
    case ControlGlyph::Cancel: {
      // A cross in a circle.
      p.setPen(QPen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // The ring is inset a tenth of s on each side; the cross spans 0.36 to 0.64 of s on both
      // axes, inside it.
      p.drawEllipse(r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
      const double a = s * 0.36;
      const double b = s * 0.64;
      p.drawLine(QPointF(r.left() + a, r.top() + a), QPointF(r.left() + b, r.top() + b));
      p.drawLine(QPointF(r.left() + b, r.top() + a), QPointF(r.left() + a, r.top() + b));
      break;
    }
    case ControlGlyph::Flame: {
      // Outer flame in the given warm colour, a lighter core.
      QPainterPath outer;
      // The outline starts at the tip near the top, and its six curves end back at that tip.
      outer.moveTo(r.left() + s * 0.5, r.top() + s * 0.06);
      outer.cubicTo(r.left() + s * 0.58, r.top() + s * 0.30, r.left() + s * 0.86, r.top() + s * 0.42,
                    r.left() + s * 0.84, r.top() + s * 0.64);
      outer.cubicTo(r.left() + s * 0.82, r.top() + s * 0.84, r.left() + s * 0.66, r.top() + s * 0.95,
                    r.left() + s * 0.5, r.top() + s * 0.95);
      outer.cubicTo(r.left() + s * 0.30, r.top() + s * 0.95, r.left() + s * 0.16, r.top() + s * 0.82,
                    r.left() + s * 0.17, r.top() + s * 0.62);
      outer.cubicTo(r.left() + s * 0.18, r.top() + s * 0.46, r.left() + s * 0.30, r.top() + s * 0.38,
                    r.left() + s * 0.34, r.top() + s * 0.26);
      outer.cubicTo(r.left() + s * 0.40, r.top() + s * 0.34, r.left() + s * 0.42, r.top() + s * 0.40,
                    r.left() + s * 0.44, r.top() + s * 0.44);
      outer.cubicTo(r.left() + s * 0.52, r.top() + s * 0.32, r.left() + s * 0.52, r.top() + s * 0.18,
                    r.left() + s * 0.5, r.top() + s * 0.06);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(outer);
      QPainterPath core;
      core.moveTo(r.left() + s * 0.5, r.top() + s * 0.5);
      core.cubicTo(r.left() + s * 0.62, r.top() + s * 0.62, r.left() + s * 0.66, r.top() + s * 0.72,
                   r.left() + s * 0.64, r.top() + s * 0.80);
      core.cubicTo(r.left() + s * 0.62, r.top() + s * 0.88, r.left() + s * 0.56, r.top() + s * 0.91, r.left() + s * 0.5,
                   r.top() + s * 0.91);
      core.cubicTo(r.left() + s * 0.42, r.top() + s * 0.91, r.left() + s * 0.36, r.top() + s * 0.86,
                   r.left() + s * 0.36, r.top() + s * 0.78);
      core.cubicTo(r.left() + s * 0.36, r.top() + s * 0.68, r.left() + s * 0.44, r.top() + s * 0.60, r.left() + s * 0.5,
                   r.top() + s * 0.5);
      // The core's colour is fixed and does not follow `color`; it is painted over the outer fill.
      p.setBrush(QColor(0xFF, 0xD1, 0x66));
      p.drawPath(core);
      break;
    }
  }
  p.restore();
}

}  // namespace

QIcon controlIcon(ControlGlyph glyph, const QColor& color) {
  // The lambda captures the glyph by value, so the icon paints that glyph in whatever colour
  // glyphIcon passes it.
  return glyphIcon([glyph](QPainter& p, const QRectF& box, const QColor& c) { paintGlyph(p, glyph, box, c); }, color,
                   0.38);
}

}  // namespace qm
