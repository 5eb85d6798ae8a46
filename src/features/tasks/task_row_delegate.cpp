/*
 * Measures and paints the task list's rows. Header heights are fixed. A task row's height comes
 * from laying out its controls (placeControls), wrapping its tag-prefixed title (titleBlock) and
 * flowing its meta items (metaItems); it is cached per row key under a hash of its inputs.
 * geometry() repeats the same layout for a real rectangle. hitTest, paintTask and the view's
 * elementRect all read that geometry, so clicks land where things are drawn. Hover, press, focus,
 * handle fades and the dragged key come from the view's TaskRowViewState, read by reference at
 * paint time.
 */
#include "features/tasks/task_row_delegate.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "data/repositories/tags.h"
#include "features/tasks/task_icons.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qm {

// A done task gets a filled primary disc with the check inset by 3 px. An open task gets a
// hint-coloured ring, inset by half its 1.8 px pen so the stroke stays inside the circle rect.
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
constexpr qreal kLineGap = 3;       // between the title and the meta lines
constexpr qreal kWrapGap = 1;       // between two lines of the title, or of the meta items
constexpr qreal kRowPadding = 12;   // above and below a row's text
constexpr qreal kMetaSpacing = 10;  // between two meta items on a line

// Multiplies the existing alpha instead of replacing it, so a colour already at 0.5 alpha ends at
// 0.25 with a = 0.5.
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

void TaskRowDelegate::setRowWidth(int width) {
  // The width is kept at 1 or more, so the layout never runs with a zero or negative width.
  rowWidth_ = std::max(width, 1);
}

int TaskRowDelegate::rowHeight(const TaskRow& row) const {
  switch (row.kind) {
    // Header heights are constant and bypass the cache.
    case TaskRowKind::NowHeader:
      return 34;
    case TaskRowKind::LaterHeader:
      return 40;
    case TaskRowKind::Task:
    case TaskRowKind::Subtask:
      break;
  }
  const Task& t = row.task();
  // Everything the height depends on; the day, because a reminder's text reads differently today.
  const size_t signature =
      qHashMulti(0, int(row.kind), t.title, t.tags.value_or(QString()), t.estimatedPomodoros.value_or(-1),
                 t.completedPomodoros, t.deadline ? t.deadline->toSecsSinceEpoch() : -1, t.deadlineIsDateOnly,
                 t.reminderAt ? t.reminderAt->toSecsSinceEpoch() : -1, row.overdue, row.subDone, row.subTotal,
                 repeats(t), now().date().toJulianDay(), static_cast<const void*>(strings_.get()));
  // A new key's entry starts with height 0, which forces a computation. A change of width or
  // signature recomputes the height; otherwise the cached value is reused.
  CachedHeight& cached = heights_[row.key];
  if (cached.width != rowWidth_ || cached.signature != signature || cached.height == 0) {
    cached.width = rowWidth_;
    cached.signature = signature;
    cached.height = computeRowHeight(row, rowWidth_);
  }
  return cached.height;
}

int TaskRowDelegate::computeRowHeight(const TaskRow& row, int width) const {
  const bool sub = row.kind == TaskRowKind::Subtask;
  const qreal lineH = sub ? kLine1 - 2 : kLine1;
  // The text column as geometry() places it; its width does not depend on the height.
  RowGeometry g;
  // The height passed here is only a placeholder: the column's horizontal extent, which is all
  // that is used, does not depend on it.
  const QRectF column = placeControls(QRectF(0, 0, width, sub ? 42 : 52), row, g);
  const int titleLines = int(titleBlock(row, column.width()).lines.size());
  const int metaLines = metaLineCount(metaItems(QRectF(column.left(), 0, column.width(), kLine2), row));
  qreal content = titleLines * lineH + (titleLines - 1) * kWrapGap;
  if (metaLines > 0) content += kLineGap + metaLines * kLine2 + (metaLines - 1) * kWrapGap;
  // Example: a task with one title line and one meta line needs 22 + 3 + 18 + 24 = 67 px. With the
  // title alone it needs 46 px, raised to the 52 px minimum (42 px for subtasks).
  return std::max(sub ? 42 : 52, int(std::ceil(content + 2 * kRowPadding)));
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  // Assumes the delegate is installed only on a TaskListModel; only the height of the hint is set.
  const auto* model = static_cast<const TaskListModel*>(index.model());
  return QSize(0, rowHeight(model->row(index.row())));
}

