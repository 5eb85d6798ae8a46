/*
 * Shows the attribution rows as a painted list. The model holds AttributionRow values, and the
 * delegate derives each row's height, element rectangles, hit areas, tooltips and painting from a
 * row. The view turns clicks and keys into signals that name rows by key, not by index. Heights
 * are fixed per row kind, so contentHeight is a plain sum, and rowHeightsChanged makes the view
 * lay out again. One geometry function serves painting, hit testing and elementRect, so what is
 * drawn, what is clicked and what is reported share the same rectangles.
 */
#include "app/attribution_list.h"

#include "core/theme/app_theme.h"
#include "data/repositories/tags.h"
#include "features/tasks/tag_title.h"
#include "features/tasks/task_icons.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qm {
namespace {

// Scales the existing alpha instead of replacing it: a color already at 0.5 given 0.5 ends at
// 0.25.
QColor alpha(QColor c, qreal a) {
  c.setAlphaF(c.alphaF() * a);
  return c;
}

// Any header that is not the completed one is worded as the future header, e.g. "Completed during
// this pomodoro (3)" or "Future · 5".
QString headerText(const AttributionRow& row, const AppLocalizations& s) {
  if (row.kind == AttributionRowKind::CompletedHeader)
    return pick(s, "Completed during this pomodoro (", "番茄期间完成的土豆（") + QString::number(row.count) +
           pick(s, ")", "）");
  return pick(s, "Future · ", "未来 · ") + QString::number(row.count) + pick(s, "", " 个");
}

}  // namespace

// ---- Model ----

void AttributionListModel::setRows(std::vector<AttributionRow> rows) {
  // The view is told to lay out again only when applyRows returns true.
  if (applyRows(std::move(rows))) Q_EMIT rowHeightsChanged();
}

// A sum of the fixed heights: a no-task row, one header and two subtask rows give 46 + 38 + 40 +
// 40 = 164 pixels.
int AttributionListModel::contentHeight() const {
  int h = 0;
  for (const auto& r : rows_) h += AttributionRowDelegate::rowHeight(r);
  return h;
}

QVariant AttributionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const AttributionRow& r = rows_[size_t(index.row())];
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  // Without strings, both roles return the bare task title, for headers and the no-task row as
  // well.
  if (!strings_) return r.task.title;
  const AppLocalizations& s = *strings_;
  switch (r.kind) {
    case AttributionRowKind::NoTask:
      return s.attributionNoTask() + (r.selected ? pick(s, ", selected", "，已选") : QString());
    case AttributionRowKind::CompletedHeader:
    case AttributionRowKind::FutureHeader:
      return headerText(r, s) + (r.open ? pick(s, ", expanded", "，已展开") : pick(s, ", collapsed", "，已收起"));
    case AttributionRowKind::Task:
      break;
  }
  // The display role gets only the tag-prefixed title; the accessible text goes on to add the
  // parent line, selected, done and the subtask count.
  QString text = tagPrefixedPlain(r.subtask, decodeTags(r.task.tags), r.task.title);
  if (role == Qt::DisplayRole) return text;
  if (!r.parentLine.isEmpty()) text += QStringLiteral(", ↳ ") + r.parentLine;
  if (r.selected) text += pick(s, ", selected", "，已选");
  if (r.checked) text += pick(s, ", done", "，已完成");
  if (r.activeSubtasks > 0)
    text += QStringLiteral(", ") + subtaskProgressText(0, r.activeSubtasks, s).section(QLatin1Char('/'), 1);
  return text;
}

Qt::ItemFlags AttributionListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- Delegate ----

AttributionRowDelegate::AttributionRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  // Subtask titles use the body font cut to 13 pixels.
  titleFont_ = appFont(TextStyle::BodyMedium);
  subFont_ = appFont(TextStyle::BodyMedium);
  subFont_.setPixelSize(13);
  metaFont_ = appFont(TextStyle::BodySmall);
  headerFont_ = appFont(TextStyle::LabelLarge);
  chipFont_ = appFont(TextStyle::LabelSmall);
}

