#include "features/tasks/task_row_delegate.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "data/repositories/tags.h"
#include "features/tasks/task_icons.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace qm {

void paintCompletionCircle(QPainter& p, const QRectF& circle, bool done, const TaskListColors& colors) {
  if (done) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors.primary);
    p.drawEllipse(circle);
    paintTaskIcon(p, TaskIcon::Check, circle.adjusted(3, 3, -3, -3), colors.onPrimary);
  } else {
    p.setPen(QPen(colors.hint, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(0.9, 0.9, -0.9, -0.9));
  }
}

TaskListColors TaskListColors::from(const AppTheme& t, const AppPalette& p) {
  TaskListColors c;
  c.primary = t.primary;
  c.onPrimary = t.onPrimary;
  c.ink = t.ink;
  c.hint = p.muted;
  c.error = p.danger;
  c.onError = t.onError;
  c.warning = p.warning;
  c.surface = t.surface;
  c.background = t.background;
  c.border = p.border;
  c.shadow = t.palette.color(QPalette::Shadow);
  return c;
}
namespace {

constexpr qreal kSubIndent = 28;
constexpr qreal kButton = 30;
constexpr qreal kLine1 = 22;
constexpr qreal kLine2 = 18;
constexpr qreal kLineGap = 3;

QColor alpha(QColor c, qreal a) {
  c.setAlphaF(c.alphaF() * a);
  return c;
}

}  // namespace

TaskRowDelegate::TaskRowDelegate(const TaskRowViewState& state, QObject* parent)
    : QStyledItemDelegate(parent), state_(state) {
  titleFont_ = appFont(TextStyle::BodyLarge);
  subtitleFont_ = appFont(TextStyle::BodyMedium);
  subtitleFont_.setPixelSize(13);
  metaFont_ = appFont(TextStyle::BodySmall);
  badgeFont_ = appFont(TextStyle::LabelSmall);
  headerFont_ = appFont(TextStyle::LabelMedium);
  headerFont_.setWeight(QFont::Bold);
  countFont_ = appFont(TextStyle::LabelSmall);
}

QDateTime TaskRowDelegate::now() const {
  return now_ ? now_() : QDateTime::currentDateTime();
}

int TaskRowDelegate::rowHeight(const TaskRow& row) {
  switch (row.kind) {
    case TaskRowKind::NowHeader:
      return 34;
    case TaskRowKind::LaterHeader:
      return 40;
    case TaskRowKind::Task:
      return row.twoLines() ? 66 : 52;
    case TaskRowKind::Subtask:
      return row.twoLines() ? 56 : 42;
  }
  return 52;
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const auto* model = static_cast<const TaskListModel*>(index.model());
  return QSize(0, rowHeight(model->row(index.row())));
}

RowGeometry TaskRowDelegate::geometry(const QRectF& rect, const TaskRow& row) const {
  RowGeometry g;
  if (row.isHeader()) return g;
  const bool sub = row.kind == TaskRowKind::Subtask;
  const qreal indent = sub ? kSubIndent : 0;
  const qreal cy = rect.center().y();
  g.handle = QRectF(rect.left() + indent + 2, cy - 14, 22, 28);
  const qreal circle = sub ? 18 : 22;
  g.circle = QRectF(g.handle.right() + 2 + (22 - circle) / 2, cy - circle / 2, circle, circle);
  qreal right = rect.right() - 4;
  g.menu = QRectF(right - kButton, cy - kButton / 2, kButton, kButton);
  right = g.menu.left();
  g.pin = QRectF(right - kButton, cy - kButton / 2, kButton, kButton);
  right = g.pin.left();
  if (!sub && row.hasSubtasks()) {
    g.expand = QRectF(right - kButton, cy - kButton / 2, kButton, kButton);
    right = g.expand.left();
  }
  if (repeats(row.task())) {
    g.repeat = QRectF(right - 24, cy - 12, 24, 24);
    right = g.repeat.left();
  }
  const qreal left = g.handle.right() + 2 + 22 + 12;
  const qreal lineH = sub ? kLine1 - 2 : kLine1;
  if (row.twoLines()) {
    const qreal top = cy - (lineH + kLineGap + kLine2) / 2;
    g.firstLine = QRectF(left, top, right - 6 - left, lineH);
    g.secondLine = QRectF(left, top + lineH + kLineGap, right - 6 - left, kLine2);
  } else {
    g.firstLine = QRectF(left, cy - lineH / 2, right - 6 - left, lineH);
  }
  g.title = QRectF(left, rect.top(), right - 6 - left, rect.height());
  for (const auto& item : metaItems(g.secondLine, row))
    if (item.progress) g.progress = item.box.adjusted(-4, -4, 4, 4);
  return g;
}

