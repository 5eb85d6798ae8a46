/*
 * Draws a line chart of buckets with a one-line readout above it and an optional horizontal scroll
 * bar below. setData stores the buckets and either keeps the scroll position and animates values
 * from the old to the new figures (same bucket count and scroll mode) or jumps to the new figures
 * at the left end. Geometry is derived on demand from the size, scroll offset and chartScale; the
 * static picture (grid, labels, line, axis, scroll hint) is rendered into a pixmap that
 * invalidate() marks stale, and paintEvent overlays only the touched bucket's guide and marker.
 * Mouse, wheel and keys all end in setTouched, which refreshes the readout.
 */
#include "features/history/line_chart_view.h"

#include "core/theme/app_theme.h"
#include "features/history/logic/chart_logic.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qm::history {
namespace {

// Fixed layout: a 20 high readout, a 1 pixel divider, a 232 high canvas and 10 below it for the
// scroll bar, 263 in all.
constexpr int kCanvasHeight = 232;
constexpr int kReadoutHeight = 20;
constexpr int kHintWidth = 24;

QFont labelFont() {
  QFont f = appFont(TextStyle::LabelSmall);
  f.setPixelSize(10);
  return f;
}

}  // namespace

// Index of the slot containing x, where slot i runs from x0 + i × slot to x0 + (i + 1) × slot:
// with x0 = 40 and slot 30, x = 95 gives 55 / 30 − 0.5 ≈ 1.33, rounded to 1. An x outside every
// slot, or no buckets or slots, gives -1.
int ChartGeometry::indexAt(double x) const {
  if (count <= 0 || slot <= 0) return -1;
  const int i = int(std::lround((x - x0) / slot - 0.5));
  return i >= 0 && i < count ? i : -1;
}

// ---------------------------------------------------------------------------------------------------

ChartReadout::ChartReadout(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setFixedHeight(kReadoutHeight);
  setObjectName(QStringLiteral("chartReadout"));
  // A 160 ms ramp from 0 to 1 stored in fade_; each step repaints the cross-fade.
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(160);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fade_ = v.toDouble();
    update();
  });
}

// The key is (index, value), or empty when there are no pieces. An identical key and text is a
// no-op. The old text is kept in previous_ for the cross-fade, and the fade restarts only when the
// key changes; a text change at the same point swaps in place.
void ChartReadout::setReadout(int index, double value, const QStringList& pieces) {
  std::optional<std::pair<int, double>> key;
  if (!pieces.isEmpty()) key = std::make_pair(index, value);
  if (key == key_ && pieces == current_) return;
  const bool changedPoint = key != key_;
  key_ = key;
  previous_ = current_;
  current_ = pieces;
  setAccessibleName(text());
  if (changedPoint) {
    animation_->stop();
    fade_ = 0;
    animation_->start();
  }
  update();
}

void ChartReadout::paintPieces(QPainter& p, const QStringList& pieces, qreal opacity) const {
  if (pieces.isEmpty() || opacity <= 0) return;
  QFont f = appFont(TextStyle::LabelMedium);
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  const QFontMetricsF fm(f);
  const QString sep = QStringLiteral("  ·  ");
  double width = 0;
  // Total width of all pieces plus one separator before each piece after the first, so the row can
  // be centred.
  for (int i = 0; i < pieces.size(); ++i) width += fm.horizontalAdvance(pieces[i]) + (i ? fm.horizontalAdvance(sep) : 0);
  double x = (this->width() - width) / 2;
  // Baseline that centres the ascent-to-descent box vertically in the readout.
  const double y = (height() + fm.ascent() - fm.descent()) / 2;
  p.setOpacity(opacity);
  for (int i = 0; i < pieces.size(); ++i) {
    if (i) {
      p.setPen(theme_.theme().hint);
      p.drawText(QPointF(x, y), sep);
      x += fm.horizontalAdvance(sep);
    }
    p.setPen(theme_.theme().primary);
    p.drawText(QPointF(x, y), pieces[i]);
    x += fm.horizontalAdvance(pieces[i]);
  }
}

void ChartReadout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Cross-fade: the old text fades out along InQuad and the new one in along OutQuad; at fade_ =
  // 0.5 both stand at opacity 0.75. Once fade_ reaches 1 the old text is not drawn.
  if (fade_ < 1.0) paintPieces(p, previous_, 1.0 - QEasingCurve(QEasingCurve::InQuad).valueForProgress(fade_));
  paintPieces(p, current_, QEasingCurve(QEasingCurve::OutQuad).valueForProgress(fade_));
}

