/*
 * Shows a notice pill as a child of a top-level window. show() fills in the label and the optional
 * action, places the pill, fades it in through a QGraphicsOpacityEffect and starts a single-shot
 * timer whose timeout calls dismiss(). dismiss() fades the pill out; when the fade finishes, the
 * handler hides the widget unless show() came in meanwhile. The event filter reruns place()
 * whenever the window or a keepAbove widget resizes, moves, shows or hides. showing_ and opacity_
 * are the state these paths share. updateColours rebuilds a local style sheet whenever the palette
 * changes.
 */
#include "core/widgets/snack_bar.h"

#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace qm {
namespace {

constexpr int kFadeInMs = 150;
constexpr int kFadeOutMs = 120;
constexpr int kSideMargin = 16;
constexpr int kMaxWidth = 560;

}  // namespace

SnackBarHost::SnackBarHost(QWidget* window) : QWidget(window->window()) {
  setObjectName(QStringLiteral("snackBar"));
  setAttribute(Qt::WA_NoSystemBackground);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 6, 8, 6);
  layout->setSpacing(8);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("snackBarText"));
  label_->setWordWrap(true);
  label_->setMinimumHeight(36);
  setTextStyle(label_, TextStyle::BodyMedium);
  actionButton_ = new QPushButton(this);
  actionButton_->setObjectName(QStringLiteral("snackBarAction"));
  actionButton_->setProperty("variant", QStringLiteral("text"));
  actionButton_->setCursor(Qt::PointingHandCursor);
  actionButton_->hide();
  layout->addWidget(label_, 1);
  layout->addWidget(actionButton_, 0, Qt::AlignVCenter);

  // The effect starts at zero opacity, so the first fade-in begins from invisible.
  auto* effect = new QGraphicsOpacityEffect(this);
  effect->setOpacity(0);
  setGraphicsEffect(effect);

  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &SnackBarHost::dismiss);
  fade_ = new QVariantAnimation(this);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOpacity(v.toDouble()); });
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    // Drawn directly once opaque: the effect would render the text through an offscreen pixmap.
    graphicsEffect()->setEnabled(false);
    // showing_ is false only when the fade was a fade-out that no later show() interrupted; a
    // finished fade-in leaves the widget visible.
    if (!showing_) QWidget::hide();
  });
  connect(actionButton_, &QPushButton::clicked, this, [this] {
    // The notice goes first, so an action that shows another notice is not hidden by this one.
    auto action = std::move(onAction_);
    dismiss();
    if (action) action();
  });

  parentWidget()->installEventFilter(this);
  updateColours();
  QWidget::hide();
}

