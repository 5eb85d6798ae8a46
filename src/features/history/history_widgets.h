#pragma once

// Painted parts of the history page: the tag bars and the ranking of potatoes. Both draw one row per
// entry (no widget per row), name their rows to screen readers and show full texts as tooltips.

#include "features/history/logic/history_logic.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

namespace qm {

class AppLocalizations;
class ThemeController;

namespace history {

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

// The top potatoes of a period: place, tags and title (a subtask's parent under it), whether it is
// done, and its tomatoes. A deleted task keeps its place, struck through, without an open/done mark.
class RankList final : public QWidget {
  Q_OBJECT
 public:
  RankList(ThemeController& theme, QWidget* parent = nullptr);
  void setRows(QList<RankRow> rows, std::shared_ptr<const AppLocalizations> strings);
  const QList<RankRow>& rows() const { return rows_; }
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  int rowAt(int y) const;

  ThemeController& theme_;
  QList<RankRow> rows_;
  std::shared_ptr<const AppLocalizations> strings_;
  int hovered_ = -1;
};

// Draws "#tag " pieces in the accent colour and semibold, then the title, from `left` on the baseline
// `y`, elided to `right`. Returns where the text ended.
double paintTaggedTitle(QPainter& p, const QStringList& tags, const QString& title, double left, double y, double right,
                        const QFont& font, const QColor& accent, const QColor& ink);

}  // namespace history
}  // namespace qm
