#pragma once

// Painted parts of the history page: the tag bars and the ranking of potatoes. Both draw one row per
// entry (no widget per row), name their rows to screen readers and show full texts as tooltips.

#include "features/history/logic/detail_logic.h"
#include "features/history/logic/history_logic.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;

namespace qm {

class AppLocalizations;
class ThemeController;

namespace history {

// A row of chips that scrolls sideways when it is wider than the page: the wheel (either direction,
// with or without Shift) and a drag move it, and the checked chip is kept in view whenever it changes
// or the strip is resized. The strip itself takes no focus; its chips do. A drag never clicks a chip.
class ChipStrip final : public QScrollArea {
  Q_OBJECT
 public:
  explicit ChipStrip(QWidget* parent = nullptr);
  // Sets the row of chips (the strip owns it); its layout decides their order and spacing.
  void setRow(QWidget* row);
  // Scrolls the least needed to show `chip` whole, with a margin.
  void reveal(QWidget* chip);
  // Follows the chip as it becomes the checked one.
  void track(QAbstractButton* chip);

 protected:
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QPointer<QAbstractButton> current_;
  bool pressed_ = false;
  bool dragging_ = false;
  int pressX_ = 0;
  int pressValue_ = 0;
};

// Tomatoes of a period per tag as horizontal bars: "#tag" (or "No tag" in italics), a track with a bar
// of count ÷ largest count, a tomato and the count. Nothing shows when every count is 0.
class TagBarChart final : public QWidget {
  Q_OBJECT
 public:
  TagBarChart(ThemeController& theme, QWidget* parent = nullptr);
  void setSlices(QList<TagSlice> slices, std::shared_ptr<const AppLocalizations> strings);
  const QList<TagSlice>& slices() const { return slices_; }
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QString nameOf(const TagSlice& s) const;

  ThemeController& theme_;
  QList<TagSlice> slices_;
  std::shared_ptr<const AppLocalizations> strings_;
};

// The top potatoes of a period, one row each: a 22 px place badge in the medal colour of places 1 to
// 3 (the hint colour below them), filled with a faint tint for a done potato and an outlined ring for
// an open one; the tags and title; under it "○ Open" or "✓ Done", when it was added and, once done,
// completed (moved to a line of its own when the row is too narrow); a subtask's parent after "↳ ";
// and its tomatoes at the right. A deleted task keeps its place, struck through, without an open/done
// mark.
class RankList final : public QWidget {
  Q_OBJECT
 public:
  RankList(ThemeController& theme, QWidget* parent = nullptr);
  void setRows(QList<RankRow> rows, std::shared_ptr<const AppLocalizations> strings);
  const QList<RankRow>& rows() const { return rows_; }
  QSize sizeHint() const override;
  // Where a row's lines lie at the current width (tests and painting read the same layout).
  struct RowLayout {
    int top = 0;
    int height = 0;
    QStringList metaLines;  // the second line, or two when the row is too narrow for one
  };
  const QList<RowLayout>& rowLayouts() const { return layout_; }
  // The badge of a row, in the list's coordinates.
  QRectF badgeRect(int row) const;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  int rowAt(int y) const;
  void relayout();
  double textRight(const RankRow& r) const;

  ThemeController& theme_;
  QList<RankRow> rows_;
  QList<RowLayout> layout_;
  std::shared_ptr<const AppLocalizations> strings_;
  int hovered_ = -1;
};

// Paints a ranking place: a circle of `diameter` in the medal colour of places 1 to 3 (else the hint
// colour), filled with a faint tint of it when `filled`, else an outlined ring, with the number in it.
void paintRankBadge(QPainter& p, const QRectF& box, int place, bool filled, ThemeController& theme);
// The colour of a place: gold, silver and bronze for 1 to 3, none below.
std::optional<QColor> medalColour(int place, ThemeController& theme);

// Draws the pieces of a rich name from `left` on the baseline `y`, tag pieces in the accent colour and
// semibold, the others in `ink`, elided to `right`. Returns where the text ended.
double paintNameSpans(QPainter& p, const QList<NameSpan>& spans, double left, double y, double right, const QFont& font,
                      const QColor& accent, const QColor& ink);

// Draws "#tag " pieces in the accent colour and semibold, then the title, from `left` on the baseline
// `y`, elided to `right`. Returns where the text ended.
double paintTaggedTitle(QPainter& p, const QStringList& tags, const QString& title, double left, double y, double right,
                        const QFont& font, const QColor& accent, const QColor& ink);

}  // namespace history
}  // namespace qm