QList<TaskRowDelegate::MetaItem> TaskRowDelegate::metaItems(const QRectF& line, const TaskRow& row) const {
  QList<MetaItem> out;
  if (!row.twoLines() || line.isEmpty()) return out;
  const QFontMetricsF fm(metaFont_);
  const QDateTime t = now();
  qreal x = line.left();
  auto add = [&](TaskIcon icon, QString text, QColor color, bool progress) {
    const qreal w = 14 + 3 + fm.horizontalAdvance(text);
    out.append({int(icon), std::move(text), std::move(color), QRectF(x, line.top(), w, line.height()), progress});
    x += w + 10;
  };
  if (row.task().deadline) {
    QColor c = colors_.hint;
    switch (deadlineTone(row.task(), t)) {
      case DeadlineTone::Error:
        c = colors_.error;
        break;
      case DeadlineTone::Warning:
        c = colors_.warning;
        break;
      case DeadlineTone::Hint:
        break;
    }
    add(TaskIcon::Event, deadlineText(row.task()), c, false);
  }
  if (strings_) {
    if (const auto reminder = reminderText(row.task(), t, *strings_))
      add(TaskIcon::Bell, *reminder, colors_.hint, false);
    if (row.hasSubtasks() && row.kind == TaskRowKind::Task)
      add(row.expanded ? TaskIcon::ChevronUp : TaskIcon::ChevronDown,
          subtaskProgressText(row.subDone, row.subTotal, *strings_), colors_.hint, true);
  }
  return out;
}

RowElement TaskRowDelegate::hitTest(const QRectF& rect, const TaskRow& row, const QPointF& pos) const {
  if (!rect.contains(pos)) return RowElement::None;
  if (row.isHeader()) return row.kind == TaskRowKind::LaterHeader ? RowElement::Header : RowElement::None;
  const RowGeometry g = geometry(rect, row);
  if (row.draggable() && g.handle.contains(pos)) return RowElement::Handle;
  if (g.circle.adjusted(-6, -6, 6, 6).contains(pos)) return RowElement::Circle;
  if (!g.menu.isNull() && g.menu.contains(pos)) return RowElement::Menu;
  if (!g.pin.isNull() && g.pin.contains(pos)) return RowElement::Pin;
  if (!g.expand.isNull() && g.expand.contains(pos)) return RowElement::Expand;
  if (!g.repeat.isNull() && g.repeat.contains(pos)) return RowElement::Repeat;
  if (!g.progress.isNull() && g.progress.contains(pos)) return RowElement::Progress;
  if (g.title.contains(pos)) return RowElement::Title;
  return RowElement::None;
}

QString TaskRowDelegate::toolTip(const TaskRow& row, RowElement element) const {
  if (!strings_) return {};
  const AppLocalizations& s = *strings_;
  switch (element) {
    case RowElement::Repeat:
      return repeatLabel(row.task().repeatType);
    case RowElement::Pin:
      return row.task().isPinned ? s.taskMenuUnpin() : s.taskMenuPin();
    case RowElement::Menu:
      return pick(s, "More", "更多");
    case RowElement::Handle:
      return pick(s, "Drag to reorder", "拖动排序");
    case RowElement::Circle:
      return row.task().isCompleted ? pick(s, "Mark as not done", "标记为未完成") : pick(s, "Complete", "完成");
    case RowElement::Expand:
    case RowElement::Progress:
      return row.expanded ? pick(s, "Hide sub-todos", "收起小土豆") : pick(s, "Show sub-todos", "展开小土豆");
    default:
      return {};
  }
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const TaskListModel*>(index.model());
  const TaskRow& row = model->row(index.row());
  const bool focus = (option.state & QStyle::State_HasFocus) && state_.focusVisible;
  paintRow(painter, option.rect, row, focus, focus, false);
}

