/*
 * Draws a time text in tabular figures: each digit sits centred in a cell as wide as the font's
 * widest digit, other characters keep their own advance. sizeHint and paintEvent measure with the
 * same digitCell and tabularWidth, so the width asked for is the width drawn.
 */
#include "features/timer/screen/clock_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

qreal digitCell(const QFontMetricsF& metrics) {
  qreal widest = 0;
  for (char16_t d = u'0'; d <= u'9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
  return widest;
}

}  // namespace

ClockText::ClockText(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("timerTime"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal ClockText::tabularWidth(const QFontMetricsF& metrics, const QString& text) {
  const qreal cell = digitCell(metrics);
  qreal w = 0;
  for (const QChar c : text) w += c.isDigit() ? cell : metrics.horizontalAdvance(c);
  return w;
}

QSize ClockText::sizeHint() const {
  const QFontMetricsF m(font());
  // Room for "000:00" so a long phase does not resize the widget.
  const qreal w = std::max(tabularWidth(m, text_), tabularWidth(m, QStringLiteral("00:00")));
  // Never narrower than "00:00", plus 4 pixels beside the rounded-up width.
  return {int(std::ceil(w)) + 4, int(std::ceil(m.height()))};
}

void ClockText::setText(const QString& text) {
  if (text == text_) return;
  // Digits changing in place keep the tabular width, so only a change of length, shorter as well
  // as longer, asks for a new size.
  const bool longer = text.size() != text_.size();
  text_ = text;
  setAccessibleName(text);
  if (longer) updateGeometry();
  requestRepaint();
}

void ClockText::setColors(const QColor& ink, const QColor& background) {
  if (ink == ink_ && background == background_) return;
  ink_ = ink;
  background_ = background;
  requestRepaint();
}

void ClockText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
    requestRepaint();
  }
  QWidget::changeEvent(event);
}

void ClockText::requestRepaint() {
  // Counts requests, not paints: update() may merge several into one paint.
  ++repaintRequests_;
  update();
}

void ClockText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font());
  p.setPen(ink_);
  const QFontMetricsF m(font());
  const qreal cell = digitCell(m);
  // Centres the whole text: a 100-pixel widget with an 80-pixel text starts at x = 10.
  qreal x = (width() - tabularWidth(m, text_)) / 2.0;
  const qreal baseline = (height() - m.height()) / 2.0 + m.ascent();
  for (const QChar c : text_) {
    const qreal advance = c.isDigit() ? cell : m.horizontalAdvance(c);
    const qreal glyph = m.horizontalAdvance(c);
    // A narrow digit is centred in its cell; other characters get an offset of zero.
    p.drawText(QPointF(x + (advance - glyph) / 2.0, baseline), QString(c));
    x += advance;
  }
}

}  // namespace qm
