#include "tray_art.h"

#include "core/theme/painted_icons.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace qm::assets {
namespace {

const QColor kWork(0xE5483B);
const QColor kBreak(0x3E9B62);
const QColor kDone(0xF2B33D);
const QColor kTrack(128, 128, 128, 110);

QImage blank(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QImage tomato(int size, double margin) {
  QImage image = blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double m = size * margin;
  paintIcon(p, PaintedIcon::Tomato, QRectF(0, 0, size, size).adjusted(m, m, -m, -m));
  return image;
}

}  // namespace

// Launchers and notifications frame icons themselves, so the tomato keeps a small margin there.
QImage appIcon(int size) {
  return tomato(size, size >= 32 ? 0.06 : 0.0);
}

QImage trayIcon(const QString& name, int size) {
  if (name == QLatin1String("idle")) return tomato(size, 0.0);
  const bool work = name.startsWith(QLatin1String("work_"));
  const int frame = name.right(2).toInt();

  QImage image = blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A ring thick enough to read at 16 px, thinner in proportion at larger sizes.
  const double stroke = std::max(2.0, size * 0.12);
  const QRectF ring = QRectF(0, 0, size, size).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  QPen pen(kTrack, stroke, Qt::SolidLine, Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring);
  if (frame > 0) {
    pen.setColor(frame >= 12 ? kDone : (work ? kWork : kBreak));
    p.setPen(pen);
    if (frame >= 12) {
      p.drawEllipse(ring);
    } else {
      // Qt turns counter-clockwise from 3 o'clock in sixteenths of a degree: start at 12, go clockwise.
      p.drawArc(ring, 90 * 16, -frame * 30 * 16);
    }
  }
  const double inset = stroke * 1.35;
  const QRectF inner = QRectF(0, 0, size, size).adjusted(inset, inset, -inset, -inset);
  paintIcon(p, work ? PaintedIcon::Tomato : PaintedIcon::Cup, inner);
  return image;
}

}  // namespace qm::assets
