#pragma once

// Paints the rows of the task list (headers, tasks, subtasks) without a widget per row. Every
// element of a row has a rectangle computed by geometry(), which painting and hit-testing share, so
// what is drawn is what is clicked. Work per row is the same whatever the length of the list.

#include "features/tasks/tag_title.h"
#include "features/tasks/task_list_model.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QPainter;

namespace qm {

struct AppPalette;
struct AppTheme;

class AppLocalizations;

// Colours of the rows, taken from the theme (never literals).
struct TaskListColors {
  QColor primary, onPrimary, ink, hint, error, onError, warning, surface, background, border, shadow;

  // The colours of a theme, with the palette (which blends while the theme changes) for the muted,
  // error, warning and border ones.
  static TaskListColors from(const AppTheme& theme, const AppPalette& palette);
};

// A row's completion circle in `circle`: a hint-coloured ring, or filled with the primary colour and
// a check mark when `done`. The task list and the attribution sheet draw it the same way.
void paintCompletionCircle(QPainter& p, const QRectF& circle, bool done, const TaskListColors& colors);

// The parts of a row that react to the mouse.
enum class RowElement { None, Handle, Circle, Title, Progress, Repeat, Expand, Pin, Menu, Header };

struct RowGeometry {
  QRectF handle, circle, title, firstLine, secondLine, repeat, expand, pin, menu, progress;
};

// View state the delegate draws (owned by the view).
struct TaskRowViewState {
  QString hoveredKey;
  RowElement hoveredElement = RowElement::None;
  QString pressedKey;
  RowElement pressedElement = RowElement::None;
  // Drag handle fade: the row fading in and its opacity, the row fading out and its opacity.
  QString handleInKey;
  qreal handleIn = 0;
  QString handleOutKey;
  qreal handleOut = 0;
  QString draggedKey;         // drawn as an empty slot while it is lifted
  bool focusVisible = false;  // the current row is outlined (after keyboard use, not after a click)
};

class TaskRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TaskRowDelegate(const TaskRowViewState& state, QObject* parent = nullptr);

  void setColors(const TaskListColors& colors) { colors_ = colors; }
  const TaskListColors& colors() const { return colors_; }
  void setStrings(std::shared_ptr<const AppLocalizations> strings) { strings_ = std::move(strings); }
  // The time the deadline colours and reminder texts are computed for, read at each paint.
  void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

  // Rows are laid out for this width (the view's, set on every resize): a long title takes a second
  // line and the meta line wraps, so a row's height follows its width.
  void setRowWidth(int width);
  int rowWidth() const { return rowWidth_; }
  int rowHeight(const TaskRow& row) const;
  RowGeometry geometry(const QRectF& rect, const TaskRow& row) const;
  RowElement hitTest(const QRectF& rect, const TaskRow& row, const QPointF& pos) const;

  // Paints one row into `rect`; `lifted` draws it raised (while dragged).
  void paintRow(QPainter* p, const QRectF& rect, const TaskRow& row, bool hasFocus, bool isCurrent, bool lifted) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  struct MetaItem {
    int icon;  // TaskIcon
    QString text;
    QColor color;
    QRectF box;  // icon and text
    bool progress = false;
  };
  // The deadline, reminder and subtask progress flowed into lines of `area`'s width from its top-left:
  // an item that does not fit beside the previous ones starts a new line (never dropped), and an item
  // wider than a whole line is cut with an ellipsis.
  QList<MetaItem> metaItems(const QRectF& area, const TaskRow& row) const;
  // The title (tags in front) on one or two lines of `width`, after the overdue badge and with room
  // for the tomato count on its last line.
  struct TitleBlock {
    QList<QList<TitlePiece>> lines;
    TitleStyle style;
    qreal badgeWidth = 0;
    QString count;
    qreal countWidth = 0;
  };
  TitleBlock titleBlock(const TaskRow& row, qreal width) const;
  // Tooltip of an element of a row, in the current language (empty: none).
  QString toolTip(const TaskRow& row, RowElement element) const;

 private:
  void paintHeader(QPainter* p, const QRectF& rect, const TaskRow& row) const;
  void paintTask(QPainter* p, const QRectF& rect, const TaskRow& row) const;
  void paintElementHover(QPainter* p, const QRectF& box, const TaskRow& row, RowElement e) const;
  static int metaLineCount(const QList<MetaItem>& items);
  // Places the handle, the circle and the trailing controls in `g`; returns the text column between.
  QRectF placeControls(const QRectF& rect, const TaskRow& row, RowGeometry& g) const;
  int computeRowHeight(const TaskRow& row, int width) const;
  QDateTime now() const;

  const TaskRowViewState& state_;
  TaskListColors colors_;
  std::shared_ptr<const AppLocalizations> strings_;
  std::function<QDateTime()> now_;
  QFont titleFont_, subtitleFont_, metaFont_, badgeFont_, headerFont_, countFont_;
  int rowWidth_ = 360;
  // Heights by row key, valid for the width and the row's content they were measured for: a relayout
  // of 10,000 rows measures only what changed.
  struct CachedHeight {
    int width = 0;
    size_t signature = 0;
    int height = 0;
  };
  mutable QHash<QString, CachedHeight> heights_;
};

}  // namespace qm
