/*
 * Lays out and paints the history page's custom widgets by hand with QPainter. paintNameSpans
 * draws styled text pieces left to right on one baseline and stops at the first piece it must cut;
 * paintTaggedTitle builds on it to put bold "#tag" prefixes before a title, which RankList uses
 * for task and parent titles. ChipStrip is a scroll area holding one row of chips that moves only
 * sideways: by wheel, by dragging the row, or to keep the checked chip in view. TagBarChart draws
 * one fixed-height row per tag slice scaled against tagScale. RankList computes a per-row layout
 * in relayout that paintEvent, hit tests and tooltips all read, so setRows refreshes rows and
 * layout together.
 */
#include "features/history/history_widgets.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "features/history/logic/chart_logic.h"
#include "l10n/app_localizations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm::history {
namespace {

// Pixel sizes of a TagBarChart row: its height, the name column at the left and the count column
// at the right; the bar track fills what is left between them.
constexpr int kTagRow = 26;
constexpr int kTagName = 80;
constexpr int kTagCount = 28;

}  // namespace

// Returns the x where drawing ended. Tag spans use the bold font and accent colour, others the
// plain font and ink. With room for "#work " but only part of the title, the title is elided and
// the loop ends, so nothing is ever drawn past right.
double paintNameSpans(QPainter& p, const QList<NameSpan>& spans, double left, double y, double right, const QFont& font,
                      const QColor& accent, const QColor& ink) {
  QFont bold = font;
  bold.setWeight(QFont::DemiBold);
  double x = left;
  for (const NameSpan& span : spans) {
    if (x >= right) break;
    const QFont& f = span.tag ? bold : font;
    const QFontMetricsF fm(f);
    QString shown = fm.elidedText(span.text, Qt::ElideRight, right - x);
    // A piece with no room for even its first letter still says that something was cut.
    if (shown.isEmpty()) shown = QStringLiteral("…");
    p.setFont(f);
    p.setPen(span.tag ? accent : ink);
    p.drawText(QPointF(x, y), shown);
    x += fm.horizontalAdvance(shown);
    // A piece that had to be elided is the last one drawn; later pieces would have no room.
    if (shown != span.text) break;
  }
  return x;
}

double paintTaggedTitle(QPainter& p, const QStringList& tags, const QString& title, double left, double y, double right,
                        const QFont& font, const QColor& accent, const QColor& ink) {
  QList<NameSpan> spans;
  // Each tag becomes its own span with a trailing space, so it is separated from the next tag or
  // the title.
  for (const QString& tag : tags) spans.append({QStringLiteral("#") + tag + QStringLiteral(" "), true});
  spans.append({title, false});
  return paintNameSpans(p, spans, left, y, right, font, accent, ink);
}

// ---------------------------------------------------------------------------------------------------

ChipStrip::ChipStrip(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  // Both bars stay hidden; the horizontal bar's value is still moved by reveal, the wheel and
  // drags.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The chips inside are the Tab stops; the strip would be one without a visible focus.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
}

// The filter goes on the row and on every child it has now, so presses on a chip can also start a
// drag; children added later are not filtered. The strip's height follows the row's size hint.
void ChipStrip::setRow(QWidget* row) {
  row->setAutoFillBackground(false);
  setWidget(row);
  row->installEventFilter(this);
  for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(this);
  setFixedHeight(row->sizeHint().height());
}

// A chip toggled on becomes current and is scrolled into view. A chip already checked only becomes
// current here; resizeEvent reveals it once the strip has a size.
void ChipStrip::track(QAbstractButton* chip) {
  connect(chip, &QAbstractButton::toggled, this, [this, chip](bool on) {
    if (!on) return;
    current_ = chip;
    reveal(chip);
  });
  if (chip->isChecked()) current_ = chip;
}

