#pragma once

#include <QColor>
#include <QWidget>

namespace qm {

// The progress ring of the timer: 220 × 220 logical pixels, stroke 11 with round caps, the phase
// colour on a faint track of the same colour, with a soft glow of that colour around the arc. The
// widget is a little larger than the ring so the glow has room. It repaints only when the value or
// the colour changes.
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

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void requestRepaint();

  double value_ = 1.0;
  QColor color_;
  int repaintRequests_ = 0;
};

}  // namespace qm