void TaskRowDelegate::paintRow(QPainter* p, const QRectF& rect, const TaskRow& row, bool hasFocus, bool isCurrent,
                               bool lifted) const {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setRenderHint(QPainter::TextAntialiasing);
  if (row.isHeader()) {
    paintHeader(p, rect, row);
    p->restore();
    return;
  }
  if (!lifted && row.key == state_.draggedKey) {
    // The slot the lifted row came from.
    p->setPen(QPen(alpha(colors_.primary, 0.5), 1.2, Qt::DashLine));
    p->setBrush(alpha(colors_.primary, 0.05));
    p->drawRoundedRect(rect.adjusted(8, 4, -8, -4), 10, 10);
    p->restore();
    return;
  }
  if (lifted) {
    for (int i = 4; i >= 1; --i) {
      p->setPen(Qt::NoPen);
      p->setBrush(alpha(colors_.shadow, 0.10 * (5 - i) / 4.0));
      p->drawRoundedRect(rect.adjusted(4 - i, 2 - i + 3, -4 + i, i + 3), 10 + i, 10 + i);
    }
    p->setBrush(colors_.surface);
    p->drawRoundedRect(rect.adjusted(4, 2, -4, -2), 10, 10);
  } else {
    if (row.divider) {
      p->setPen(QPen(colors_.border, 1));
      p->drawLine(QPointF(rect.left() + 16, rect.top() + 0.5), QPointF(rect.right() - 16, rect.top() + 0.5));
    }
    const bool hovered = row.key == state_.hoveredKey;
    if (isCurrent && hasFocus) {
      p->setPen(Qt::NoPen);
      p->setBrush(alpha(colors_.primary, 0.08));
      p->drawRoundedRect(rect.adjusted(4, 2, -4, -2), 10, 10);
      p->setPen(QPen(alpha(colors_.primary, 0.8), 1.5));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(rect.adjusted(4.75, 2.75, -4.75, -2.75), 9, 9);
    } else if (hovered) {
      p->setPen(Qt::NoPen);
      p->setBrush(alpha(colors_.ink, 0.04));
      p->drawRoundedRect(rect.adjusted(4, 2, -4, -2), 10, 10);
    }
  }
  if (row.inLater) p->setOpacity(0.6);
  paintTask(p, rect, row);
  p->restore();
}

