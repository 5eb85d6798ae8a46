#pragma once

#include <QColor>
#include <QWidget>

namespace qm {

// The remaining time ("25:00") in tabular figures: every digit is drawn centred in a cell as wide as
// the widest digit of the font, so the text never shifts while it counts down, whatever the font
// offers. The background is filled (the widget sits inside the ring and repaints alone). It repaints
// only when the text, font or colours change.
class ClockText final : public QWidget {
  Q_OBJECT
 public:
  explicit ClockText(QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  void setColors(const QColor& ink, const QColor& background);
  int repaintRequests() const { return repaintRequests_; }

  // Width of `text` when each digit takes the widest digit's advance.
  static qreal tabularWidth(const QFontMetricsF& metrics, const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void requestRepaint();

  QString text_;
  QColor ink_;
  QColor background_;
  int repaintRequests_ = 0;
};

}  // namespace qm