// Scrolls as little as needed to show the chip plus a 16 px margin. With a 300 px viewport, a chip
// at x 400 of width 60 and the bar at 0: left is 384, right is 176, so the value becomes 176 and
// the chip's right edge plus its margin meets the viewport's right edge.
void ChipStrip::reveal(QWidget* chip) {
  if (!chip || !widget()) return;
  // The row may not have its final width yet (a chip checked before the first layout).
  if (QLayout* l = widget()->layout()) l->activate();
  QScrollBar* bar = horizontalScrollBar();
  const int margin = 16;
  const int left = chip->x() - margin;
  const int right = chip->x() + chip->width() + margin - viewport()->width();
  // The left edge is tested first, so a chip wider than the viewport shows its start.
  if (left < bar->value()) bar->setValue(left);
  else if (right > bar->value()) bar->setValue(right);
}

void ChipStrip::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  reveal(current_);
}

void ChipStrip::wheelEvent(QWheelEvent* e) {
  // Only sideways to go: a vertical wheel (with or without Shift) moves the strip as a horizontal one.
  const QPoint pixels = e->pixelDelta();
  const QPoint angle = e->angleDelta();
  // Pixel deltas (touchpads) are used as they are, x before y; wheel angle deltas are halved, so
  // one 120-unit notch scrolls 60 px.
  const int d =
      !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y()) : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
  QScrollBar* bar = horizontalScrollBar();
  // With nothing to scroll or no movement, the event is ignored so an enclosing scroll area can
  // take it.
  if (bar->maximum() == 0 || d == 0) {
    e->ignore();
    return;
  }
  // A positive delta moves toward the start of the row.
  bar->setValue(bar->value() - d);
  e->accept();
}

bool ChipStrip::eventFilter(QObject* watched, QEvent* e) {
  // A press anywhere on the row may become a drag; once it moves past the drag distance it scrolls
  // the strip and the chip under it is no longer pressed, so the release clicks nothing.
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() != Qt::LeftButton) break;
      pressed_ = true;
      dragging_ = false;
      // Global positions are used because the row itself moves under the pointer while it scrolls.
      pressX_ = int(m->globalPosition().x());
      pressValue_ = horizontalScrollBar()->value();
      // A press on the bare row is taken so that its moves come here.
      if (watched == widget()) return true;
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (!pressed_ || !(m->buttons() & Qt::LeftButton)) break;
      const int dx = int(m->globalPosition().x()) - pressX_;
      // Moves shorter than the system drag distance pass through, so a slightly shaky press is
      // still a click.
      if (!dragging_ && std::abs(dx) < QApplication::startDragDistance()) break;
      // With nothing to scroll, no drag starts and the press stays a click.
      if (!dragging_ && horizontalScrollBar()->maximum() == 0) break;
      dragging_ = true;
      // The row follows the pointer from where the scroll stood at the press.
      horizontalScrollBar()->setValue(pressValue_ - dx);
      if (auto* chip = qobject_cast<QAbstractButton*>(watched)) chip->setDown(false);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const bool dragged = dragging_;
      pressed_ = false;
      dragging_ = false;
      if (dragged) {
        if (auto* chip = qobject_cast<QAbstractButton*>(watched)) chip->setDown(false);
      }
      // With the chip no longer down, its release is not a click.
      break;
    }
    default: break;
  }
  return QScrollArea::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------------