// ---------------------------------------------------------------------------------------------------

LineChartView::LineChartView(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("lineChart"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  readout_ = new ChartReadout(theme, this);
  scrollBar_ = new QScrollBar(Qt::Horizontal, this);
  scrollBar_->setObjectName(QStringLiteral("lineChartScroll"));
  scrollBar_->hide();
  // Scroll bar moves feed setScrollOffset, which writes the value back; its equality check ends
  // that round trip.
  connect(scrollBar_, &QScrollBar::valueChanged, this, &LineChartView::setScrollOffset);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(150);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  // Each animation step moves progress_, which shownValue uses to blend values, and drops the
  // pixmap cache.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    invalidate();
  });
  connect(&theme_, &ThemeController::paletteChanged, this, &LineChartView::invalidate);
  // The scroll bar, when there is one, sits under the canvas.
  setFixedHeight(kReadoutHeight + 1 + kCanvasHeight + 10);
}

LineChartView::~LineChartView() = default;

void LineChartView::setData(QList<ChartBucket> buckets, std::optional<QList<ChartBucket>> averages,
                            std::optional<int> stride, bool scrollable) {
  // Same shape means the same bucket count and scroll mode; only then is there something to tween
  // from and is the scroll position kept.
  const bool sameShape = buckets.size() == buckets_.size() && scrollable == scrollable_;
  from_.clear();
  if (sameShape) {
    // Captured before buckets_ is replaced, because shownValue reads the old buckets; values
    // mid-animation become the new starting points.
    for (int i = 0; i < buckets_.size(); ++i) from_.append(shownValue(i));
  }
  const bool startAtLeft = !sameShape;
  buckets_ = std::move(buckets);
  averages_ = std::move(averages);
  stride_ = stride;
  scrollable_ = scrollable;
  if (startAtLeft) scroll_ = 0;
  // A touched index past the new end is dropped, and setTouched below rebuilds the readout for the
  // new values.
  if (touched_ >= buckets_.size()) touched_ = -1;
  syncScrollBar();
  animation_->stop();
  // The tween runs only while the chart is visible; otherwise the final values show at once.
  if (sameShape && isVisible()) {
    progress_ = 0;
    animation_->start();
  } else {
    progress_ = 1;
  }
  setTouched(touched_);
  invalidate();
}

double LineChartView::shownValue(int index) const {
  const double to = buckets_[index].value;
  // Blends from the recorded start to the target: from 4 to 10 at progress 0.5 shows 7. An index
  // without a start value shows the target directly.
  if (progress_ >= 1.0 || index >= from_.size()) return to;
  return from_[index] + (to - from_[index]) * progress_;
}

QRect LineChartView::canvasRect() const {
  return QRect(0, kReadoutHeight + 1, width(), kCanvasHeight);
}

int LineChartView::maxScroll() const {
  if (!scrollable_) return 0;
  // Scrolling content is one fixed slot per bucket; the scroll range is whatever exceeds the plot
  // width, never negative, and 0 when not scrollable.
  const int content = int(buckets_.size()) * ChartGeometry::kScrollSlot;
  const int view = width() - ChartGeometry::kAxisWidth - ChartGeometry::kRightPad;
  return std::max(0, content - view);
}

void LineChartView::setScrollOffset(int offset) {
  // Clamped to the current range; an unchanged offset returns early, which stops the feedback loop
  // with the scroll bar.
  offset = std::clamp(offset, 0, maxScroll());
  if (offset == scroll_) return;
  scroll_ = offset;
  scrollBar_->setValue(offset);
  invalidate();
}

bool LineChartView::showsScrollHint() const {
  // The hint shows while more than 4 pixels of content remain to the right.
  return scrollable_ && maxScroll() - scroll_ > 4;
}

// Called after data and size changes, since both move maxScroll; it also clamps scroll_ so a wider
// widget or fewer buckets cannot leave the view past the end. One page is a plot width, one step a
// slot.
void LineChartView::syncScrollBar() {
  const int max = maxScroll();
  scrollBar_->setVisible(scrollable_ && max > 0);
  scrollBar_->setRange(0, max);
  scrollBar_->setPageStep(std::max(1, width() - ChartGeometry::kAxisWidth));
  scrollBar_->setSingleStep(ChartGeometry::kScrollSlot);
  scroll_ = std::clamp(scroll_, 0, max);
  scrollBar_->setValue(scroll_);
}

