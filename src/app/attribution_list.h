#pragma once

// The list of the attribution sheet: the "no task" row, the task rows (with their subtasks while
// unfolded), the completed-during section and the future section, as a keyed model (updated by diff,
// so the scroll position and current row survive every tick of the selection) painted by a delegate.

#include "features/tasks/keyed_rows_model.h"
#include "features/tasks/painted_list_view.h"
#include "features/tasks/task_row_delegate.h"

#include <QListView>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <memory>
#include <optional>

namespace qm {

class AppLocalizations;

enum class AttributionRowKind { NoTask, Task, CompletedHeader, FutureHeader };

struct AttributionRow {
  AttributionRowKind kind = AttributionRowKind::Task;
  QString key;
  qm::Task task;
  bool subtask = false;           // indented, smaller, no tags
  int activeSubtasks = 0;         // top-level rows: open live subtasks
  bool showsSubtasks = false;     // the subtasks are listed under it
  bool completedSection = false;  // flat, never struck through
  QString parentLine;             // completed-section subtasks: the parent's title with its tags
  bool selected = false;          // tinted and outlined (the no-task row: "none chosen")
  bool checked = false;           // marked complete or already completed
  int count = 0;                  // headers
  bool open = false;              // headers

  bool isTask() const { return kind == AttributionRowKind::Task; }
  bool operator==(const AttributionRow&) const = default;
  bool layoutDiffers(const AttributionRow& o) const {
    return kind != o.kind || subtask != o.subtask || parentLine.isEmpty() != o.parentLine.isEmpty();
  }
};

enum class AttributionElement { None, Row, Circle, Chip, Menu, Header };

class AttributionListModel final : public KeyedRowsModel<AttributionRow> {
  Q_OBJECT
 public:
  using KeyedRowsModel::KeyedRowsModel;
  void setRows(std::vector<AttributionRow> rows);
  void setStrings(std::shared_ptr<const AppLocalizations> strings) { strings_ = std::move(strings); }
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The height of all rows.
  int contentHeight() const;

 Q_SIGNALS:
  void rowHeightsChanged();

 private:
  std::shared_ptr<const AppLocalizations> strings_;
};

class AttributionRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit AttributionRowDelegate(QObject* parent = nullptr);
  void setColors(const TaskListColors& colors) { colors_ = colors; }
  void setStrings(std::shared_ptr<const AppLocalizations> strings) { strings_ = std::move(strings); }
  void setHover(const QString& key, AttributionElement element) {
    hoveredKey_ = key;
    hoveredElement_ = element;
  }
  void setFocusVisible(bool visible) { focusVisible_ = visible; }
  // Quarter turn of the completed section's chevron, 0..1.
  void setCompletedTurn(qreal t) { completedTurn_ = t; }

  static int rowHeight(const AttributionRow& row);
  struct Geometry {
    QRectF circle, title, second, chip, menu;
  };
  Geometry geometry(const QRectF& rect, const AttributionRow& row) const;
  AttributionElement hitTest(const QRectF& rect, const AttributionRow& row, const QPointF& pos) const;
  QString toolTip(const AttributionRow& row, AttributionElement element) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TaskListColors colors_;
  std::shared_ptr<const AppLocalizations> strings_;
  QString hoveredKey_;
  AttributionElement hoveredElement_ = AttributionElement::None;
  bool focusVisible_ = false;
  qreal completedTurn_ = 0;
  QFont titleFont_, subFont_, metaFont_, headerFont_, chipFont_;
};

class AttributionListView final : public PaintedListView {
  Q_OBJECT
 public:
  explicit AttributionListView(QWidget* parent = nullptr);
  void setListModel(AttributionListModel* model);
  AttributionRowDelegate* rowDelegate() const { return delegate_; }
  // The rectangle of an element of a row in viewport coordinates.
  QRect elementRect(const QString& key, AttributionElement element) const;
  QString currentKey() const;

 Q_SIGNALS:
  void activated(const QString& key, qm::AttributionElement element);
  void menuRequested(const QString& key, const QPoint& globalPos);
  void expandRequested(const QString& key, bool expanded);

 protected:
  QString keyOfRow(int row) const override;
  int rowOfKey(const QString& key) const override;
  int elementAt(const QModelIndex& index, const QPoint& pos) const override;
  QRect elementArea(const QString& key, int element) const override;
  QString toolTipFor(const QModelIndex& index, int element) const override;
  void onElementClicked(const QString& key, int element) override;
  void hoverChanged(const QString& oldKey) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  AttributionListModel* model_ = nullptr;
  AttributionRowDelegate* delegate_ = nullptr;
  QVariantAnimation turn_;
  bool completedOpen_ = false;
};

}  // namespace qm
