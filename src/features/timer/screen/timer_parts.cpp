/*
 * Provides the timer screen's small display pieces: a localized phase name, the tomato numbers to
 * show, a header row with an icon and a label, and a self-painted pill for today's count.
 * PhaseHeader and TodayPill keep the last values they were given and compare new ones against
 * them, so callers can call show() on every tick without causing extra relayouts or repaints.
 */
#include "features/timer/screen/timer_parts.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "features/timer/screen/control_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qm {

QString phaseLabel(TimerPhase phase, bool chinese) {
  switch (phase) {
    case TimerPhase::work:
      return chinese ? QStringLiteral("番茄生长") : QStringLiteral("Growing");
    case TimerPhase::rest:
      return chinese ? QStringLiteral("休息一下") : QStringLiteral("Resting");
    case TimerPhase::longRest:
      return chinese ? QStringLiteral("长休息") : QStringLiteral("Long break");
  }
  // Reached only for a value outside the three phases; it yields an empty label.
  return {};
}

// Example: running work with today 3 and total 40 gives 4 and 41; idle work with 3 and 40 gives 3
// and 40; idle work with both 0 gives nothing. The counts are narrowed to int.
std::optional<TomatoNumbers> tomatoNumbers(const TimerState& state, qint64 todayCount, qint64 totalCount) {
  if (state.phase != TimerPhase::work) return std::nullopt;
  const bool active = state.status != TimerStatus::idle;
  if (!active && todayCount == 0 && totalCount == 0) return std::nullopt;
  const int extra = active ? 1 : 0;
  return TomatoNumbers{int(todayCount) + extra, int(totalCount) + extra};
}

PhaseHeader::PhaseHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phaseHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  tomato_ = new TomatoIcon(28, this);
  cup_ = new CupIcon(28, this);
  // Hidden from the start because phase_ begins as work and show() toggles the icons only when the
  // phase differs, so the initial visibility must match that default.
  cup_->hide();
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("phaseLabel"));
  QFont f = appFont(TextStyle::TitleLarge);
  f.setWeight(QFont::Bold);
  label_->setFont(f);
  row->addStretch(1);
  row->addWidget(tomato_);
  row->addWidget(cup_);
  row->addWidget(label_);
  row->addStretch(1);
}

QString PhaseHeader::label() const {
  return label_->text();
}

void PhaseHeader::show(TimerPhase phase, const QString& label, const QColor& color) {
  if (phase != phase_) {
    phase_ = phase;
    tomato_->setVisible(phase == TimerPhase::work);
    cup_->setVisible(phase != TimerPhase::work);
  }
  if (label != label_->text()) {
    label_->setText(label);
    setAccessibleName(label);
  }
  // color_ starts invalid, so the first valid colour always reaches the label's palette.
  if (color != color_) {
    color_ = color;
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, color);
    label_->setPalette(pal);
  }
}

TodayPill::TodayPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("todayPill"));
  setFont(appFont(TextStyle::LabelLarge));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TodayPill::sizeHint() const {
  const QFontMetrics m(font());
  // Padding 16, flame 16, gap 6, the text's advance, then padding 16, at a fixed height of 32.
  return {16 + 16 + 6 + m.horizontalAdvance(text_) + 16, 32};
}

void TodayPill::show(const QString& text, const QColor& fill, const QColor& ink, const QColor& flame) {
  if (text == text_ && fill == fill_ && ink == ink_ && flame == flame_) return;
  // Only the text affects the size hint, so only a text change updates geometry; colour changes
  // just repaint.
  const bool resized = text != text_;
  text_ = text;
  fill_ = fill;
  ink_ = ink;
  flame_ = flame;
  setAccessibleName(text);
  if (resized) updateGeometry();
  update();
}

void TodayPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the antialiased edge inside the widget, and a radius of half the
  // height rounds both ends fully.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const QIcon flame = controlIcon(ControlGlyph::Flame, flame_);
  // The 16 px flame sits 14 px from the left, centred vertically.
  flame.paint(&p, QRect(14, (height() - 16) / 2, 16, 16));
  p.setPen(ink_);
  p.setFont(font());
  p.drawText(QRectF(14 + 16 + 6, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace qm
