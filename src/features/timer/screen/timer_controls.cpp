/*
 * Maps a timer's status and phase to a small model of which buttons to offer, and builds the
 * two-button row that presents it. show() derives the model, picks the localized texts and touches
 * the buttons only when something differs, then refreshes the icons and re-evaluates the layout
 * direction. A click on the main button is routed through the stored model to one of three request
 * signals, so clicks before the first show() do nothing. relayout() runs after each show() and on
 * every resize, switching the box layout between horizontal and vertical by comparing the buttons'
 * widths with the row's width.
 */
#include "features/timer/screen/timer_controls.h"

#include "core/theme/app_theme.h"
#include "features/timer/screen/control_icons.h"
#include "l10n/app_localizations.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace qm {
namespace {

constexpr int kGap = 12;
constexpr int kButtonWidth = 128;
constexpr int kWideButtonWidth = 208;
constexpr int kButtonHeight = 46;

}  // namespace

// Running and paused always offer cancel; idle offers it only in a break phase. For example, idle
// in work gives a wide Start with no cancel, while idle in rest gives Start with cancel at normal
// width.
TimerControlsModel timerControlsFor(TimerStatus status, TimerPhase phase) {
  TimerControlsModel m;
  switch (status) {
    case TimerStatus::running:
      m.main = TimerControlsModel::Main::Pause;
      m.showCancel = true;
      break;
    case TimerStatus::paused:
      m.main = TimerControlsModel::Main::Resume;
      m.showCancel = true;
      break;
    case TimerStatus::idle:
      m.main = TimerControlsModel::Main::Start;
      m.showCancel = isBreak(phase);
      m.wide = !m.showCancel;
      break;
  }
  return m;
}

TimerControls::TimerControls(ThemeController& theme, QWidget* parent)
    : QWidget(parent), theme_(theme), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
  setObjectName(QStringLiteral("timerControls"));
  layout_->setContentsMargins(0, 0, 0, 0);
  // With no constraint the layout does not impose its own minimum size on the widget, leaving
  // minimumSizeHint below in charge.
  layout_->setSizeConstraint(QLayout::SetNoConstraint);
  layout_->setSpacing(kGap);
  main_ = new QPushButton(this);
  main_->setObjectName(QStringLiteral("timerMainButton"));
  main_->setProperty("variant", QStringLiteral("filled"));
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("timerCancelButton"));
  cancel_->setProperty("variant", QStringLiteral("danger-outlined"));
  for (QPushButton* b : {main_, cancel_}) {
    b->setMinimumHeight(kButtonHeight);
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    // Space presses the focused button (on release, as every button does); claiming it here keeps a
    // window shortcut on Space from acting on the same press as well.
    b->installEventFilter(this);
  }
  // A little narrower than the application's buttons, so the pair fits side by side in the default
  // 360-pixel window in both languages.
  setStyleSheet(
      QStringLiteral("QPushButton#timerMainButton { padding: 12px 20px; }"
                     "QPushButton#timerCancelButton { padding: 11px 17px; }"));
  // The stretches on both sides keep the buttons centred while the row is horizontal.
  layout_->addStretch(1);
  layout_->addWidget(main_);
  layout_->addWidget(cancel_);
  layout_->addStretch(1);
  // Dispatches on the model stored by the last show(), so the one button emits start, pause or
  // resume depending on the state.
  connect(main_, &QPushButton::clicked, this, [this] {
    if (!model_) return;
    switch (model_->main) {
      case TimerControlsModel::Main::Start:
        Q_EMIT startRequested();
        break;
      case TimerControlsModel::Main::Pause:
        Q_EMIT pauseRequested();
        break;
      case TimerControlsModel::Main::Resume:
        Q_EMIT resumeRequested();
        break;
    }
  });
  connect(cancel_, &QPushButton::clicked, this, &TimerControls::cancelRequested);
  connect(&theme_, &ThemeController::themeChanged, this, &TimerControls::refreshIcons);
}

void TimerControls::show(const TimerState& state, const AppLocalizations& strings) {
  const TimerControlsModel next = timerControlsFor(state.status, state.phase);
  // The first call has no stored model, so it always counts as a change and fills the buttons.
  const bool modelChanged = !model_ || *model_ != next;
  model_ = next;
  QString mainText;
  switch (next.main) {
    case TimerControlsModel::Main::Start:
      mainText = strings.start();
      break;
    case TimerControlsModel::Main::Pause:
      mainText = strings.pause();
      break;
    case TimerControlsModel::Main::Resume:
      mainText = strings.resumeAction();
      break;
  }
  const QString cancelText = isBreak(state.phase) ? strings.cancelRest() : strings.cancelPomodoro();
  // Called on every tick: only a real change touches the buttons.
  if (!modelChanged && mainText == main_->text() && cancelText == cancel_->text()) return;
  main_->setText(mainText);
  main_->setAccessibleName(mainText);
  cancel_->setText(cancelText);
  cancel_->setAccessibleName(cancelText);
  cancel_->setVisible(next.showCancel);
  main_->setMinimumWidth(next.wide ? kWideButtonWidth : kButtonWidth);
  cancel_->setMinimumWidth(kButtonWidth);
  // The main icon depends on the model (pause glyph versus play), so it must follow a model
  // change.
  refreshIcons();
  // updateGeometry lets the parent re-read the new minimum widths; relayout then picks a direction
  // against the current width.
  updateGeometry();
  relayout();
}

void TimerControls::refreshIcons() {
  if (!model_) return;
  const AppTheme& t = theme_.theme();
  // Only Pause shows the pause glyph; Start and Resume both show play.
  const ControlGlyph glyph = model_->main == TimerControlsModel::Main::Pause ? ControlGlyph::Pause : ControlGlyph::Play;
  main_->setIcon(controlIcon(glyph, t.onPrimary));
  cancel_->setIcon(controlIcon(ControlGlyph::Cancel, theme_.palette().danger));
}

QSize TimerControls::minimumSizeHint() const {
  QSize s = layout_->minimumSize();
  // The width is capped at the main button's minimum, so a side-by-side minimum such as 128 + 12 +
  // 128 = 268 is reported as 128 (or 208 when wide), letting the parent narrow the row until
  // relayout stacks it.
  s.setWidth(std::min(s.width(), main_->minimumWidth()));
  return s;
}

bool TimerControls::eventFilter(QObject* watched, QEvent* event) {
  // Accepting ShortcutOverride makes Qt deliver Space to the button as an ordinary key event
  // instead of matching it against shortcuts.
  if (event->type() == QEvent::ShortcutOverride && (watched == main_ || watched == cancel_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TimerControls::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void TimerControls::relayout() {
  // Side by side when both fit, otherwise one above the other (never squeezed below their width).
  auto widthOf = [](QPushButton* b) { return std::max(b->minimumWidth(), b->sizeHint().width()); };
  int needed = widthOf(main_);
  // isVisibleTo(this) reads the cancel button's own visibility, so the check holds even while the
  // row itself is hidden.
  if (cancel_->isVisibleTo(this)) needed += kGap + widthOf(cancel_);
  // A width of 0 (not yet laid out) stays horizontal. For example, two buttons of 128 need 268; at
  // a width of 250 they stack.
  const auto direction = width() >= needed || width() == 0 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // Setting the same direction again is skipped to avoid invalidating the layout on every resize.
  if (layout_->direction() != direction) layout_->setDirection(direction);
}

}  // namespace qm