// These heights must leave room for what geometry places: a parent line adds a second line under
// the title, so such rows need 58 pixels against 46 for a plain task.
int AttributionRowDelegate::rowHeight(const AttributionRow& row) {
  switch (row.kind) {
    case AttributionRowKind::NoTask:
      return 46;
    case AttributionRowKind::CompletedHeader:
    case AttributionRowKind::FutureHeader:
      return 38;
    case AttributionRowKind::Task:
      if (!row.parentLine.isEmpty()) return 58;
      return row.subtask ? 40 : 46;
  }
  // Reached only for a kind value outside the enum.
  return 46;
}

QSize AttributionRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  // The cast holds only while this delegate is used with an AttributionListModel.
  const auto* model = static_cast<const AttributionListModel*>(index.model());
  return QSize(0, rowHeight(model->row(index.row())));
}

// Worked example for a 300×46 top-level task with 2 active subtasks: box is 2..298 across, top =
// 23 − 10 = 13, the circle spans 14..34, the menu 262..292, the chip (digit advance 7 + 30 = 37
// wide) 223..260, and the title runs from 44 to 217, 24 high from y 11.
AttributionRowDelegate::Geometry AttributionRowDelegate::geometry(const QRectF& rect, const AttributionRow& row) const {
  Geometry g;
  const QRectF box = rect.adjusted(2, 2, -2, -2);
  // Subtasks are indented only outside the completed section; completed subtasks line up with
  // top-level tasks.
  const qreal indent = row.subtask && !row.completedSection ? 24 : 0;
  // With a parent line the circle sits near the top so the title and second line stack under one
  // another; otherwise the 20-pixel circle is centred.
  const qreal top = row.parentLine.isEmpty() ? box.center().y() - 10 : box.top() + 8;
  g.circle = QRectF(box.left() + 12 + indent, top, 20, 20);
  qreal right = box.right() - 6;
  if (row.isTask()) {
    g.menu = QRectF(right - 30, top + 10 - 15, 30, 30);
    right = g.menu.left() - 2;
    // Chip width is the count's advance plus 8 padding, 14 for the chevron and 8 padding.
    if (row.activeSubtasks > 0 && !row.subtask && !row.completedSection) {
      const QString count = QString::number(row.activeSubtasks);
      const qreal w = QFontMetricsF(chipFont_).horizontalAdvance(count) + 8 + 14 + 8;
      g.chip = QRectF(right - w, top + 10 - 11, w, 22);
      right = g.chip.left() - 6;
    }
  }
  const qreal left = g.circle.right() + 10;
  g.title = QRectF(left, top - 2, right - left, 24);
  if (!row.parentLine.isEmpty()) g.second = QRectF(left, g.title.bottom(), right - left, 18);
  return g;
}

AttributionElement AttributionRowDelegate::hitTest(const QRectF& rect, const AttributionRow& row,
                                                   const QPointF& pos) const {
  // Order matters: the circle is tested first and grown by 6 on every side to a 32×32 target, so
  // it wins over the title beside it.
  if (!rect.contains(pos)) return AttributionElement::None;
  if (row.kind == AttributionRowKind::CompletedHeader || row.kind == AttributionRowKind::FutureHeader)
    return AttributionElement::Header;
  if (row.kind == AttributionRowKind::NoTask) return AttributionElement::Row;
  const Geometry g = geometry(rect, row);
  if (g.circle.adjusted(-6, -6, 6, 6).contains(pos)) return AttributionElement::Circle;
  // Rows without a chip or menu keep null rectangles, which are skipped here.
  if (!g.chip.isNull() && g.chip.contains(pos)) return AttributionElement::Chip;
  if (!g.menu.isNull() && g.menu.contains(pos)) return AttributionElement::Menu;
  return AttributionElement::Row;
}

void AttributionRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const AttributionListModel*>(index.model());
  const AttributionRow& row = model->row(index.row());
  const QRectF rect = option.rect;
  // The ring needs focusVisible_, which keyPressEvent turns on and mousePressEvent turns off, so a
  // mouse click shows no focus ring.
  const bool focused = focusVisible_ && (option.state & QStyle::State_HasFocus);
  // Hover is matched by key, so it follows the row when rows are inserted or removed above it.
  const bool hovered = row.key == hoveredKey_;
  // Each of the three return paths below restores this save.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect.adjusted(2, 2, -2, -2);

  if (row.kind == AttributionRowKind::CompletedHeader || row.kind == AttributionRowKind::FutureHeader) {
    if (hovered || focused) {
      p->setPen(Qt::NoPen);
      p->setBrush(alpha(colors_.ink, 0.05));
      p->drawRoundedRect(box, 10, 10);
    }
    if (focused) {
      p->setPen(QPen(alpha(colors_.primary, 0.8), 1.5));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    const QRectF chevron(box.left() + 10, box.center().y() - 9, 18, 18);
    p->save();
    p->translate(chevron.center());
    // The completed header follows the animated turn from the view (0 to 1), the future header
    // snaps by its open flag; a turn of 1 rotates the chevron 90 degrees.
    const qreal turn = row.kind == AttributionRowKind::CompletedHeader ? completedTurn_ : (row.open ? 1.0 : 0.0);
    p->rotate(90 * turn);
    paintTaskIcon(*p, TaskIcon::ChevronRight, QRectF(-9, -9, 18, 18), colors_.hint);
    p->restore();
    // Without strings a header paints only its chevron.
    if (strings_) {
      p->setFont(headerFont_);
      p->setPen(colors_.hint);
      p->drawText(QRectF(chevron.right() + 6, box.top(), box.right() - chevron.right() - 12, box.height()),
                  Qt::AlignVCenter | Qt::AlignLeft, headerText(row, *strings_));
    }
    p->restore();
    return;
  }

  // Selection: tinted and outlined; hover and keyboard focus lighter.
  if (row.selected) {
    p->setPen(QPen(alpha(colors_.primary, 0.7), 1));
    p->setBrush(alpha(colors_.primary, 0.10));
    p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  } else if (hovered) {
    p->setPen(Qt::NoPen);
    p->setBrush(alpha(colors_.ink, 0.04));
    p->drawRoundedRect(box, 10, 10);
  }
  // Drawn over selection or hover, dotted and inset by 1.5 so it stays inside the selection
  // outline.
  if (focused) {
    p->setPen(QPen(alpha(colors_.primary, 0.9), 1.5, Qt::DotLine));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
  }

  const Geometry g = geometry(rect, row);
  // The no-task row shows the blocked icon where the circle would be and has no chip or menu.
  if (row.kind == AttributionRowKind::NoTask) {
    paintTaskIcon(*p, TaskIcon::Blocked, g.circle, row.selected ? colors_.primary : colors_.hint);
    if (strings_) {
      p->setFont(titleFont_);
      p->setPen(row.selected ? colors_.primary : colors_.ink);
      p->drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft, strings_->attributionNoTask());
    }
    p->restore();
    return;
  }

  if (hovered && hoveredElement_ == AttributionElement::Circle) {
    p->setPen(Qt::NoPen);
    p->setBrush(alpha(colors_.ink, 0.08));
    // A 15-pixel halo around the 10-pixel circle marks it as the hovered target.
    p->drawEllipse(g.circle.center(), 15, 15);
  }
  paintCompletionCircle(*p, g.circle, row.checked, colors_);

  TitleStyle style;
  style.base = row.subtask ? subFont_ : titleFont_;
  style.tag = tagFontFor(style.base);
  style.baseColor = colors_.ink;
  style.tagColor = colors_.primary;
  // Done tasks inside the completed section are drawn without strike-out.
  style.strikeOut = row.checked && !row.completedSection;
  // Subtasks are painted with no tag prefix.
  const QStringList tags = row.subtask ? QStringList{} : decodeTags(row.task.tags);
  paintTitleSpan(*p, g.title, tagPrefixedTitleSpan(tags, row.task.title), style);
  if (!row.parentLine.isEmpty()) {
    p->setFont(metaFont_);
    p->setPen(colors_.hint);
    const QString line = QStringLiteral("  ↳ ") + row.parentLine;
    p->drawText(g.second, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetricsF(metaFont_).elidedText(line, Qt::ElideRight, g.second.width()));
  }

  if (!g.chip.isNull()) {
    const bool chipHover = hovered && hoveredElement_ == AttributionElement::Chip;
    p->setPen(QPen(colors_.border, 1));
    p->setBrush(chipHover ? QBrush(alpha(colors_.ink, 0.06)) : QBrush(Qt::NoBrush));
    p->drawRoundedRect(g.chip.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    p->setFont(chipFont_);
    p->setPen(colors_.hint);
    // The count leaves 22 pixels on the right, where the 14-pixel chevron sits 20 from the chip's
    // edge.
    p->drawText(g.chip.adjusted(8, 0, -22, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::number(row.activeSubtasks));
    paintTaskIcon(*p, row.showsSubtasks ? TaskIcon::ChevronUp : TaskIcon::ChevronDown,
                  QRectF(g.chip.right() - 20, g.chip.center().y() - 7, 14, 14), colors_.hint);
  }
  if (hovered && hoveredElement_ == AttributionElement::Menu) {
    p->setPen(Qt::NoPen);
    p->setBrush(alpha(colors_.ink, 0.08));
    p->drawEllipse(g.menu.center(), 14, 14);
  }
  // Every task row gets the menu icon, inset by 7 to 16×16 inside its 30×30 target.
  paintTaskIcon(*p, TaskIcon::MoreHoriz, g.menu.adjusted(7, 7, -7, -7), colors_.hint);
  p->restore();
}

QString AttributionRowDelegate::toolTip(const AttributionRow& row, AttributionElement element) const {
  if (!strings_) return {};
  const AppLocalizations& s = *strings_;
  switch (element) {
    case AttributionElement::Menu:
      return pick(s, "More", "更多");
    case AttributionElement::Circle:
      // Tasks already completed get no tooltip on their circle.
      return row.task.isCompleted ? QString() : pick(s, "Mark as done on commit", "提交时标记完成");
    case AttributionElement::Chip:
      return row.showsSubtasks ? pick(s, "Hide sub-todos", "收起小土豆") : pick(s, "Show sub-todos", "展开小土豆");
    default:
      return {};
  }
}

// ---- View ----

AttributionListView::AttributionListView(QWidget* parent) : PaintedListView(parent) {
  setObjectName(QStringLiteral("attributionList"));
  delegate_ = new AttributionRowDelegate(this);
  setItemDelegate(delegate_);
  turn_.setDuration(150);
  // Each animation step is handed to the delegate and repaints the viewport, since the delegate
  // only reads the value when painting.
  connect(&turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    delegate_->setCompletedTurn(v.toReal());
    viewport()->update();
  });
}

