/*
 * Draws the task screens' small icons with QPainter strokes and fills inside any box, so they stay
 * sharp at any size and take any color. Each shape is laid out on a 24-unit square grid that
 * `Grid` scales to the smaller side of the box and centers in it. `paintTaskIcon` sets a default
 * round-capped 2-unit pen and then draws the chosen icon; most cases replace that pen with their
 * own. `taskIcon` wraps the same painting in a `QIcon` through `glyphIcon`, so widgets and direct
 * painting share one drawing of each shape.
 */
#include "features/tasks/task_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include "core/theme/painted_icons.h"

namespace qm {
namespace {

// Coordinates below are on a 24-unit grid, scaled to the box.
class Grid {
 public:
  // The scale comes from the smaller side, so a non-square box gets a square grid centered in it.
  // For example, a 48×32 box gives s_ = 32/24 ≈ 1.33 and a 32×32 grid whose left edge is at x = 24
  // − 12·1.33 = 8.
  explicit Grid(const QRectF& box) : box_(box), s_(qMin(box.width(), box.height()) / 24.0) {
    origin_ = QPointF(box.center().x() - 12 * s_, box.center().y() - 12 * s_);
  }
  // Grid point (12, 12) is always the center of the box.
  QPointF pt(qreal x, qreal y) const { return origin_ + QPointF(x * s_, y * s_); }
  QRectF rect(qreal x, qreal y, qreal w, qreal h) const { return QRectF(pt(x, y), QSizeF(w * s_, h * s_)); }
  // Pen widths and radii go through the same scale, so strokes grow with the icon instead of
  // staying fixed in pixels.
  qreal u(qreal v) const { return v * s_; }

