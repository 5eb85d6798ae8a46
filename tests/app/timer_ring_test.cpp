// The timer's ring is composed from cached images (track, swept ring, round ends) so a running phase
// repaints cheaply: it must look like the ring stroked directly, and the small repaints of a running
// phase must add up to the same picture as a full paint.

#include "features/timer/screen/timer_ring.h"
#include "support/await.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

// The ring stroked directly (track, six glow strokes kept outside the ring, the arc; round caps).
QImage strokedRing(QSize size, const QColor& color, double value, const QColor& background) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int stroke = TimerRing::kStroke;
  const double inset = TimerRing::kGlowMargin + stroke / 2.0;
  const QRectF ring(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset);
  QColor track = color;
  track.setAlphaF(0.14f);
  p.setPen(QPen(track, stroke, Qt::SolidLine, Qt::FlatCap));
  p.drawEllipse(ring);
  if (value <= 0) return image;
  const int span = -int(std::lround(value * 360.0 * 16));
  p.save();
  QPainterPath outside;
  outside.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
  QPainterPath inner;
  inner.addEllipse(ring.adjusted(stroke / 2.0, stroke / 2.0, -stroke / 2.0, -stroke / 2.0));
  p.setClipPath(outside.subtracted(inner));
  for (int i = 6; i >= 1; --i) {
    QColor glow = color;
    glow.setAlphaF(float(0.035 * (7 - i) / 6.0 + 0.01));
    p.setPen(QPen(glow, stroke + i * 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16, span);
  }
  p.restore();
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, 90 * 16, span);
  return image;
}

// Pixels whose largest channel difference is above `tolerance`.
int differingPixels(const QImage& a, const QImage& b, int tolerance) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  if (x.size() != y.size()) return -1;
  int n = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      if (d > tolerance) ++n;
    }
  }
  return n;
}

class TimerRingTest : public ::testing::Test {
 protected:
  TimerRingTest() {
    holder.setAutoFillBackground(true);
    QPalette pal = holder.palette();
    pal.setColor(QPalette::Window, background);
    holder.setPalette(pal);
    ring = new TimerRing(&holder);
    holder.resize(ring->size());
    ring->setColor(color);
  }
  QImage shown() { return holder.grab().toImage(); }

  const QColor background{0xFFF8EE};
  const QColor color{0xE4572E};
  QWidget holder;
  TimerRing* ring = nullptr;
};

TEST_F(TimerRingTest, LooksLikeTheStrokedRingAtEveryValue) {
  for (const double value : {0.0, 0.002, 0.13, 0.25, 0.5, 0.618, 0.9, 0.998, 1.0}) {
    SCOPED_TRACE(value);
    ring->setValue(value);
    const QImage expected = strokedRing(ring->size(), color, value, background);
    // Antialiased edges differ by a shade (the curves are split differently, the round ends sit within
    // an eighth of a pixel); a missing or misplaced piece of the arc differs by far more.
    const QImage image = shown();
    EXPECT_EQ(differingPixels(image, expected, 48), 0);
    EXPECT_LE(differingPixels(image, expected, 10), 200);
  }
}

TEST_F(TimerRingTest, SmallStepsRepaintAroundTheEndAndAddUpToAFullPaint) {
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  ring->setValue(0.2);
  test::drainEvents();
  // A second of a 25-minute phase, then many: each repaint covers only the moving end.
  for (int i = 1; i <= 90; ++i) {
    ring->setValue(0.2 + i / 1500.0);
    EXPECT_LE(ring->lastRepaintRect().width(), 48);
    EXPECT_LE(ring->lastRepaintRect().height(), 48);
    test::drainEvents();
  }
  const QImage onScreen = QGuiApplication::primaryScreen()->grabWindow(holder.winId()).toImage();
  EXPECT_EQ(differingPixels(onScreen, shown(), 2), 0);
  // A large jump (a new phase) repaints the whole ring.
  ring->setValue(0.9);
  EXPECT_EQ(ring->lastRepaintRect(), ring->rect());
}

}  // namespace
}  // namespace qm