TagBarChart::TagBarChart(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("tagBarChart"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

void TagBarChart::setSlices(QList<TagSlice> slices, std::shared_ptr<const AppLocalizations> strings) {
  slices_ = std::move(slices);
  strings_ = std::move(strings);
  // A zero scale means nothing to draw; clearing the slices makes the height zero and leaves
  // tooltips no row to find.
  if (tagScale(slices_) == 0) slices_.clear();
  QStringList spoken;
  for (const TagSlice& s : slices_) spoken << nameOf(s) + QStringLiteral(" ") + QString::number(s.count);
  setAccessibleName(spoken.join(QStringLiteral(", ")));
  // The height is exact, rows times 26: four slices give 104 px.
  setFixedHeight(int(slices_.size()) * kTagRow);
  updateGeometry();
  update();
}

QString TagBarChart::nameOf(const TagSlice& s) const {
  if (s.tag) return QStringLiteral("#") + *s.tag;
  // An untagged slice is named by the localized string, or left empty when no strings were given.
  return strings_ ? strings_->untagged() : QString();
}

QSize TagBarChart::sizeHint() const {
  return {320, int(slices_.size()) * kTagRow};
}

void TagBarChart::paintEvent(QPaintEvent*) {
  const int max = tagScale(slices_);
  if (max == 0) return;
  const AppTheme& t = theme_.theme();
  const AppPalette pal = theme_.palette();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = appFont(TextStyle::BodySmall);
  f.setPixelSize(12);
  const QFontMetricsF fm(f);
  for (int i = 0; i < slices_.size(); ++i) {
    const TagSlice& s = slices_[i];
    const QRectF row(0, i * kTagRow, width(), kTagRow);
    const double base = row.center().y() + (fm.ascent() - fm.descent()) / 2;
    QFont nf = f;
    // Untagged slices are drawn in italics and the hint colour, apart from real tags.
    nf.setItalic(!s.tag);
    p.setFont(nf);
    p.setPen(s.tag ? t.ink : t.hint);
    p.drawText(QPointF(0, base), QFontMetricsF(nf).elidedText(nameOf(s), Qt::ElideRight, kTagName - 6));
    // The track takes what is left after the name, count and 18 px for the icon; at width 320 that
    // is 320 - 80 - 28 - 18 = 194 px, and never below zero.
    const QRectF track(kTagName, row.center().y() - 7, std::max(0.0, row.width() - kTagName - kTagCount - 18), 14);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.border);
    p.drawRoundedRect(track, 7, 7);
    QRectF bar = track;
    // Scaled against the largest count: a count of 3 against a scale of 6 fills half the track.
    bar.setWidth(track.width() * s.count / max);
    p.setBrush(s.tag ? t.primary : t.hint);
    if (bar.width() > 0) p.drawRoundedRect(bar, 7, 7);
    paintIcon(p, PaintedIcon::Tomato, QRectF(track.right() + 4, row.center().y() - 6, 12, 12));
    p.setFont(f);
    p.setPen(t.ink);
    p.drawText(QRectF(row.right() - kTagCount, row.top(), kTagCount, row.height()), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(s.count));
  }
}

bool TagBarChart::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // The row under the pointer is y divided by the row height; outside any row the tip is hidden,
    // and the event is taken either way.
    const int i = help->pos().y() / kTagRow;
    if (i >= 0 && i < slices_.size()) {
      QToolTip::showText(help->globalPos(), nameOf(slices_[i]) + QStringLiteral(" · 🍅 ") +
                                                QString::number(slices_[i].count), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------------

std::optional<QColor> medalColour(int place, ThemeController& theme) {
  const AppPalette pal = theme.palette();
  // Only places 1 to 3 have a medal colour; every other place gets none.
  if (place == 1) return pal.gold;
  if (place == 2) return pal.silver;
  if (place == 3) return pal.bronze;
  return std::nullopt;
}

void paintRankBadge(QPainter& p, const QRectF& box, int place, bool filled, ThemeController& theme) {
  const QColor colour = medalColour(place, theme).value_or(theme.theme().hint);
  // The painter state is saved and restored, so callers keep their font, pen and brush.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Filled draws a translucent disc; the outline is inset by half its pen width so the stroke
  // stays inside the box.
  if (filled) {
    QColor tint = colour;
    tint.setAlpha(46);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(box);
  } else {
    p.setPen(QPen(colour, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
  }
  QFont f = appFont(TextStyle::LabelMedium);
  f.setWeight(QFont::Bold);
  // Places of two or more digits use a font 2 px smaller, but never below 9 px.
  if (place >= 10) f.setPixelSize(std::max(9, f.pixelSize() - 2));
  p.setFont(f);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, QString::number(place));
  p.restore();
}

namespace {

// Row padding above and below, the x where text starts after the badge, the badge diameter and the
// gap before each small line.
constexpr int kRankPad = 8;
constexpr int kRankLeft = 42;
constexpr int kRankBadge = 22;
constexpr int kRankLineGap = 3;
const QString kMetaSeparator = QStringLiteral("  ·  ");

}  // namespace

RankList::RankList(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("rankList"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

void RankList::setRows(QList<RankRow> rows, std::shared_ptr<const AppLocalizations> strings) {
  rows_ = std::move(rows);
  strings_ = std::move(strings);
  // The old hover index could point past the new rows, so it is cleared.
  hovered_ = -1;
  QStringList spoken;
  for (const RankRow& r : rows_) {
    QString line = QStringLiteral("%1. %2, 🍅 %3").arg(r.rank).arg(r.title).arg(r.tomatoes);
    if (strings_) line += QStringLiteral(", ") + rankMetaPieces(r, *strings_).join(QStringLiteral(", "));
    spoken << line;
  }
  setAccessibleName(spoken.join(QStringLiteral("; ")));
  relayout();
  update();
}

// Must match the textRight that paintEvent computes: an 8 px margin, the count's width, then 28 px
// for the tomato icon and a gap.
double RankList::textRight(const RankRow& r) const {
  const double countW = QFontMetricsF(appFont(TextStyle::TitleSmall)).horizontalAdvance(QString::number(r.tomatoes));
  return width() - 8 - countW - 28;
}

// Row heights depend on the width, because a meta line too long for the row is split. With a 20 px
// title, 16 px small lines, two meta lines and a parent: 8 + 20 + 3 * (16 + 3) + 8 = 93 px.
void RankList::relayout() {
  const QFontMetricsF tm(appFont(TextStyle::BodyMedium)), sm(appFont(TextStyle::BodySmall));
  const int titleH = int(std::ceil(tm.height()));
  const int smallH = int(std::ceil(sm.height()));
  layout_.clear();
  int y = 0;
  for (const RankRow& r : rows_) {
    RowLayout l;
    l.top = y;
    const QStringList pieces = strings_ ? rankMetaPieces(r, *strings_) : QStringList();
    const double room = textRight(r) - kRankLeft;
    const QString whole = pieces.join(kMetaSeparator);
    // Too narrow for one line: the completion time goes on a line of its own rather than being cut.
    if (pieces.size() > 2 && r.isCompleted && sm.horizontalAdvance(whole) > room) {
      l.metaLines << pieces.mid(0, pieces.size() - 1).join(kMetaSeparator) << pieces.last();
    } else if (!whole.isEmpty()) {
      l.metaLines << whole;
    }
    const int smallLines = int(l.metaLines.size()) + (r.parentTitle ? 1 : 0);
    l.height = kRankPad + titleH + smallLines * (smallH + kRankLineGap) + kRankPad;
    y += l.height;
    layout_.append(l);
  }
  // Height is set only when it differs; resizeEvent runs relayout again whenever the size changes.
  if (height() != y) setFixedHeight(y);
  updateGeometry();
}

void RankList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

QSize RankList::sizeHint() const {
  return {320, layout_.isEmpty() ? 0 : layout_.last().top + layout_.last().height};
}

// A linear search over row bands; -1 means no row, as below the last one.
int RankList::rowAt(int y) const {
  for (int i = 0; i < layout_.size(); ++i) {
    if (y >= layout_[i].top && y < layout_[i].top + layout_[i].height) return i;
  }
  return -1;
}

QRectF RankList::badgeRect(int row) const {
  const RowLayout& l = layout_[row];
  const QFontMetricsF tm(appFont(TextStyle::BodyMedium));
  // Level with the title line.
  const double centre = l.top + kRankPad + tm.height() / 2;
  return QRectF(8, centre - kRankBadge / 2.0, kRankBadge, kRankBadge);
}

void RankList::paintEvent(QPaintEvent*) {
  const AppTheme& t = theme_.theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont title = appFont(TextStyle::BodyMedium);
  const QFont small = appFont(TextStyle::BodySmall);
  const QFontMetricsF tm(title), sm(small);
  // Both bounds are checked so a layout older than the rows cannot be read past its end.
  for (int i = 0; i < rows_.size() && i < layout_.size(); ++i) {
    const RankRow& r = rows_[i];
    const RowLayout& l = layout_[i];
    const QRectF row(0, l.top, width(), l.height);
    if (i == hovered_) {
      QColor hover = t.primary;
      hover.setAlpha(14);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawRoundedRect(row.adjusted(0, 1, 0, -1), 10, 10);
    }
    paintRankBadge(p, badgeRect(i), r.rank, r.isCompleted, theme_);

    // The count at the right, level with the title.
    const QString count = QString::number(r.tomatoes);
    const QFont countFont = appFont(TextStyle::TitleSmall);
    const double countW = QFontMetricsF(countFont).horizontalAdvance(count);
    const double right = row.right() - 8;
    const QRectF titleBand(0, l.top + kRankPad, width(), tm.height());
    p.setFont(countFont);
    p.setPen(t.ink);
    p.drawText(QRectF(right - countW, titleBand.top(), countW, titleBand.height()), Qt::AlignVCenter | Qt::AlignRight,
               count);
    paintIcon(p, PaintedIcon::Tomato, QRectF(right - countW - 20, titleBand.center().y() - 8, 16, 16));
    const double textRight = right - countW - 28;

    // y walks down the baselines: past each line's descent, then a gap and the next line's ascent.
    double y = l.top + kRankPad + tm.ascent();
    // Deleted tasks are greyed and struck through.
    const QColor ink = r.isDeleted ? t.hint : t.ink;
    QFont titleFont = title;
    titleFont.setStrikeOut(r.isDeleted);
    paintTaggedTitle(p, r.tags, r.title, kRankLeft, y, textRight, titleFont, t.primary, ink);
    y += tm.descent();

    // Small lines in the hint colour: status and times, then a subtask's parent.
    p.setFont(small);
    for (const QString& line : l.metaLines) {
      y += kRankLineGap + sm.ascent();
      p.setPen(t.hint);
      p.drawText(QPointF(kRankLeft, y), sm.elidedText(line, Qt::ElideRight, textRight - kRankLeft));
      y += sm.descent();
    }
    // A subtask's parent follows an arrow, on the last small line, with its own tags.
    if (r.parentTitle) {
      y += kRankLineGap + sm.ascent();
      p.setPen(t.hint);
      const QString arrow = QStringLiteral("↳ ");
      p.drawText(QPointF(kRankLeft, y), arrow);
      paintTaggedTitle(p, r.parentTags, *r.parentTitle, kRankLeft + sm.horizontalAdvance(arrow), y, textRight, small,
                       t.primary, t.hint);
    }
  }
}

void RankList::mouseMoveEvent(QMouseEvent* e) {
  // Repaints only when the pointer crosses into another row, or off all rows.
  const int i = rowAt(int(e->position().y()));
  if (i != hovered_) {
    hovered_ = i;
    update();
  }
}

// Leaving the widget clears the hover highlight.
void RankList::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hovered_ = -1;
  update();
}

bool RankList::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // The tooltip gives the full title, meta and parent, which painting may have elided.
    const int i = rowAt(help->pos().y());
    if (i >= 0) {
      const RankRow& r = rows_[i];
      QString tip = r.title;
      if (strings_) tip += QLatin1Char('\n') + rankMetaPieces(r, *strings_).join(kMetaSeparator);
      if (r.parentTitle) tip += QStringLiteral("\n↳ ") + *r.parentTitle;
      QToolTip::showText(help->globalPos(), tip, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

}  // namespace qm::history