ChartGeometry LineChartView::geometry() const {
  ChartGeometry g;
  const QRect c = canvasRect();
  g.plot = QRectF(ChartGeometry::kAxisWidth, c.top() + ChartGeometry::kTopPad,
                  std::max(0, c.width() - ChartGeometry::kAxisWidth - ChartGeometry::kRightPad),
                  std::max(0, c.height() - ChartGeometry::kTopPad - ChartGeometry::kBottomAxis));
  g.count = int(buckets_.size());
  // Scrollable charts use the fixed slot and shift the first bucket left by the scroll offset;
  // otherwise the plot width is split evenly, with slot 0 when empty so indexAt returns -1.
  if (scrollable_) {
    g.slot = ChartGeometry::kScrollSlot;
    g.x0 = g.plot.left() - scroll_;
  } else {
    g.slot = g.count > 0 ? g.plot.width() / g.count : 0;
    g.x0 = g.plot.left();
  }
  const ChartScale scale = chartScale(buckets_);
  g.top = scale.top;
  g.interval = scale.interval;
  return g;
}

void LineChartView::invalidate() {
  // Every change to the static picture comes through here, so the next paint re-renders the
  // pixmap.
  cacheValid_ = false;
  update();
}

void LineChartView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The readout spans the top; the scroll bar takes the bottom 8 pixels from the axis column to
  // the right edge, and the range is re-synced since the width changed.
  readout_->setGeometry(0, 0, width(), kReadoutHeight);
  scrollBar_->setGeometry(ChartGeometry::kAxisWidth, height() - 8, width() - ChartGeometry::kAxisWidth, 8);
  syncScrollBar();
  invalidate();
}

