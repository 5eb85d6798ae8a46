#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>

namespace qm {

// The progress ring of the timer: 220 × 220 logical pixels, stroke 11 with round caps, the phase
// colour on a faint track of the same colour, with a soft glow of that colour around the arc. The
// widget is a little larger than the ring so the glow has room. It repaints only when the value or
// the colour changes, and a change of a few degrees repaints only the region around the arc's end.
//
// A running phase moves the ring every second, so a repaint must be cheap: the track and the full
// ring (glow and arc) are drawn once per colour and size into images, and each frame composes them
// (the ring's image clipped to the swept wedge) with the two round ends, stamped from small images.
// Stroking the whole ring each second cost milliseconds and, above about a hundred antialiased spans
// per fill, Qt hands the fill to its pool threads, waking two threads dozens of times a second.
class TimerRing final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDiameter = 220;
  static constexpr int kStroke = 11;
  static constexpr int kGlowMargin = 14;

  explicit TimerRing(QWidget* parent = nullptr);

  // 0 (empty) to 1 (full).
  double value() const { return value_; }
  void setValue(double value);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  // How often the ring asked to be repainted; lets tests check it does not repaint needlessly.
  int repaintRequests() const { return repaintRequests_; }
  // The region the last value change asked to repaint (the whole widget for a large change).
  QRect lastRepaintRect() const { return lastRepaintRect_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void requestRepaint(const QRect& rect);
  void ensureImages();
  QPointF pointAt(double value) const;
  void renderStamps();
  // The round ends of every layer, centred at `at` (to a quarter pixel).
  const QImage& endStamp(QPointF at, QPoint* topLeft) const;

  double value_ = 1.0;
  QColor color_;
  int repaintRequests_ = 0;
  QRect lastRepaintRect_;
  // Cached per colour, size and device pixel ratio.
  QColor imagesColor_;
  QSize imagesSize_;
  qreal imagesRatio_ = 0;
  QImage track_;
  QImage ring_;
  std::array<QImage, 16> stamps_;
};

}  // namespace qm
