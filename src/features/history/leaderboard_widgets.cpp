/*
 * Paints the three leaderboard parts (the user ranking, the pomodoro distribution histogram and
 * the top-country card) and the round place badge they share. Each widget receives its whole data
 * set through one setter, which stores it with the localized strings, rebuilds the accessible
 * text, fixes the height where the row count decides it, and schedules a repaint. Painting, hover
 * and tooltips then read only those stored lists, and every widget repaints when the theme
 * controller reports a palette change. Without strings the list still draws rows but no names or
 * averages, the chart drops its axis titles and the card draws only its frame.
 */
#include "features/history/leaderboard_widgets.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "l10n/app_localizations.h"
#include "l10n/countries.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qm::history {
namespace {

// Pixel layout of the card and the chart: each country row is 52 high under a 40 high title band;
// the chart keeps 18 below the plot for bar labels and 18 more for the bottom title, 16 on the
// left for the rotated title, and pads the plot by 10 at the top and 8 at the right.
constexpr int kCountryRow = 52;
constexpr int kCardHead = 40;
constexpr int kBottomLabels = 18;
constexpr int kBottomTitle = 18;
constexpr int kLeftTitle = 16;
constexpr int kTopPad = 10;
constexpr int kRightPad = 8;

// Takes the colour by value, so only the returned copy gets the new alpha and the caller's colour
// is untouched.
QColor tinted(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// Places 1 to 3 have a medal colour; others none.
std::optional<QColor> medalColour(int place, const AppPalette& pal) {
  if (place == 1) return pal.gold;
  if (place == 2) return pal.silver;
  if (place == 3) return pal.bronze;
  return std::nullopt;
}

// Locale for country names; with no strings loaded it falls back to "en", so country labels still
// resolve.
QString language(const std::shared_ptr<const AppLocalizations>& s) {
  return s ? s->localeName() : QStringLiteral("en");
}

}  // namespace

// Places 1 to 3 fill the circle with their medal colour at alpha 46 and write the number in the
// full colour; any other place, including 0 or a negative one, uses the theme's highest surface
// and the hint colour. The number is centred in box, so a square box gives a round badge.
void paintMedalBadge(QPainter& p, const QRectF& box, int place, ThemeController& theme) {
  const AppTheme& t = theme.theme();
  const AppPalette pal = theme.palette();
  const std::optional<QColor> medal = medalColour(place, pal);
  p.setPen(Qt::NoPen);
  p.setBrush(medal ? tinted(*medal, 46) : t.surfaceHighest);
  p.drawEllipse(box);
  QFont f = appFont(TextStyle::LabelMedium);
  f.setWeight(QFont::Bold);
  p.setFont(f);
  p.setPen(medal ? *medal : t.hint);
  p.drawText(box, Qt::AlignCenter, QString::number(place));
}

// ---- LeaderboardList

LeaderboardList::LeaderboardList(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("leaderboardList"));
  // Mouse tracking delivers move events without a pressed button, which the hover highlight
  // depends on.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

// Replaces every row at once and resets the hover, because the old hovered index may point past
// the new list. The height is fixed to rows × 48, so 10 rows give 480 pixels and an empty list
// collapses to 0.
void LeaderboardList::setRows(QList<LeaderboardRow> rows, QString window, QString myUserId,
                              std::shared_ptr<const AppLocalizations> strings) {
  rows_ = std::move(rows);
  window_ = std::move(window);
  me_ = std::move(myUserId);
  strings_ = std::move(strings);
  hovered_ = -1;
  QStringList spoken;
  for (int i = 0; i < rows_.size(); ++i) {
    // One spoken entry per row, "rank. name, 🍅 count", using the same display name the row paints,
    // joined with "; " into the accessible name.
    spoken << QStringLiteral("%1. %2, 🍅 %3").arg(rows_[i].rank).arg(nameAt(i)).arg(rows_[i].pomodoros);
  }
  setAccessibleName(spoken.join(QStringLiteral("; ")));
  setFixedHeight(int(rows_.size()) * kRowHeight);
  updateGeometry();
  update();
}

bool LeaderboardList::isMine(int i) const {
  // With an empty user id no row counts as the user's own, not even a row whose userId is also
  // empty.
  return i >= 0 && i < rows_.size() && !me_.isEmpty() && rows_[i].userId == me_;
}

QString LeaderboardList::nameAt(int i) const {
  // Without strings no name can be built, so rows paint and speak an empty name.
  if (i < 0 || i >= rows_.size() || !strings_) return {};
  return leaderboardDisplayName(*strings_, rows_[i].nickname, isMine(i));
}

QSize LeaderboardList::sizeHint() const {
  return {300, int(rows_.size()) * kRowHeight};
}

// Maps a y in widget pixels to a row: y = 100 gives 100 / 48 = 2, the third row. Negative y is
// rejected explicitly because integer division would turn -10 / 48 into row 0.
int LeaderboardList::rowAt(int y) const {
  const int i = y / kRowHeight;
  return y >= 0 && i < rows_.size() ? i : -1;
}

void LeaderboardList::paintEvent(QPaintEvent*) {
  const AppTheme& t = theme_.theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont nameFont = appFont(TextStyle::BodyMedium);
  QFont bold = nameFont;
  bold.setWeight(QFont::Bold);
  const QFont countFont = appFont(TextStyle::TitleSmall);
  const QFont small = appFont(TextStyle::BodySmall);
  for (int i = 0; i < rows_.size(); ++i) {
    const LeaderboardRow& r = rows_[i];
    const QRectF row(0, i * kRowHeight, width(), kRowHeight);
    const bool mine = isMine(i);
    // The user's own row gets a stronger tint (alpha 20) than a merely hovered one (12), and keeps
    // it while hovered.
    if (i == hovered_ || mine) {
      p.setPen(Qt::NoPen);
      p.setBrush(tinted(t.primary, mine ? 20 : 12));
      p.drawRoundedRect(row.adjusted(0, 2, 0, -2), 10, 10);
    }
    // The badge shows the row's rank field, not its position in the list.
    paintMedalBadge(p, QRectF(8, row.center().y() - 12, 24, 24), r.rank, theme_);

    // From the right: the average, the count, the tomato.
    double right = row.right() - 10;
    // The average is optional: when leaderboardAverageText yields nothing, nothing is drawn and
    // right does not move.
    if (strings_) {
      if (const auto avg = leaderboardAverageText(*strings_, window_, r.avgPerDay)) {
        p.setFont(small);
        p.setPen(t.hint);
        const double w = QFontMetricsF(small).horizontalAdvance(*avg);
        p.drawText(QRectF(right - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, *avg);
        // right walks leftwards past each piece plus its gap: in a 300 wide row it starts at 290,
        // a 40 wide average takes it to 244, then the count (+4), the 16 pixel tomato and a 12 gap
        // follow; what is left marks where the name must end.
        right -= w + 6;
      }
    }
    const QString count = QString::number(r.pomodoros);
    const double countW = QFontMetricsF(countFont).horizontalAdvance(count);
    p.setFont(countFont);
    p.setPen(t.ink);
    p.drawText(QRectF(right - countW, row.top(), countW, row.height()), Qt::AlignVCenter | Qt::AlignRight, count);
    right -= countW + 4;
    paintIcon(p, PaintedIcon::Tomato, QRectF(right - 16, row.center().y() - 8, 16, 16));
    right -= 16 + 12;

    // The name column starts at 44, after the 24 wide badge at x 8; a flag, when countryFlagEmoji
    // yields one, pushes the name a further flag width plus 8.
    double x = 44;
    const QString flag = countryFlagEmoji(r.country);
    if (!flag.isEmpty()) {
      p.setFont(nameFont);
      p.setPen(t.ink);
      const double w = QFontMetricsF(nameFont).horizontalAdvance(flag);
      p.drawText(QRectF(x, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignLeft, flag);
      x += w + 8;
    }
    const QFont& f = mine ? bold : nameFont;
    p.setFont(f);
    p.setPen(t.ink);
    // The name is elided to the space between x and right, clamped at 0 so a very narrow widget
    // draws an empty name rather than using a negative width.
    const QString name = QFontMetricsF(f).elidedText(nameAt(i), Qt::ElideRight, std::max(0.0, right - x));
    p.drawText(QRectF(x, row.top(), std::max(0.0, right - x), row.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
  }
}

void LeaderboardList::mouseMoveEvent(QMouseEvent* e) {
  const int i = rowAt(int(e->position().y()));
  // Repaints only when the row under the pointer actually changes, not on every pixel of movement.
  if (i != hovered_) {
    hovered_ = i;
    update();
  }
}

void LeaderboardList::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  // No move event arrives once the pointer is outside, so the hover is cleared here.
  hovered_ = -1;
  update();
}

// Tooltip events are consumed (true) even off any row, after hiding a shown tip, so QWidget's own
// tooltip handling never runs for the list. The tip adds the localized country name on a second
// line when the row has a country and strings are loaded.
bool LeaderboardList::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = rowAt(help->pos().y());
    if (i >= 0) {
      const LeaderboardRow& r = rows_[i];
      QString tip = QStringLiteral("%1. %2 · %3 🍅").arg(r.rank).arg(nameAt(i)).arg(r.pomodoros);
      if (r.country && strings_) tip += QStringLiteral("\n") + countryDisplayName(*r.country, language(strings_));
      QToolTip::showText(help->globalPos(), tip, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

// ---- DistributionChart

DistributionChart::DistributionChart(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("leaderboardDistribution"));
  setMouseTracking(true);
  // Strong focus lets the chart take focus by Tab or click, which the arrow-key selection in
  // keyPressEvent needs.
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

void DistributionChart::setPoints(QList<DistributionPoint> points, int myPomodoros,
                                  std::shared_ptr<const AppLocalizations> strings) {
  // Sorts the by-value parameter before storing: bars run from the lowest pomodoro count to the
  // highest, and equal counts keep their input order.
  std::stable_sort(points.begin(), points.end(),
                   [](const DistributionPoint& a, const DistributionPoint& b) { return a.pomodoros < b.pomodoros; });
  points_ = std::move(points);
  myPomodoros_ = myPomodoros;
  strings_ = std::move(strings);
  // The selection is an index into the old list, so it is cleared with each new data set.
  selected_ = -1;
  if (strings_) {
    QStringList spoken;
    for (const auto& pt : points_) spoken << distributionTooltip(*strings_, pt);
    // Accessibility texts are only rebuilt when strings are given; otherwise the previous ones
    // stay.
    setAccessibleName(strings_->leaderboardUsersAxis() + QStringLiteral(" / ") + strings_->leaderboardPomodorosAxis());
    setAccessibleDescription(spoken.join(QStringLiteral("; ")));
  }
  update();
}

QSize DistributionChart::sizeHint() const {
  return {300, kHeight};
}

// The plot area after the left title and axis labels (16 + 28 = 44) and the paddings: in a 300 ×
// 210 widget it is x 44, y 10, 256 wide and 210 − 10 − 18 − 18 = 164 high. Both sizes are held at
// least 1, so the divisions in barAt and paintEvent never see zero.
QRectF DistributionChart::plotRect() const {
  const double left = kLeftTitle + kAxisWidth;
  return QRectF(left, kTopPad, std::max(1.0, width() - left - kRightPad),
                std::max(1.0, double(height() - kTopPad - kBottomLabels - kBottomTitle)));
}

// Each bar owns an equal slot of the plot width and sits in its middle: with 4 points and a 256
// wide plot the slot is 64, so bar 1 centres at 44 + 1.5 × 64 = 140. An empty list counts as one
// slot so the division stays defined.
double DistributionChart::barCentre(int i) const {
  const QRectF plot = plotRect();
  const double slot = plot.width() / std::max<qsizetype>(1, points_.size());
  return plot.left() + (i + 0.5) * slot;
}

// Inverse of barCentre: in the example above x = 140 gives (140 − 44) / 64 = 1.5, truncated to bar
// 1. The clamp keeps x exactly at plot.right() on the last bar instead of one past it.
int DistributionChart::barAt(double x) const {
  const QRectF plot = plotRect();
  if (points_.isEmpty() || x < plot.left() || x > plot.right()) return -1;
  const double slot = plot.width() / points_.size();
  return std::clamp(int((x - plot.left()) / slot), 0, int(points_.size()) - 1);
}

void DistributionChart::paintEvent(QPaintEvent*) {
  const AppTheme& t = theme_.theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = plotRect();
  // max starts at 1 so an empty or all-zero data set still gets an axis to divide by.
  int max = 1;
  for (const auto& pt : points_) max = std::max(max, pt.userCount);
  const int step = pickNiceStep(max);
  const int top = niceAxisTop(max);

  // Grid and left labels every step.
  const QFont label = appFont(TextStyle::LabelSmall);
  p.setFont(label);
  // A grid line and label at every step from 0 to the axis top; the 0 baseline is drawn in the
  // full outline colour, the others at alpha 90.
  for (int v = 0; v <= top; v += step) {
    const double y = plot.bottom() - double(v) / top * plot.height();
    p.setPen(QPen(v == 0 ? t.outline : tinted(t.outline, 90), 1));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(t.hint);
    p.drawText(QRectF(kLeftTitle, y - 8, kAxisWidth - 4, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
  }
  // Axis titles.
  if (strings_) {
    // The vertical title is drawn in a frame turned 90° counter-clockwise about the left edge at
    // the plot's mid-height: the text box spans the plot height along the turned x axis, and its
    // 16 high side becomes the left strip of the widget.
    p.save();
    p.translate(0, plot.center().y());
    p.rotate(-90);
    p.setPen(t.hint);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), kLeftTitle), Qt::AlignCenter, strings_->leaderboardUsersAxis());
    p.restore();
    p.drawText(QRectF(plot.left(), height() - kBottomTitle, plot.width(), kBottomTitle), Qt::AlignCenter,
               strings_->leaderboardPomodorosAxis());
  }

  const int n = int(points_.size());
  const double barW = distributionBarWidth(n);
  const int stride = distributionLabelStride(n, width());
  // The user's bar uses the tertiary colour when the theme defines one, else the secondary.
  const QColor mine = t.tertiary.isValid() ? t.tertiary : t.secondary;
  for (int i = 0; i < n; ++i) {
    const DistributionPoint& pt = points_[i];
    const double cx = barCentre(i);
    // Bar height is its share of the axis top in plot pixels; a negative user count is drawn as a
    // zero height bar.
    const double h = double(std::max(pt.userCount, 0)) / top * plot.height();
    const QRectF bar(cx - barW / 2, plot.bottom() - h, barW, h);
    // The user's bar is found by its pomodoro count, so every bar with that count is highlighted,
    // whatever its index.
    const bool isMine = pt.pomodoros == myPomodoros_;
    QPainterPath path;
    // Only the top corners are rounded, with a radius of at most 4 and never more than half the
    // bar width, so narrow bars do not get overlapping curves.
    const double r = std::min(barW / 2, 4.0);
    path.moveTo(bar.bottomLeft());
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
    path.lineTo(bar.right() - r, bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
    path.lineTo(bar.bottomRight());
    path.closeSubpath();
    p.setBrush(isMine ? mine : tinted(t.primary, i == selected_ ? 255 : 180));
    p.setPen(isMine ? QPen(t.ink, 1.2) : Qt::NoPen);
    p.drawPath(path);
    // Only every stride-th bar is labelled, starting with the first, each in a 40 wide box centred
    // under the bar.
    if (i % stride == 0) {
      p.setPen(t.hint);
      p.drawText(QRectF(cx - 20, plot.bottom() + 2, 40, kBottomLabels), Qt::AlignHCenter | Qt::AlignTop,
                 QString::number(pt.pomodoros));
    }
  }
  // With keyboard focus but no chosen bar a dashed outline marks the plot; once a bar is chosen
  // its full opacity shows where the focus is.
  if (hasFocus() && selected_ < 0 && n > 0) {
    p.setPen(QPen(tinted(t.primary, 120), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plot.adjusted(-2, -2, 2, 2), 4, 4);
  }
}

// Shared selection setter for hover, keys and focus loss. An unchanged index returns early, so
// repeated move events do not re-show the tip. A negative index, or no strings, hides any tip;
// only keyboard selection asks for a tip at the bar's centre, while hover leaves tips to the
// ToolTip event.
void DistributionChart::select(int i, bool showTip) {
  if (i == selected_) return;
  selected_ = i;
  update();
  if (i < 0 || !strings_) {
    QToolTip::hideText();
    return;
  }
  if (showTip) {
    const QRectF plot = plotRect();
    QToolTip::showText(mapToGlobal(QPoint(int(barCentre(i)), int(plot.center().y()))),
                       distributionTooltip(*strings_, points_[i]), this);
  }
}

void DistributionChart::mouseMoveEvent(QMouseEvent* e) {
  const int i = barAt(e->position().x());
  select(i, false);
}

void DistributionChart::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  select(-1, false);
}

void DistributionChart::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  select(-1, false);
}

void DistributionChart::keyPressEvent(QKeyEvent* e) {
  const int n = int(points_.size());
  if (n > 0 && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
    // With nothing selected, Left starts from one past the end and Right from -1, so the first
    // press lands on the last or the first bar; after that the clamp stops at either end, e.g.
    // Right on the last of 5 bars stays at 4.
    const int from = selected_ < 0 ? (e->key() == Qt::Key_Left ? n : -1) : selected_;
    select(std::clamp(from + (e->key() == Qt::Key_Left ? -1 : 1), 0, n - 1), true);
    return;
  }
  QWidget::keyPressEvent(e);
}

bool DistributionChart::event(QEvent* e) {
  // As in the list, tooltip events are always consumed; the tip text is the same one the
  // accessible description uses for that bar.
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = barAt(help->pos().x());
    if (i >= 0 && strings_) {
      QToolTip::showText(help->globalPos(), distributionTooltip(*strings_, points_[i]), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

// ---- CountryCard

CountryCard::CountryCard(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("leaderboardCountries"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

void CountryCard::setCountries(QList<CountryRank> countries, std::shared_ptr<const AppLocalizations> strings) {
  countries_ = std::move(countries);
  strings_ = std::move(strings);
  QStringList spoken;
  if (strings_) spoken << strings_->leaderboardTopCountries();
  for (int i = 0; i < countries_.size(); ++i) {
    const CountryRank& c = countries_[i];
    // The place is the position in the given list (i + 1), which also picks the medal colour when
    // painting.
    spoken << QStringLiteral("%1. %2, %3 🍅").arg(i + 1).arg(countryDisplayName(c.country, language(strings_))).arg(c.totalPomodoros);
  }
  setAccessibleName(spoken.join(QStringLiteral("; ")));
  // Height is the title band plus one row per country plus an 8 pixel bottom margin: three
  // countries give 40 + 3 × 52 + 8 = 204.
  setFixedHeight(kCardHead + int(countries_.size()) * kCountryRow + 8);
  updateGeometry();
  update();
}

QSize CountryCard::sizeHint() const {
  return {300, kCardHead + int(countries_.size()) * kCountryRow + 8};
}

void CountryCard::paintEvent(QPaintEvent*) {
  const AppTheme& t = theme_.theme();
  const AppPalette pal = theme_.palette();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal.border, 1));
  p.setBrush(t.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  // Without strings only the empty card frame is drawn.
  if (!strings_) return;
  p.setFont(appFont(TextStyle::TitleSmall));
  p.setPen(t.ink);
  p.drawText(QRectF(16, 0, width() - 32, kCardHead), Qt::AlignVCenter | Qt::AlignLeft,
             strings_->leaderboardTopCountries());
  const QFont nameFont = appFont(TextStyle::BodyMedium);
  const QFont small = appFont(TextStyle::BodySmall);
  const QFont totalFont = appFont(TextStyle::TitleSmall);
  const QFontMetricsF nm(nameFont), sm(small);
  for (int i = 0; i < countries_.size(); ++i) {
    const CountryRank& c = countries_[i];
    // Rows are inset 8 pixels on each side of the card and stacked below the title band.
    const QRectF row(8, kCardHead + i * kCountryRow, width() - 16, kCountryRow);
    paintMedalBadge(p, QRectF(row.left() + 8, row.center().y() - 12, 24, 24), i + 1, theme_);
    const QString total = QString::number(c.totalPomodoros) + QStringLiteral("🍅");
    const double totalW = QFontMetricsF(totalFont).horizontalAdvance(total);
    const double right = row.right() - 8;
    p.setFont(totalFont);
    p.setPen(t.ink);
    p.drawText(QRectF(right - totalW, row.top(), totalW, row.height()), Qt::AlignVCenter | Qt::AlignRight, total);
    double x = row.left() + 44;
    // The name and the stats line stop 12 pixels short of the total on the right.
    const double textRight = right - totalW - 12;
    const QString flag = countryFlagEmoji(c.country);
    const double line1 = row.top() + 8 + nm.ascent();
    p.setFont(nameFont);
    if (!flag.isEmpty()) {
      p.drawText(QPointF(x, line1), flag);
      x += nm.horizontalAdvance(flag) + 8;
    }
    p.drawText(QPointF(x, line1), nm.elidedText(countryDisplayName(c.country, language(strings_)), Qt::ElideRight,
                                                std::max(0.0, textRight - x)));
    p.setFont(small);
    p.setPen(t.hint);
    const double line2 = line1 + nm.descent() + 2 + sm.ascent();
    p.drawText(QPointF(x, line2), sm.elidedText(strings_->leaderboardCountryStats(c.userCount, c.avgPomodoros),
                                                Qt::ElideRight, std::max(0.0, textRight - x)));
  }
}

}  // namespace qm::history