// Order matters: background and grid first, then the scrolling labels and line clipped to the plot
// columns, then the fixed axis painted over whatever scrolled under it, and the scroll hint last.
void LineChartView::renderStatic(QPixmap& into, const ChartGeometry& g) const {
  const AppTheme& t = theme_.theme();
  QPainter p(&into);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect c = canvasRect();
  p.fillRect(rect(), t.background);
  // The divider under the readout.
  p.fillRect(QRect(0, kReadoutHeight, width(), 1), theme_.palette().border);

  // Grid lines at every tick and the bottom border, across the visible plot.
  const QColor grid = theme_.palette().border;
  // Grid lines start at the first interval because the baseline is drawn separately below;
  // rounding and adding 0.5 centres each 1 pixel line on a pixel row so it stays sharp.
  for (int v = g.interval; v <= g.top; v += g.interval) {
    p.setPen(QPen(grid, 1));
    p.drawLine(QPointF(g.plot.left(), std::round(g.yOf(v)) + 0.5), QPointF(g.plot.right(), std::round(g.yOf(v)) + 0.5));
  }
  p.setPen(QPen(t.outline, 1));
  p.drawLine(QPointF(g.plot.left(), g.plot.bottom() + 0.5), QPointF(g.plot.right(), g.plot.bottom() + 0.5));

  // Everything that scrolls is clipped to the plot's columns.
  p.save();
  // The labels may use the strip under the canvas that the scroll bar leaves free.
  p.setClipRect(QRectF(g.plot.left(), c.top(), g.plot.width() + ChartGeometry::kRightPad, height() - c.top()));
  p.setFont(labelFont());
  p.setPen(t.hint);
  const QFontMetricsF fm(p.font());
  const double line = labelFont().pixelSize() * 1.1;
  for (int i = 0; i < g.count; ++i) {
    // Labels are skipped by stride, and also when their bucket lies more than a slot outside the
    // visible plot.
    if (!labelShown(i, g.count, stride_)) continue;
    const double cx = g.xOf(i);
    if (cx < g.plot.left() - g.slot || cx > g.plot.right() + g.slot) continue;
    // A label may span up to three lines, split on newlines; extra lines are dropped.
    const QStringList lines = buckets_[i].label.split(QLatin1Char('\n')).mid(0, 3);
    double y = g.plot.bottom() + 6 + fm.ascent();
    for (const QString& l : lines) {
      const QString shown = fm.elidedText(l, Qt::ElideRight, std::max(g.slot, 40.0));
      const double w = fm.horizontalAdvance(shown);
      // Centred under the bucket, but the first and last labels stay inside the plot.
      const double x = std::clamp(cx - w / 2, g.x0, std::max(g.x0, g.x0 + g.count * g.slot + ChartGeometry::kRightPad - w));
      p.drawText(QPointF(x, y), shown);
      y += line;
    }
  }
  // Only the first plottedCount buckets are joined; the area under the line is closed down to the
  // baseline and filled at alpha 28, then the line and dots with a background-coloured ring are
  // drawn over it.
  const int plotted = plottedCount(buckets_);
  if (plotted > 0) {
    QPainterPath path;
    for (int i = 0; i < plotted; ++i) {
      const QPointF pt(g.xOf(i), g.yOf(shownValue(i)));
      if (i == 0) path.moveTo(pt);
      else path.lineTo(pt);
    }
    QPainterPath area = path;
    area.lineTo(g.xOf(plotted - 1), g.plot.bottom());
    area.lineTo(g.xOf(0), g.plot.bottom());
    area.closeSubpath();
    QColor fill = t.primary;
    fill.setAlpha(28);
    p.fillPath(area, fill);
    p.setPen(QPen(t.primary, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(t.background, 1.5));
    p.setBrush(t.primary);
    for (int i = 0; i < plotted; ++i) p.drawEllipse(QPointF(g.xOf(i), g.yOf(shownValue(i))), 3.5, 3.5);
  }
  p.restore();

  // The fixed left axis stands over whatever scrolled under it.
  p.fillRect(QRectF(0, c.top(), ChartGeometry::kAxisWidth, c.height()), t.background);
  p.setFont(labelFont());
  p.setPen(t.hint);
  for (int v = 0; v <= g.top; v += g.interval) {
    const QRectF box(0, g.yOf(v) - 8, ChartGeometry::kAxisWidth - 6, 16);
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
  }

  // A fade to the background at the right edge with a chevron tells that more buckets lie to the
  // right.
  if (showsScrollHint()) {
    const QRectF strip(width() - kHintWidth, g.plot.top(), kHintWidth, c.bottom() - g.plot.top());
    QLinearGradient fade(strip.topLeft(), strip.topRight());
    QColor clear = t.background;
    clear.setAlpha(0);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, t.background);
    p.fillRect(strip, fade);
    p.setPen(QPen(t.hint, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF m(strip.right() - 8, strip.center().y());
    p.drawPolyline(QList<QPointF>{m + QPointF(-3, -5), m, m + QPointF(-3, 5)});
  }
}

void LineChartView::paintEvent(QPaintEvent*) {
  const ChartGeometry g = geometry();
  const qreal dpr = devicePixelRatioF();
  // The pixmap is rebuilt when invalidated or when size × device pixel ratio no longer matches,
  // e.g. after a resize or a move to a screen with another scale; hover changes alone reuse it.
  if (!cacheValid_ || cache_.size() != size() * dpr) {
    cache_ = QPixmap(size() * dpr);
    cache_.setDevicePixelRatio(dpr);
    renderStatic(cache_, g);
    cacheValid_ = true;
  }
  QPainter p(this);
  p.drawPixmap(0, 0, cache_);
  const AppTheme& t = theme_.theme();
  if (touched_ >= 0 && touched_ < g.count) {
    const double x = g.xOf(touched_);
    // The guide is drawn only while the touched bucket is within the visible plot, give or take a
    // pixel.
    if (x >= g.plot.left() - 1 && x <= g.plot.right() + 1) {
      p.setRenderHint(QPainter::Antialiasing);
      QColor guide = t.primary;
      guide.setAlpha(90);
      p.setPen(QPen(guide, 1, Qt::DashLine));
      p.drawLine(QPointF(x, g.plot.top()), QPointF(x, g.plot.bottom()));
      // Buckets past the plotted ones get the guide but no marker, as no point of the line stands
      // there.
      if (touched_ < plottedCount(buckets_)) {
        QColor halo = t.primary;
        halo.setAlpha(50);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        const QPointF pt(x, g.yOf(shownValue(touched_)));
        p.drawEllipse(pt, 9, 9);
        p.setBrush(t.primary);
        p.setPen(QPen(t.background, 2));
        p.drawEllipse(pt, 5, 5);
      }
    }
  }
  // The focus ring shows only while nothing is touched; a touched bucket's guide marks the focus
  // instead.
  if (hasFocus() && touched_ < 0) {
    p.setPen(QPen(t.primary, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(canvasRect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

void LineChartView::setTouched(int index) {
  // An index past the end becomes -1, which empties the readout.
  if (index >= buckets_.size()) index = -1;
  const bool moved = index != touched_;
  touched_ = index;
  if (index < 0) {
    readout_->setReadout(-1, 0, {});
  } else {
    const Readout r = readoutFor(buckets_, averages_.value_or(QList<ChartBucket>{}), index);
    QStringList pieces;
    // Only non-empty parts of readoutFor are passed, in label, count, average order; keying by
    // index and current value lets a new value at the same index restart the fade.
    if (!r.label.isEmpty()) pieces << r.label;
    if (!r.count.isEmpty()) pieces << r.count;
    if (!r.average.isEmpty()) pieces << r.average;
    readout_->setReadout(index, buckets_[index].value, pieces);
  }
  // Only the canvas is repainted, and only when the index moved; the readout repaints itself.
  if (moved) update(canvasRect());
}

void LineChartView::touchAt(const QPointF& pos) {
  // A pointer over the axis column or outside the canvas clears the touch.
  if (!canvasRect().contains(pos.toPoint()) || pos.x() < ChartGeometry::kAxisWidth) {
    setTouched(-1);
    return;
  }
  setTouched(geometry().indexAt(pos.x()));
}

void LineChartView::mouseMoveEvent(QMouseEvent* e) {
  touchAt(e->position());
}

void LineChartView::mousePressEvent(QMouseEvent* e) {
  touchAt(e->position());
}

void LineChartView::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  // A point chosen by keyboard stays while the chart has focus; likewise focus loss keeps a
  // hovered point.
  if (!hasFocus()) setTouched(-1);
}

void LineChartView::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (!underMouse()) setTouched(-1);
  update();
}

void LineChartView::wheelEvent(QWheelEvent* e) {
  // The vertical wheel belongs to the page. A horizontal wheel (or Shift with the vertical one, which
  // some platforms turn into a horizontal delta themselves) moves the buckets.
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const QPoint pixels = e->pixelDelta();
  const QPoint angle = e->angleDelta();
  // Pixel deltas are preferred when present; otherwise the angle delta is halved, so a 120 unit
  // notch moves 60 pixels.
  const int dx = !pixels.isNull() ? pixels.x() : angle.x() / 2;
  const int dy = !pixels.isNull() ? pixels.y() : angle.y() / 2;
  // A horizontal delta wins; the vertical one is used only with Shift and no horizontal delta.
  const int d = dx != 0 ? dx : (shift ? dy : 0);
  if (d == 0 || !scrollable_ || maxScroll() == 0) {
    // Nothing sideways here: the page has it (a Shift+wheel too, as its vertical wheel).
    e->ignore();
    return;
  }
  // Taken even at an end: a sideways gesture never scrolls the page.
  setScrollOffset(scroll_ - d);
  touchAt(e->position());
  e->accept();
}

void LineChartView::keyPressEvent(QKeyEvent* e) {
  const int n = int(buckets_.size());
  if (n == 0) return QWidget::keyPressEvent(e);
  // With nothing touched, the first arrow press picks the last plotted bucket, or bucket 0 when
  // none is plotted.
  const int start = touched_ >= 0 ? touched_ : std::max(0, plottedCount(buckets_) - 1);
  int next = touched_;
  switch (e->key()) {
    case Qt::Key_Left: next = touched_ < 0 ? start : std::max(0, touched_ - 1); break;
    case Qt::Key_Right: next = touched_ < 0 ? start : std::min(n - 1, touched_ + 1); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = n - 1; break;
    case Qt::Key_Escape:
      // Escape with nothing touched is passed on so a parent can handle it.
      if (touched_ < 0) return QWidget::keyPressEvent(e);
      next = -1;
      break;
    default: return QWidget::keyPressEvent(e);
  }
  setTouched(next);
  if (next >= 0 && scrollable_) {
    // Keep the chosen bucket in view.
    const ChartGeometry g = geometry();
    const double x = g.xOf(next);
    // Scrolls just enough to bring the chosen slot's edge inside the plot: a slot starting 10
    // pixels left of the plot scrolls back by 10.
    if (x - g.slot / 2 < g.plot.left()) setScrollOffset(int(scroll_ - (g.plot.left() - (x - g.slot / 2))));
    else if (x + g.slot / 2 > g.plot.right()) setScrollOffset(int(scroll_ + (x + g.slot / 2 - g.plot.right())));
  }
  e->accept();
}

bool LineChartView::event(QEvent* e) {
  // The chart shows no tooltip of its own: the readout line says it.
  if (e->type() == QEvent::ToolTip) return true;
  return QWidget::event(e);
}

}  // namespace qm::history
