#include "core/theme/painted_icons.h"

#include "screens.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace qm {
namespace {

constexpr PaintedIcon kAll[] = {PaintedIcon::Potato, PaintedIcon::Tomato, PaintedIcon::Basket, PaintedIcon::Cup};

QString iconName(PaintedIcon icon) {
  switch (icon) {
    case PaintedIcon::Potato:
      return QStringLiteral("potato");
    case PaintedIcon::Tomato:
      return QStringLiteral("tomato");
    case PaintedIcon::Basket:
      return QStringLiteral("basket");
    case PaintedIcon::Cup:
      return QStringLiteral("cup");
  }
  return {};
}

// Mean absolute difference per channel (0..255) of two images of equal size.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
             std::abs(qAlpha(p) - qAlpha(q));
    }
  }
  return sum / (4.0 * x.width() * x.height());
}

// Alpha-weighted coverage of a rectangle of the image, 0..1.
double coverage(const QImage& image, const QRect& r) {
  double sum = 0;
  for (int row = r.top(); row <= r.bottom(); ++row)
    for (int col = r.left(); col <= r.right(); ++col) sum += qAlpha(image.pixel(col, row)) / 255.0;
  return sum / (r.width() * r.height());
}

TEST(PaintedIcons, SavesEverySizeForPeopleToLookAt) {
  for (PaintedIcon icon : kAll) {
    for (int size : {24, 48, 96}) {
      for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = paintedPixmap(icon, size, dpr);
        test::saveScreen(pm.toImage(), QStringLiteral("icon_%1_%2@%3x").arg(iconName(icon)).arg(size).arg(dpr));
      }
    }
  }
}

TEST(PaintedIcons, LargerSizesAreTheSameDrawingScaled) {
  for (PaintedIcon icon : kAll) {
    SCOPED_TRACE(iconName(icon).toStdString());
    const QImage small = paintedPixmap(icon, 24, 1).toImage();
    const QImage large =
        paintedPixmap(icon, 48, 1).toImage().scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(small, large), 12.0);
    // A different drawing at the same size is far from it, so the bound above means something.
    const PaintedIcon other = icon == PaintedIcon::Potato ? PaintedIcon::Tomato : PaintedIcon::Potato;
    EXPECT_GT(meanDifference(small, paintedPixmap(other, 24, 1).toImage()), 20.0);
  }
}

TEST(PaintedIcons, PixmapsHonourTheDevicePixelRatio) {
  for (qreal dpr : {1.0, 1.5, 2.0, 3.0}) {
    const QPixmap pm = paintedPixmap(PaintedIcon::Tomato, 24, dpr);
    EXPECT_EQ(pm.devicePixelRatio(), dpr);
    EXPECT_EQ(pm.width(), qRound(24 * dpr));
    EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(24, 24));
  }
  // The 2x pixmap is the 48 px drawing, not an upscaled 24 px one.
  EXPECT_LT(meanDifference(paintedPixmap(PaintedIcon::Cup, 24, 2).toImage(),
                           paintedPixmap(PaintedIcon::Cup, 48, 1).toImage()),
            1.0);

  const QIcon icon = paintedIcon(PaintedIcon::Potato);
  const QPixmap fromIcon = icon.pixmap(QSize(32, 32), 2.0);
  EXPECT_EQ(fromIcon.devicePixelRatio(), 2.0);
  EXPECT_EQ(fromIcon.size(), QSize(64, 64));
  EXPECT_LT(meanDifference(fromIcon.toImage(), paintedPixmap(PaintedIcon::Potato, 64, 1).toImage()), 1.0);
}

TEST(PaintedIcons, BasketHandleArchesAboveTheRim) {
  // The handle is the upper half of an oval centred at 0.48 h and 0.34 h high: its top is near 0.31 h.
  // Drawn as the lower half it would hide behind the basket and leave the band above the contents empty.
  const QImage img = paintedPixmap(PaintedIcon::Basket, 100, 1).toImage();
  EXPECT_GT(coverage(img, QRect(27, 36, 6, 8)), 0.5) << "left side of the handle, above the rim";
  EXPECT_GT(coverage(img, QRect(67, 36, 6, 8)), 0.5) << "right side of the handle, above the rim";
  EXPECT_GT(coverage(img, QRect(45, 29, 10, 4)), 0.5) << "top of the handle";
  EXPECT_LT(coverage(img, QRect(45, 20, 10, 6)), 0.05) << "nothing above the handle";
}

TEST(PaintedIcons, CupHandleSitsOnTheRightOfTheCup) {
  const QImage img = paintedPixmap(PaintedIcon::Cup, 100, 1).toImage();
  // The oval reaches 0.93 w on the right; a handle on the left side would leave that strip empty.
  EXPECT_GT(coverage(img, QRect(90, 55, 5, 10)), 0.4);
  EXPECT_LT(coverage(img, QRect(96, 30, 4, 60)), 0.05);
}

TEST(PaintedIcons, WidgetsHaveTheirSizeAndFade) {
  PotatoIcon potato;
  CupIcon cup;
  BasketIcon basket(32);
  EXPECT_EQ(potato.size(), QSize(24, 24));
  EXPECT_EQ(cup.size(), QSize(28, 28));
  EXPECT_EQ(basket.size(), QSize(32, 32));

  TomatoIcon tomato(48);
  const QImage full = tomato.grab().toImage();
  tomato.setProperty("opacity", 0.0);
  EXPECT_EQ(tomato.opacity(), 0.0);
  const QImage none = tomato.grab().toImage();
  EXPECT_GT(coverage(full, full.rect()), 0.3);
  EXPECT_LT(coverage(none, none.rect()), 0.01);
}

}  // namespace
}  // namespace qm