void SnackBarHost::show(const QString& text, std::optional<SnackAction> action, std::chrono::milliseconds duration) {
  label_->setText(text);
  label_->setAccessibleName(text);
  // With no action, the previous notice's callback is cleared as well.
  onAction_ = action ? action->onPressed : std::function<void()>();
  actionButton_->setVisible(action.has_value());
  if (action) {
    actionButton_->setText(action->label);
    actionButton_->setAccessibleName(action->label);
  }
  const bool replacing = showing_;
  showing_ = true;
  place();
  raise();
  QWidget::show();
  fade_->stop();
  // Replacing a notice that is fully opaque only swaps the text and restarts the timer. A notice
  // still fading in continues from its current opacity. A notice shown fresh, or after dismiss(),
  // fades in from 0.
  if (!replacing || opacity_ < 1.0) {
    fade_->setDuration(kFadeInMs);
    fade_->setStartValue(replacing ? opacity_ : 0.0);
    fade_->setEndValue(1.0);
    fade_->start();
  }
  // A zero or negative duration becomes 1 ms, so the timer still fires and dismisses the notice.
  timer_->start(std::max(duration, std::chrono::milliseconds(1)));
  QAccessibleEvent alert(label_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  Q_EMIT shown(text);
}

void SnackBarHost::dismiss() {
  // The early return means hidden() is emitted once per notice, however often dismiss() is called.
  if (!showing_) return;
  showing_ = false;
  timer_->stop();
  // With the callback gone, pressing the button while the notice fades out runs nothing.
  onAction_ = nullptr;
  fade_->stop();
  fade_->setDuration(kFadeOutMs);
  fade_->setStartValue(opacity_);
  fade_->setEndValue(0.0);
  fade_->start();
  Q_EMIT hidden();
}

QString SnackBarHost::text() const {
  // Empty during the fade-out, because showing_ is already false then.
  return showing_ ? label_->text() : QString();
}

void SnackBarHost::setBottomMargin(int margin) {
  bottomMargin_ = margin;
  if (isVisible()) place();
}

void SnackBarHost::keepAbove(QWidget* w) {
  keepAbove_.append(w);
  w->installEventFilter(this);
  if (isVisible()) place();
}

void SnackBarHost::place() {
  QWidget* window = parentWidget();
  // Example: in a window 400 wide the pill is min(368, 560) = 368 wide at x = 16; in one 1000 wide
  // it is 560 wide at x = 220.
  const int width = std::min(window->width() - 2 * kSideMargin, kMaxWidth);
  // The label wraps, so the height is asked for the chosen width.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  int floor = window->height();
  for (const QPointer<QWidget>& w : keepAbove_)
    if (w && w->isVisibleTo(window)) floor = std::min(floor, w->mapTo(window, QPoint(0, 0)).y());
  // Above an open sheet's panel, whose buttons are at its bottom.
  for (const BottomSheet* sheet : window->findChildren<BottomSheet*>(Qt::FindDirectChildrenOnly))
    if (sheet->isVisible() && !sheet->isClosing()) floor = std::min(floor, sheet->panel()->geometry().top());
  // Example: window height 600, bottom bar top at 540, margin 16, pill height 48: y = 540 - 16 -
  // 48 = 476. The pill is never placed higher than 16 from the top.
  const int y = std::max(kSideMargin, floor - bottomMargin_ - height);
  setGeometry((window->width() - width) / 2, y, width, height);
}

void SnackBarHost::setOpacity(double opacity) {
  opacity_ = opacity;
  // Re-enabled on every step, because the fade's finished handler disables the effect.
  graphicsEffect()->setEnabled(true);
  static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(opacity);
}

void SnackBarHost::updateColours() {
  const QColor pill = palette().color(QPalette::ToolTipBase);
  const QColor text = palette().color(QPalette::ToolTipText);
  const QColor primary = palette().color(QPalette::Highlight);
  // On a dark pill (lightness below 128) the highlight colour is lightened by a factor of 130 so
  // the action stays legible.
  const QColor action = pill.lightness() < 128 ? primary.lighter(130) : primary;
  // Local rules win over the application's, which colour buttons for the page rather than the pill.
  const QString sheet = QStringLiteral(
                            "#snackBarText { color: %1; } #snackBarAction { color: %2; } "
                            "#snackBarAction:hover, #snackBarAction:focus { background: %3; }")
                            .arg(text.name(), action.name(),
                                 QColor(action.red(), action.green(), action.blue(), 36).name(QColor::HexArgb));
  // The sheet is set only when it differs, so a palette change that leaves the colours as they
  // were does not restyle the widget.
  if (sheet != styleSheet()) setStyleSheet(sheet);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                     event->type() == QEvent::Show || event->type() == QEvent::Hide;
  // Only while visible, since show() calls place() itself; the host's own events are skipped.
  if (moved && isVisible() && watched != this) place();
  return false;
}

void SnackBarHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::ToolTipBase));
  // Example: a one-line pill 48 high gets radius 24 and fully round ends; a taller, wrapped pill
  // keeps radius 24.
  const double radius = std::min(height() / 2.0, 24.0);
  p.drawRoundedRect(QRectF(rect()), radius, radius);
}

void SnackBarHost::changeEvent(QEvent* event) {
  // The colours are derived from the palette, so they are rebuilt whenever the palette changes.
  if (event->type() == QEvent::PaletteChange) updateColours();
  QWidget::changeEvent(event);
}

}  // namespace qm