TaskRowDelegate::TitleBlock TaskRowDelegate::titleBlock(const TaskRow& row, qreal width) const {
  TitleBlock b;
  const bool sub = row.kind == TaskRowKind::Subtask;
  if (row.overdue && strings_)
    b.badgeWidth = QFontMetricsF(badgeFont_).horizontalAdvance(strings_->overdueBadge()) + 16;
  b.count = tomatoCountText(row.task());
  // Reserves space for the 6 px gap, the count text, a 3 px gap and the 14 px tomato icon,
  // matching where paintTask draws them after the last title line.
  if (!b.count.isEmpty()) b.countWidth = QFontMetricsF(countFont_).horizontalAdvance(b.count) + 3 + 14 + 6;
  b.style.base = sub ? subtitleFont_ : titleFont_;
  b.style.tag = tagFontFor(b.style.base);
  b.style.baseColor = row.task().isCompleted ? colors_.hint : colors_.ink;
  b.style.tagColor = colors_.primary;
  // Subtask titles are drawn without a tag prefix.
  const QStringList tags = sub ? QStringList{} : decodeTags(row.task().tags);
  b.lines = wrapTitleSpan(tagPrefixedTitleSpan(tags, row.task().title), b.style, width - b.badgeWidth, b.countWidth);
  return b;
}

// Items arrive in layout order with non-decreasing tops, so each rise of more than 0.5 px starts a
// new line. Example: tops 0, 0 and 19 give 2 lines.
int TaskRowDelegate::metaLineCount(const QList<MetaItem>& items) {
  int lines = 0;
  qreal lastTop = -1e9;
  for (const MetaItem& item : items) {
    if (item.box.top() > lastTop + 0.5) ++lines;
    lastTop = item.box.top();
  }
  return lines;
}

QRectF TaskRowDelegate::placeControls(const QRectF& rect, const TaskRow& row, RowGeometry& g) const {
  const bool sub = row.kind == TaskRowKind::Subtask;
  const qreal indent = sub ? kSubIndent : 0;
  const qreal cy = rect.center().y();
  // The handle is 22×28 px, after the subtask indent plus 2 px. The circle is centred in a 22 px
  // slot after it, so an 18 px subtask circle sits 2 px in.
  g.handle = QRectF(rect.left() + indent + 2, cy - 14, 22, 28);
  const qreal circle = sub ? 18 : 22;
  g.circle = QRectF(g.handle.right() + 2 + (22 - circle) / 2, cy - circle / 2, circle, circle);
  // Trailing controls are placed from the right edge leftward: menu, pin, expand (top-level tasks
  // with subtasks only), then the 24 px repeat icon. Each one moves `right` in.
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
  // Example: a 400 px wide task row without subtasks or repeat has left = 24 + 2 + 22 + 12 = 60
  // and the pin's left edge at 336, so the column is 336 − 6 − 60 = 270 px wide. A negative width
  // is clamped to 0.
  return QRectF(left, rect.top(), std::max<qreal>(0, right - 6 - left), rect.height());
}

RowGeometry TaskRowDelegate::geometry(const QRectF& rect, const TaskRow& row) const {
  RowGeometry g;
  // Headers get an empty geometry, so every element rect is null.
  if (row.isHeader()) return g;
  g.title = placeControls(rect, row, g);
  const qreal width = g.title.width();
  // With no height or no text room, only the controls and the title column are set; firstLine and
  // secondLine stay empty.
  if (rect.height() <= 0 || width <= 0) return g;
  // The text block, centred: the title's lines, then the meta lines.
  const bool sub = row.kind == TaskRowKind::Subtask;
  const qreal lineH = sub ? kLine1 - 2 : kLine1;
  const int titleLines = int(titleBlock(row, width).lines.size());
  const qreal titleH = titleLines * lineH + (titleLines - 1) * kWrapGap;
  // Items are laid out from y = 0, so the progress box is shifted by secondLine's top below.
  const QList<MetaItem> items = metaItems(QRectF(g.title.left(), 0, width, kLine2), row);
  const int metaLines = metaLineCount(items);
  const qreal metaH = metaLines > 0 ? metaLines * kLine2 + (metaLines - 1) * kWrapGap : 0;
  const qreal total = titleH + (metaLines > 0 ? kLineGap + metaH : 0);
  // The title and meta block is centred vertically in the row, so taller cached heights split
  // their padding evenly.
  const qreal top = rect.center().y() - total / 2;
  g.firstLine = QRectF(g.title.left(), top, width, titleH);
  if (metaLines > 0) {
    g.secondLine = QRectF(g.title.left(), top + titleH + kLineGap, width, metaH);
    for (const auto& item : items)
      if (item.progress) g.progress = item.box.translated(0, g.secondLine.top()).adjusted(-4, -4, 4, 4);
  }
  return g;
}

