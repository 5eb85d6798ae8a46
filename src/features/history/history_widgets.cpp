#include "features/history/history_widgets.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "features/history/logic/chart_logic.h"
#include "l10n/app_localizations.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace qm::history {
namespace {

constexpr int kTagRow = 26;
constexpr int kTagName = 80;
constexpr int kTagCount = 28;
constexpr int kRankRow = 52;

}  // namespace

double paintTaggedTitle(QPainter& p, const QStringList& tags, const QString& title, double left, double y, double right,
                        const QFont& font, const QColor& accent, const QColor& ink) {
  double x = left;
  QFont bold = font;
  bold.setWeight(QFont::DemiBold);
  for (const QString& tag : tags) {
    const QString piece = QStringLiteral("#") + tag + QStringLiteral(" ");
    const QFontMetricsF fm(bold);
    if (x >= right) return x;
    const QString shown = fm.elidedText(piece, Qt::ElideRight, right - x);
    p.setFont(bold);
    p.setPen(accent);
    p.drawText(QPointF(x, y), shown);
    x += fm.horizontalAdvance(shown);
  }
  const QFontMetricsF fm(font);
  if (x >= right) return x;
  const QString shown = fm.elidedText(title, Qt::ElideRight, right - x);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QPointF(x, y), shown);
  return x + fm.horizontalAdvance(shown);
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
  if (tagScale(slices_) == 0) slices_.clear();
  QStringList spoken;
  for (const TagSlice& s : slices_) spoken << nameOf(s) + QStringLiteral(" ") + QString::number(s.count);
  setAccessibleName(spoken.join(QStringLiteral(", ")));
  setFixedHeight(int(slices_.size()) * kTagRow);
  updateGeometry();
  update();
}

QString TagBarChart::nameOf(const TagSlice& s) const {
  if (s.tag) return QStringLiteral("#") + *s.tag;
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
    nf.setItalic(!s.tag);
    p.setFont(nf);
    p.setPen(s.tag ? t.ink : t.hint);
    p.drawText(QPointF(0, base), QFontMetricsF(nf).elidedText(nameOf(s), Qt::ElideRight, kTagName - 6));
    const QRectF track(kTagName, row.center().y() - 7, std::max(0.0, row.width() - kTagName - kTagCount - 18), 14);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.border);
    p.drawRoundedRect(track, 7, 7);
    QRectF bar = track;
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

RankList::RankList(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("rankList"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

void RankList::setRows(QList<RankRow> rows, std::shared_ptr<const AppLocalizations> strings) {
  rows_ = std::move(rows);
  strings_ = std::move(strings);
  hovered_ = -1;
  QStringList spoken;
  for (const RankRow& r : rows_) {
    spoken << QStringLiteral("%1. %2, 🍅 %3").arg(r.rank).arg(r.title).arg(r.tomatoes);
  }
  setAccessibleName(spoken.join(QStringLiteral("; ")));
  setFixedHeight(int(rows_.size()) * kRankRow);
  updateGeometry();
  update();
}

QSize RankList::sizeHint() const {
  return {320, int(rows_.size()) * kRankRow};
}

int RankList::rowAt(int y) const {
  const int i = y / kRankRow;
  return y >= 0 && i < rows_.size() ? i : -1;
}

void RankList::paintEvent(QPaintEvent*) {
  const AppTheme& t = theme_.theme();
  const AppPalette pal = theme_.palette();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont title = appFont(TextStyle::BodyMedium);
  const QFont small = appFont(TextStyle::BodySmall);
  const QFontMetricsF tm(title), sm(small);
  for (int i = 0; i < rows_.size(); ++i) {
    const RankRow& r = rows_[i];
    const QRectF row(0, i * kRankRow, width(), kRankRow);
    if (i == hovered_) {
      QColor hover = t.primary;
      hover.setAlpha(14);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawRoundedRect(row.adjusted(0, 2, 0, -2), 10, 10);
    }
    // The place: the first three on a tint.
    const QRectF badge(8, row.center().y() - 12, 24, 24);
    if (r.rank <= 3) {
      QColor tint = r.rank == 1 ? t.primary : pal.potato;
      tint.setAlpha(r.rank == 1 ? 40 : 60);
      p.setPen(Qt::NoPen);
      p.setBrush(tint);
      p.drawEllipse(badge);
    }
    QFont place = appFont(TextStyle::LabelLarge);
    place.setWeight(QFont::DemiBold);
    p.setFont(place);
    p.setPen(r.rank <= 3 ? t.ink : t.hint);
    p.drawText(badge, Qt::AlignCenter, QString::number(r.rank));

    // The count at the right.
    const QString count = QString::number(r.tomatoes);
    QFont countFont = appFont(TextStyle::TitleSmall);
    const double countW = QFontMetricsF(countFont).horizontalAdvance(count);
    const double right = row.right() - 8;
    p.setFont(countFont);
    p.setPen(t.ink);
    p.drawText(QRectF(right - countW, row.top(), countW, row.height()), Qt::AlignVCenter | Qt::AlignRight, count);
    paintIcon(p, PaintedIcon::Tomato, QRectF(right - countW - 20, row.center().y() - 8, 16, 16));
    const double textRight = right - countW - 28;

    const double left = 44;
    const double line1 = row.top() + 8 + tm.ascent();
    const QColor ink = r.isDeleted ? t.hint : t.ink;
    QFont titleFont = title;
    titleFont.setStrikeOut(r.isDeleted);
    paintTaggedTitle(p, r.tags, r.title, left, line1, textRight, titleFont, t.primary, ink);

    // Under it: the status, and the parent of a subtask.
    const double line2 = line1 + tm.descent() + 4 + sm.ascent();
    double x = left;
    p.setFont(small);
    if (!r.isDeleted && strings_) {
      const QString status = r.isCompleted ? strings_->rankDone() : strings_->rankOpen();
      p.setPen(r.isCompleted ? pal.success : t.hint);
      p.drawText(QPointF(x, line2), status);
      x += sm.horizontalAdvance(status) + 10;
    }
    if (r.parentTitle) {
      p.setPen(t.hint);
      p.drawText(QPointF(x, line2), QStringLiteral("↳ "));
      x += sm.horizontalAdvance(QStringLiteral("↳ "));
      paintTaggedTitle(p, r.parentTags, *r.parentTitle, x, line2, textRight, small, t.primary, t.hint);
    }
  }
}

void RankList::mouseMoveEvent(QMouseEvent* e) {
  const int i = rowAt(int(e->position().y()));
  if (i != hovered_) {
    hovered_ = i;
    update();
  }
}

void RankList::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hovered_ = -1;
  update();
}

bool RankList::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = rowAt(help->pos().y());
    if (i >= 0) {
      const RankRow& r = rows_[i];
      QString tip = r.title;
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
