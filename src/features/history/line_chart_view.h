#pragma once

#include "features/history/logic/history_logic.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollBar;
class QVariantAnimation;

namespace qm {

class ThemeController;

namespace history {

class ChartReadout;

// Where everything of the chart canvas sits, computed once per paint and per pointer event so that
// painting and hit-testing cannot disagree.
struct ChartGeometry {
  static constexpr int kAxisWidth = 28;
  static constexpr int kBottomAxis = 38;
  static constexpr int kTopPad = 10;
  static constexpr int kRightPad = 10;
  static constexpr int kScrollSlot = 56;

  QRectF plot;      // the visible plotting area (right of the axis column, above the bottom axis)
  double x0 = 0;    // left edge of bucket 0's slot, scrolled
  double slot = 0;  // width of one bucket
  int count = 0;
  int top = 4;
  int interval = 1;

  double xOf(int index) const { return x0 + (index + 0.5) * slot; }
  double yOf(double value) const { return plot.bottom() - value / top * plot.height(); }
  // The bucket nearest to x, or -1 outside the buckets.
  int indexAt(double x) const;
};

// The count of tomatoes per bucket as a line over the bucket labels, with a readout above it of the
// bucket under the pointer (or chosen with the arrow keys): its label, count and daily average.
// Future buckets keep their place and label but get no point. When scrollable the buckets are 56 px
// wide and scroll sideways under a fixed left axis, with a fading hint at the right edge while more
// than 4 px remain. Painting is cached: moving the pointer repaints the readout and one marker only.
class LineChartView final : public QWidget {
  Q_OBJECT
 public:
  explicit LineChartView(ThemeController& theme, QWidget* parent = nullptr);
  ~LineChartView() override;

  // Replaces what is drawn. Averages, when given, hold one entry per bucket. Values of the same
  // number of buckets move to their new height over 150 ms.
  void setData(QList<ChartBucket> buckets, std::optional<QList<ChartBucket>> averages, std::optional<int> stride,
               bool scrollable);

  const QList<ChartBucket>& buckets() const { return buckets_; }
  bool isScrollable() const { return scrollable_; }
  int scrollOffset() const { return scroll_; }
  int maxScroll() const;
  void setScrollOffset(int offset);
  // The touched bucket, or -1.
  int touched() const { return touched_; }
  void setTouched(int index);
  ChartGeometry geometry() const;
  // Whether the right-edge hint shows.
  bool showsScrollHint() const;
  ChartReadout* readout() const { return readout_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  QRect canvasRect() const;
  void invalidate();
  void renderStatic(QPixmap& into, const ChartGeometry& g) const;
  void syncScrollBar();
  void touchAt(const QPointF& pos);
  double shownValue(int index) const;

  ThemeController& theme_;
  ChartReadout* readout_;
  QScrollBar* scrollBar_;
  QList<ChartBucket> buckets_;
  QList<double> from_;  // values at the start of the animation
  std::optional<QList<ChartBucket>> averages_;
  std::optional<int> stride_;
  bool scrollable_ = false;
  int scroll_ = 0;
  int touched_ = -1;
  double progress_ = 1.0;
  QVariantAnimation* animation_;
  QPixmap cache_;
  bool cacheValid_ = false;
};

// The line above the chart: the touched bucket's label, count and average, centred; a change of
// bucket cross-fades over 160 ms (the new text eases out in, the old eases in out).
class ChartReadout final : public QWidget {
  Q_OBJECT
 public:
  ChartReadout(ThemeController& theme, QWidget* parent = nullptr);
  // Empty pieces clear the line.
  void setReadout(int index, double value, const QStringList& pieces);
  QString text() const { return current_.join(QStringLiteral("  ·  ")); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void paintPieces(QPainter& p, const QStringList& pieces, qreal opacity) const;

  ThemeController& theme_;
  QStringList current_;
  QStringList previous_;
  std::optional<std::pair<int, double>> key_;
  double fade_ = 1.0;
  QVariantAnimation* animation_;
};

}  // namespace history
}  // namespace qm