 private:
  QRectF box_;
  qreal s_;
  QPointF origin_;
};

// Round caps and joins make line ends and polyline corners rounded at every width.
QPen strokePen(const QColor& c, qreal width) {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Builds the closed outline of the pin head, from its top bar down to the wide base at y = 13.5.
// Both pin icons use it, and the needle starts from that base.
void pinPath(const Grid& g, QPainterPath& head) {
  head.moveTo(g.pt(9, 3.5));
  head.lineTo(g.pt(15, 3.5));
  head.lineTo(g.pt(14, 5.5));
  head.lineTo(g.pt(14, 10));
  head.lineTo(g.pt(17, 13.5));
  head.lineTo(g.pt(7, 13.5));
  head.lineTo(g.pt(10, 10));
  head.lineTo(g.pt(10, 5.5));
  head.closeSubpath();
}

}  // namespace

// The painter's state is saved here and restored at the end, so the caller's pen, brush and render
// hints are unchanged afterwards. Cases that set no pen (chevrons, Plus, Close) draw with the
// 2-unit pen and no brush set just below.
void paintTaskIcon(QPainter& p, TaskIcon icon, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const Grid g(box);
  const qreal w = g.u(2.0);
  p.setPen(strokePen(color, w));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    // Two columns of three filled dots, at x = 9 and 15 and at y = 6, 12 and 18.
    case TaskIcon::DragHandle: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 3; ++row) p.drawEllipse(g.pt(9 + col * 6, 6 + row * 6), g.u(1.6), g.u(1.6));
      break;
    }
    case TaskIcon::Event: {
      p.setPen(strokePen(color, g.u(1.8)));
      p.drawRoundedRect(g.rect(4, 5.5, 16, 14.5), g.u(2), g.u(2));
      p.drawLine(g.pt(4, 10), g.pt(20, 10));
      p.drawLine(g.pt(8, 3.5), g.pt(8, 7));
      p.drawLine(g.pt(16, 3.5), g.pt(16, 7));
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(g.rect(13, 13.5, 4, 3.5), g.u(0.6), g.u(0.6));
      break;
    }
    case TaskIcon::Bell: {
      p.setPen(strokePen(color, g.u(1.8)));
      QPainterPath bell;
      bell.moveTo(g.pt(5, 17));
      bell.lineTo(g.pt(19, 17));
      bell.lineTo(g.pt(17.5, 15));
      bell.lineTo(g.pt(17.5, 10.5));
      bell.cubicTo(g.pt(17.5, 7), g.pt(15, 4.8), g.pt(12, 4.8));
      bell.cubicTo(g.pt(9, 4.8), g.pt(6.5, 7), g.pt(6.5, 10.5));
      bell.lineTo(g.pt(6.5, 15));
      bell.closeSubpath();
      p.drawPath(bell);
      p.drawLine(g.pt(10.5, 20), g.pt(13.5, 20));
      break;
    }
    // Each chevron is a three-point polyline that is 10 units wide and 5 units deep, with its tip
    // at the grid center line.
    case TaskIcon::ChevronDown:
      p.drawPolyline(QList<QPointF>{g.pt(7, 10), g.pt(12, 15), g.pt(17, 10)});
      break;
    case TaskIcon::ChevronUp:
      p.drawPolyline(QList<QPointF>{g.pt(7, 14), g.pt(12, 9), g.pt(17, 14)});
      break;
    case TaskIcon::ChevronRight:
      p.drawPolyline(QList<QPointF>{g.pt(10, 7), g.pt(15, 12), g.pt(10, 17)});
      break;
    case TaskIcon::ChevronLeft:
      p.drawPolyline(QList<QPointF>{g.pt(14, 7), g.pt(9, 12), g.pt(14, 17)});
      break;
    case TaskIcon::CheckboxBlank:
      p.setPen(strokePen(color, g.u(1.8)));
      p.drawRoundedRect(QRectF(g.pt(5, 5), g.pt(19, 19)), g.u(3), g.u(3));
      break;
    case TaskIcon::CheckboxChecked: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(g.pt(4.1, 4.1), g.pt(19.9, 19.9)), g.u(3.5), g.u(3.5));
      // A white tick, as on the completion circle.
      p.setPen(strokePen(Qt::white, g.u(2)));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QList<QPointF>{g.pt(8, 12.5), g.pt(11, 15.5), g.pt(16.5, 9)});
      break;
    }
    // There are two arrows. The top one runs right with its head ending at (18, 8), and the bottom
    // one runs left with its head ending at (6, 16).
    case TaskIcon::Repeat: {
      p.setPen(strokePen(color, g.u(1.8)));
      p.drawPolyline(QList<QPointF>{g.pt(5, 11), g.pt(5, 8), g.pt(18, 8)});
      p.drawPolyline(QList<QPointF>{g.pt(15, 5), g.pt(18, 8), g.pt(15, 11)});
      p.drawPolyline(QList<QPointF>{g.pt(19, 13), g.pt(19, 16), g.pt(6, 16)});
      p.drawPolyline(QList<QPointF>{g.pt(9, 13), g.pt(6, 16), g.pt(9, 19)});
      break;
    }
    // The two pins differ only in the brush. The brush is cleared again before the needle, which
    // is drawn as a plain line from the head's base down to y = 20.5.
    case TaskIcon::PinFilled:
    case TaskIcon::PinOutlined: {
      QPainterPath head;
      pinPath(g, head);
      p.setPen(strokePen(color, g.u(1.7)));
      if (icon == TaskIcon::PinFilled) p.setBrush(color);
      p.drawPath(head);
      p.setBrush(Qt::NoBrush);
      p.drawLine(g.pt(12, 13.5), g.pt(12, 20.5));
      break;
    }
    case TaskIcon::MoreVert:
    case TaskIcon::MoreHoriz: {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (int i = 0; i < 3; ++i) {
        const QPointF c = icon == TaskIcon::MoreVert ? g.pt(12, 6 + i * 6) : g.pt(6 + i * 6, 12);
        p.drawEllipse(c, g.u(1.8), g.u(1.8));
      }
      break;
    }
    case TaskIcon::Tune: {
      p.setPen(strokePen(color, g.u(1.8)));
      // Each slider row gets its knob at a different x, so the three knobs don't line up.
      const qreal ys[] = {6, 12, 18};
      const qreal knobs[] = {15, 8, 13};
      for (int i = 0; i < 3; ++i) {
        p.drawLine(g.pt(4, ys[i]), g.pt(20, ys[i]));
        p.setBrush(color);
        p.drawEllipse(g.pt(knobs[i], ys[i]), g.u(2.2), g.u(2.2));
        p.setBrush(Qt::NoBrush);
      }
      break;
    }
    // The outline has 16 equal steps of π/8 that alternate between radius 9 (a tooth) and radius 7
    // (a gap). For example, step 0 spans −π/16 to π/16 at radius 9. The lineTo(p0) at each step
    // draws the radial flank that joins the two radii.
    case TaskIcon::Gear: {
      p.setPen(strokePen(color, g.u(1.8)));
      QPainterPath gear;
      const int teeth = 8;
      for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / teeth;
        const qreal a1 = (i + 0.5) * M_PI / teeth;
        const qreal r = (i % 2 == 0) ? 9.0 : 7.0;
        const QPointF p0 = g.pt(12 + r * qCos(a0), 12 + r * qSin(a0));
        const QPointF p1 = g.pt(12 + r * qCos(a1), 12 + r * qSin(a1));
        if (i == 0)
          gear.moveTo(p0);
        else
          gear.lineTo(p0);
        gear.lineTo(p1);
      }
      gear.closeSubpath();
      p.drawPath(gear);
      p.drawEllipse(g.pt(12, 12), g.u(3), g.u(3));
      break;
    }
    // This check is drawn with a thicker pen (2.6) than the tick on the checked box.
    case TaskIcon::Check:
      p.setPen(strokePen(color, g.u(2.6)));
      p.drawPolyline(QList<QPointF>{g.pt(6, 12.5), g.pt(10.2, 16.5), g.pt(18, 8)});
      break;
    case TaskIcon::Plus:
      p.drawLine(g.pt(12, 5), g.pt(12, 19));
      p.drawLine(g.pt(5, 12), g.pt(19, 12));
      break;
    case TaskIcon::Close:
      p.drawLine(g.pt(6.5, 6.5), g.pt(17.5, 17.5));
      p.drawLine(g.pt(17.5, 6.5), g.pt(6.5, 17.5));
      break;
    case TaskIcon::Cancel:
      p.setPen(strokePen(color, g.u(1.8)));
      p.drawEllipse(g.pt(12, 12), g.u(8.5), g.u(8.5));
      p.drawLine(g.pt(9, 9), g.pt(15, 15));
      p.drawLine(g.pt(15, 9), g.pt(9, 15));
      break;
    case TaskIcon::Blocked:
      p.setPen(strokePen(color, g.u(1.8)));
      p.drawEllipse(g.pt(12, 12), g.u(8.5), g.u(8.5));
      p.drawLine(g.pt(6, 6), g.pt(18, 18));
      break;
    case TaskIcon::Edit: {
      p.setPen(strokePen(color, g.u(1.8)));
      QPainterPath pen;
      pen.moveTo(g.pt(5, 19));
      pen.lineTo(g.pt(5.5, 15.5));
      pen.lineTo(g.pt(15.5, 5.5));
      pen.lineTo(g.pt(18.5, 8.5));
      pen.lineTo(g.pt(8.5, 18.5));
      pen.closeSubpath();
      p.drawPath(pen);
      p.drawLine(g.pt(13.5, 7.5), g.pt(16.5, 10.5));
      break;
    }
    case TaskIcon::Delete: {
      p.setPen(strokePen(color, g.u(1.8)));
      p.drawLine(g.pt(4.5, 7), g.pt(19.5, 7));
      p.drawPolyline(QList<QPointF>{g.pt(9.5, 7), g.pt(9.5, 4.5), g.pt(14.5, 4.5), g.pt(14.5, 7)});
      QPainterPath can;
      can.moveTo(g.pt(6.5, 7));
      can.lineTo(g.pt(7.5, 19.5));
      can.lineTo(g.pt(16.5, 19.5));
      can.lineTo(g.pt(17.5, 7));
      p.drawPath(can);
      p.drawLine(g.pt(10.5, 10.5), g.pt(10.5, 16));
      p.drawLine(g.pt(13.5, 10.5), g.pt(13.5, 16));
      break;
    }
    case TaskIcon::SubtaskAdd: {
      p.setPen(strokePen(color, g.u(1.8)));
      p.drawPolyline(QList<QPointF>{g.pt(5, 4), g.pt(5, 12), g.pt(11, 12)});
      p.drawLine(g.pt(16, 8), g.pt(16, 16));
      p.drawLine(g.pt(12, 12), g.pt(20, 12));
      break;
    }
  }
  p.restore();
}

// The lambda captures `icon` by value, so the returned icon can repaint the shape at any box size
// with the color it is handed.
QIcon taskIcon(TaskIcon icon, const QColor& color) {
  return glyphIcon([icon](QPainter& p, const QRectF& box, const QColor& c) { paintTaskIcon(p, icon, box, c); }, color,
                   0.4);
}

}  // namespace qm