void AttributionListView::setListModel(AttributionListModel* model) {
  model_ = model;
  setModel(model);
  // A delayed layout makes the view ask sizeHint again for the new heights.
  connect(model, &AttributionListModel::rowHeightsChanged, this, [this] { scheduleDelayedItemsLayout(); });
  // The completed section's chevron turns a quarter over 150 ms when the section opens or closes.
  auto follow = [this] {
    // A missing completed header counts as closed.
    const int r = model_->rowOf(QStringLiteral("header:completed"));
    const bool open = r >= 0 && model_->row(r).open;
    // Only a change from the last seen state starts a turn, so repeated dataChanged signals do not
    // restart it.
    if (open == completedOpen_) return;
    completedOpen_ = open;
    turn_.stop();
    // Each turn starts from its far end (0 or 1), not from where a running turn stopped.
    turn_.setStartValue(open ? 0.0 : 1.0);
    turn_.setEndValue(open ? 1.0 : 0.0);
    turn_.start();
  };
  connect(model, &QAbstractItemModel::dataChanged, this, follow);
  connect(model, &QAbstractItemModel::rowsInserted, this, follow);
}

QString AttributionListView::currentKey() const {
  const QModelIndex idx = currentIndex();
  return idx.isValid() && model_ ? model_->row(idx.row()).key : QString();
}