void TaskRowDelegate::paintHeader(QPainter* p, const QRectF& rect, const TaskRow& row) const {
  const QString text = (row.kind == TaskRowKind::NowHeader ? QStringLiteral("当下") : QStringLiteral("未来")) +
                       QStringLiteral(" (") + QString::number(row.count) + QLatin1Char(')');
  qreal x = rect.left() + 16;
  if (row.kind == TaskRowKind::LaterHeader) {
    if (row.key == state_.hoveredKey) {
      p->setPen(Qt::NoPen);
      p->setBrush(alpha(colors_.ink, 0.04));
      p->drawRoundedRect(rect.adjusted(4, 4, -4, -4), 10, 10);
    }
    paintTaskIcon(*p, row.open ? TaskIcon::ChevronUp : TaskIcon::ChevronDown,
                  QRectF(x - 2, rect.center().y() - 9, 18, 18), colors_.hint);
    x += 20;
  }
  p->setFont(headerFont_);
  p->setPen(colors_.hint);
  const QRectF textRect(x, rect.top(), rect.right() - x - 16, rect.height());
  p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

void TaskRowDelegate::paintElementHover(QPainter* p, const QRectF& box, const TaskRow& row, RowElement e) const {
  if (row.key != state_.hoveredKey || state_.hoveredElement != e) return;
  const bool pressed = state_.pressedKey == row.key && state_.pressedElement == e;
  p->setPen(Qt::NoPen);
  p->setBrush(alpha(colors_.ink, pressed ? 0.14 : 0.07));
  const qreal r = qMin(box.width(), box.height()) / 2;
  p->drawEllipse(box.center(), r, r);
}

void TaskRowDelegate::paintTask(QPainter* p, const QRectF& rect, const TaskRow& row) const {
  const bool sub = row.kind == TaskRowKind::Subtask;
  const RowGeometry g = geometry(rect, row);

  // Drag handle, faded in and out with the hover.
  if (row.draggable()) {
    qreal opacity = 0;
    if (row.key == state_.handleInKey) opacity = state_.handleIn;
    if (row.key == state_.handleOutKey) opacity = qMax(opacity, state_.handleOut);
    if (opacity > 0) {
      const qreal was = p->opacity();
      p->setOpacity(was * opacity);
      paintElementHover(p, g.handle, row, RowElement::Handle);
      paintTaskIcon(*p, TaskIcon::DragHandle, g.handle.adjusted(2, 4, -2, -4), colors_.hint);
      p->setOpacity(was);
    }
  }

  // Completion circle.
  paintElementHover(p, g.circle.adjusted(-6, -6, 6, 6), row, RowElement::Circle);
  paintCompletionCircle(*p, g.circle, row.task().isCompleted, colors_);

  // First line: overdue badge, title with tags, tomato count.
  QRectF line = g.firstLine;
  if (row.overdue && strings_) {
    const QString badge = strings_->overdueBadge();
    const QFontMetricsF fm(badgeFont_);
    const QRectF box(line.left(), line.center().y() - 9, fm.horizontalAdvance(badge) + 10, 18);
    p->setPen(Qt::NoPen);
    p->setBrush(colors_.error);
    p->drawRoundedRect(box, 5, 5);
    p->setFont(badgeFont_);
    p->setPen(colors_.onError);
    p->drawText(box, Qt::AlignCenter, badge);
    line.setLeft(box.right() + 6);
  }
  const QString count = tomatoCountText(row.task());
  qreal countWidth = 0;
  if (!count.isEmpty()) countWidth = QFontMetricsF(countFont_).horizontalAdvance(count) + 3 + 14 + 4;
  TitleStyle style;
  style.base = sub ? subtitleFont_ : titleFont_;
  style.tag = tagFontFor(style.base);
  style.baseColor = row.task().isCompleted ? colors_.hint : colors_.ink;
  style.tagColor = colors_.primary;
  const QStringList tags = sub ? QStringList{} : decodeTags(row.task().tags);
  const QRectF titleRect(line.left(), line.top(), qMax<qreal>(0, line.width() - countWidth), line.height());
  const qreal used = paintTitleSpan(*p, titleRect, tagPrefixedTitleSpan(tags, row.task().title), style);
  if (!count.isEmpty()) {
    const qreal x = line.left() + used + 6;
    p->setFont(countFont_);
    p->setPen(colors_.hint);
    const QFontMetricsF fm(countFont_);
    p->drawText(QPointF(x, line.center().y() - fm.height() / 2 + fm.ascent()), count);
    paintIcon(*p, PaintedIcon::Tomato, QRectF(x + fm.horizontalAdvance(count) + 3, line.center().y() - 7, 14, 14));
  }

  // Second line: deadline, reminder, subtask progress.
  p->setFont(metaFont_);
  const QFontMetricsF metaFm(metaFont_);
  for (const auto& item : metaItems(g.secondLine, row)) {
    if (item.box.left() >= g.secondLine.right()) break;
    if (item.progress)
      paintElementHover(p, QRectF(item.box.left() - 3, item.box.center().y() - 9, 20, 18), row, RowElement::Progress);
    paintTaskIcon(*p, TaskIcon(item.icon), QRectF(item.box.left(), item.box.center().y() - 7, 14, 14), item.color);
    p->setPen(item.color);
    const QRectF textBox(item.box.left() + 17, item.box.top(), g.secondLine.right() - item.box.left() - 17,
                         item.box.height());
    p->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                metaFm.elidedText(item.text, Qt::ElideRight, qMax<qreal>(0, textBox.width())));
  }

  // Trailing controls.
  if (!g.repeat.isNull()) {
    paintElementHover(p, g.repeat, row, RowElement::Repeat);
    paintTaskIcon(*p, TaskIcon::Repeat, g.repeat.adjusted(4, 4, -4, -4), colors_.hint);
  }
  if (!g.expand.isNull()) {
    paintElementHover(p, g.expand, row, RowElement::Expand);
    paintTaskIcon(*p, row.expanded ? TaskIcon::ChevronUp : TaskIcon::ChevronDown, g.expand.adjusted(5, 5, -5, -5),
                  colors_.hint);
  }
  paintElementHover(p, g.pin, row, RowElement::Pin);
  paintTaskIcon(*p, row.task().isPinned ? TaskIcon::PinFilled : TaskIcon::PinOutlined, g.pin.adjusted(6, 6, -6, -6),
                row.task().isPinned ? colors_.primary : colors_.hint);
  paintElementHover(p, g.menu, row, RowElement::Menu);
  paintTaskIcon(*p, TaskIcon::MoreVert, g.menu.adjusted(7, 7, -7, -7), colors_.hint);
}

}  // namespace qm