QList<TaskRowDelegate::MetaItem> TaskRowDelegate::metaItems(const QRectF& area, const TaskRow& row) const {
  QList<MetaItem> out;
  // Rows for which twoLines() is false, and empty areas such as an unset secondLine, get no meta
  // items.
  if (!row.twoLines() || area.width() <= 0) return out;
  const QFontMetricsF fm(metaFont_);
  const QDateTime t = now();
  // Without strings, the clock format falls back to the "zh" locale name.
  const TimeOfDayFormat clock = timeOfDayFormatFor(strings_ ? strings_->localeName() : QStringLiteral("zh"));
  qreal x = area.left();
  qreal y = area.top();
  auto add = [&](TaskIcon icon, QString text, QColor color, bool progress) {
    qreal w = 14 + 3 + fm.horizontalAdvance(text);
    // An item wraps only when it is not the first on its line and would overflow by more than 0.5
    // px. A first item that is still too wide is clipped to the remaining width below, and
    // paintTask elides its text.
    if (x > area.left() && x + w > area.right() + 0.5) {
      // Does not fit beside the items before it: a line of its own.
      x = area.left();
      y += kLine2 + kWrapGap;
    }
    w = std::min(w, area.right() - x);
    out.append({int(icon), std::move(text), std::move(color), QRectF(x, y, w, kLine2), progress});
    x += w + kMetaSpacing;
  };
  // Items come in a fixed order: deadline, reminder, then subtask progress.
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
    add(TaskIcon::Event, deadlineText(row.task(), clock), c, false);
  }
  if (strings_) {
    if (const auto reminder = reminderText(row.task(), t, *strings_, clock))
      add(TaskIcon::Bell, *reminder, colors_.hint, false);
    // Subtask progress shows only on top-level tasks with subtasks; its progress flag makes
    // geometry() give it a hit box.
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
  // The order of tests decides overlaps. The handle counts only on draggable rows. The circle's
  // target is grown by 6 px on each side and wins over everything tested after it.
  if (row.draggable() && g.handle.contains(pos)) return RowElement::Handle;
  if (g.circle.adjusted(-6, -6, 6, 6).contains(pos)) return RowElement::Circle;
  if (!g.menu.isNull() && g.menu.contains(pos)) return RowElement::Menu;
  if (!g.pin.isNull() && g.pin.contains(pos)) return RowElement::Pin;
  if (!g.expand.isNull() && g.expand.contains(pos)) return RowElement::Expand;
  if (!g.repeat.isNull() && g.repeat.contains(pos)) return RowElement::Repeat;
  if (!g.progress.isNull() && g.progress.contains(pos)) return RowElement::Progress;
  // The title element covers the whole text column, so meta text outside the progress box also
  // counts as Title.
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
  // The focus ring shows only while the view's focusVisible is set, that is after keyboard input;
  // focus is passed as both hasFocus and isCurrent.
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
  // While its row is lifted, the original slot is drawn as a dashed outline with no content.
  if (!lifted && row.key == state_.draggedKey) {
    // The slot the lifted row came from.
    p->setPen(QPen(alpha(colors_.primary, 0.5), 1.2, Qt::DashLine));
    p->setBrush(alpha(colors_.primary, 0.05));
    p->drawRoundedRect(rect.adjusted(8, 4, -8, -4), 10, 10);
    p->restore();
    return;
  }
  if (lifted) {
    // The shadow is four rounded rects, from i = 4 (alpha factor 0.025, widest) to i = 1 (0.10).
    // Each is grown by i px at the sides and pushed downward.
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
      // The divider sits on the row's top edge at +0.5 px so the 1 px line falls on one pixel row.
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
  // Rows in the "未来" group are painted at 60% opacity.
  if (row.inLater) p->setOpacity(0.6);
  paintTask(p, rect, row);
  p->restore();
}

void TaskRowDelegate::paintHeader(QPainter* p, const QRectF& rect, const TaskRow& row) const {
  // Example: a later header with count 3 reads "未来 (3)".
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
  // A pressed element gets a darker circle (alpha factor 0.14 instead of 0.07).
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
    // A row that is both fading in and fading out, such as one re-entered quickly, uses the larger
    // of the two opacities.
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

  // Title block: overdue badge, title with tags on one or two lines, tomato count after its last line.
  const TitleBlock block = titleBlock(row, g.firstLine.width());
  const qreal lineH = sub ? kLine1 - 2 : kLine1;
  QRectF line(g.firstLine.left(), g.firstLine.top(), g.firstLine.width(), lineH);
  // badgeWidth is positive only when strings_ was set in titleBlock, so strings_ is not null here.
  if (block.badgeWidth > 0) {
    const QString badge = strings_->overdueBadge();
    const QRectF box(line.left(), line.center().y() - 9, block.badgeWidth - 6, 18);
    p->setPen(Qt::NoPen);
    p->setBrush(colors_.error);
    p->drawRoundedRect(box, 5, 5);
    p->setFont(badgeFont_);
    p->setPen(colors_.onError);
    p->drawText(box, Qt::AlignCenter, badge);
    // Every title line starts after the badge, since `line` later moves only vertically; this
    // matches titleBlock wrapping at width − badgeWidth.
    line.setLeft(line.left() + block.badgeWidth);
  }
  qreal used = 0;
  for (int i = 0; i < block.lines.size(); ++i) {
    const bool last = i == block.lines.size() - 1;
    // Only the last line is narrowed by countWidth, leaving room for the tomato count after it.
    const QRectF textRect(line.left(), line.top(), qMax<qreal>(0, line.width() - (last ? block.countWidth : 0)),
                          line.height());
    used = paintTitleSpan(*p, textRect, block.lines[i], block.style);
    // After the loop, `line` is still on the last title line, where the count is drawn.
    if (!last) line.translate(0, lineH + kWrapGap);
  }
  if (!block.count.isEmpty()) {
    const qreal x = line.left() + used + 6;
    p->setFont(countFont_);
    p->setPen(colors_.hint);
    const QFontMetricsF fm(countFont_);
    // Baseline = centre − height/2 + ascent, which centres the count text vertically on the line.
    p->drawText(QPointF(x, line.center().y() - fm.height() / 2 + fm.ascent()), block.count);
    paintIcon(*p, PaintedIcon::Tomato,
              QRectF(x + fm.horizontalAdvance(block.count) + 3, line.center().y() - 7, 14, 14));
  }

  // Meta lines: deadline, reminder, subtask progress, wrapped by metaItems().
  p->setFont(metaFont_);
  const QFontMetricsF metaFm(metaFont_);
  // The real secondLine is passed, so the item boxes are already in row coordinates; a row without
  // meta lines has an empty secondLine and draws nothing here.
  for (const auto& item : metaItems(g.secondLine, row)) {
    if (item.progress)
      paintElementHover(p, QRectF(item.box.left() - 3, item.box.center().y() - 9, 20, 18), row, RowElement::Progress);
    paintTaskIcon(*p, TaskIcon(item.icon), QRectF(item.box.left(), item.box.center().y() - 7, 14, 14), item.color);
    p->setPen(item.color);
    const QRectF textBox(item.box.left() + 17, item.box.top(), qMax<qreal>(0, item.box.width() - 17),
                         item.box.height());
    p->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                metaFm.elidedText(item.text, Qt::ElideRight, textBox.width() + 0.5));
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
  // The pin and menu buttons are drawn on every task row; the pin is primary-coloured when pinned.
  paintElementHover(p, g.pin, row, RowElement::Pin);
  paintTaskIcon(*p, row.task().isPinned ? TaskIcon::PinFilled : TaskIcon::PinOutlined, g.pin.adjusted(6, 6, -6, -6),
                row.task().isPinned ? colors_.primary : colors_.hint);
  paintElementHover(p, g.menu, row, RowElement::Menu);
  paintTaskIcon(*p, TaskIcon::MoreVert, g.menu.adjusted(7, 7, -7, -7), colors_.hint);
}

}  // namespace qm