QRect AttributionListView::elementRect(const QString& key, AttributionElement element) const {
  if (!model_) return {};
  const int r = model_->rowOf(key);
  if (r < 0) return {};
  const QRect rect = visualRect(model_->index(r));
  const auto g = delegate_->geometry(rect, model_->row(r));
  switch (element) {
    case AttributionElement::Circle:
      return g.circle.toRect();
    case AttributionElement::Chip:
      return g.chip.toRect();
    case AttributionElement::Menu:
      return g.menu.toRect();
    default:
      return rect;
  }
}

QString AttributionListView::keyOfRow(int row) const {
  return model_ ? model_->row(row).key : QString();
}

int AttributionListView::rowOfKey(const QString& key) const {
  return model_ ? model_->rowOf(key) : -1;
}

int AttributionListView::elementAt(const QModelIndex& index, const QPoint& pos) const {
  // The base view works with ints; elementArea and toolTipFor cast them back to
  // AttributionElement.
  return int(delegate_->hitTest(visualRect(index), model_->row(index.row()), pos));
}

QRect AttributionListView::elementArea(const QString& key, int element) const {
  return elementRect(key, AttributionElement(element));
}

QString AttributionListView::toolTipFor(const QModelIndex& index, int element) const {
  return delegate_->toolTip(model_->row(index.row()), AttributionElement(element));
}

void AttributionListView::hoverChanged(const QString&) {
  delegate_->setHover(hoveredKey(), AttributionElement(hoveredElement()));
}

void AttributionListView::onElementClicked(const QString& key, int element) {
  if (AttributionElement(element) == AttributionElement::Menu) {
    // The menu opens at its button's bottom-left corner, mapped to global coordinates.
    Q_EMIT menuRequested(key, viewport()->mapToGlobal(elementRect(key, AttributionElement::Menu).bottomLeft()));
    return;
  }
  Q_EMIT activated(key, AttributionElement(element));
}

void AttributionListView::mousePressEvent(QMouseEvent* e) {
  // The base class handles the press first; a left press on a row then makes it the current and
  // only selected row.
  delegate_->setFocusVisible(false);
  PaintedListView::mousePressEvent(e);
  const int r = rowOfKey(pressedKey());
  if (e->button() == Qt::LeftButton && r >= 0)
    selectionModel()->setCurrentIndex(model_->index(r), QItemSelectionModel::ClearAndSelect);
}

void AttributionListView::keyPressEvent(QKeyEvent* e) {
  // Keyboard use shows the focus ring until the next mouse press.
  delegate_->setFocusVisible(true);
  const QString key = currentKey();
  const int r = model_ && !key.isEmpty() ? model_->rowOf(key) : -1;
  if (r >= 0) {
    const AttributionRow& row = model_->row(r);
    const bool header = row.kind == AttributionRowKind::CompletedHeader || row.kind == AttributionRowKind::FutureHeader;
    switch (e->key()) {
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Ctrl and Alt combinations fall through to QListView.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) break;
        // Shift+Space ticks the task as done, like a click on its circle.
        if (row.isTask() && e->key() == Qt::Key_Space && (e->modifiers() & Qt::ShiftModifier))
          Q_EMIT activated(key, AttributionElement::Circle);
        else
          Q_EMIT activated(key, header ? AttributionElement::Header : AttributionElement::Row);
        e->accept();
        viewport()->update();
        return;
      case Qt::Key_Right:
      case Qt::Key_Left:
        // Right expands and Left collapses, only when that changes the state; otherwise the arrow
        // falls through to the list's own moves.
        if (row.isTask() && row.activeSubtasks > 0 && !row.subtask &&
            row.showsSubtasks != (e->key() == Qt::Key_Right)) {
          Q_EMIT expandRequested(key, e->key() == Qt::Key_Right);
          e->accept();
          return;
        }
        break;
      case Qt::Key_Menu:
        if (row.isTask()) {
          Q_EMIT menuRequested(key, viewport()->mapToGlobal(elementRect(key, AttributionElement::Menu).bottomLeft()));
          e->accept();
          return;
        }
        break;
      default:
        break;
    }
  }
  // Unhandled keys go to QListView, and the repaint shows the focus ring on the new current row.
  QListView::keyPressEvent(e);
  viewport()->update();
}

}  // namespace qm
