/*
 * Implements the modal sheet: a panel slides up over the whole top-level window and hands one
 * result to an awaiting coroutine. show() builds and opens the sheet, then awaits its Completion.
 * close() fulfils that Completion once, gives focus back and runs the animation in reverse; when
 * that animation finishes, the sheet hides and deletes itself. One QVariantAnimation drives
 * progress_, and each step runs layoutPanel() to set the panel's height and position and repaints
 * the backdrop. Event filters on the window, panel and content keep the layout in step with
 * resizes and size requests.
 */
#include "core/widgets/bottom_sheet.h"

#include "core/widgets/scrim.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace qm {
namespace {

constexpr int kOpenMs = 220;
constexpr int kCloseMs = 180;
// Scaled by progress_ in paintEvent, so the backdrop darkens as the panel rises.
constexpr int kBackdropAlpha = kScrimAlpha;
constexpr double kTopRadius = 20;
constexpr int kHandleArea = 22;  // the drag handle and the space around it
constexpr int kMaxPanelWidth = 640;

// The sliding panel: surface colour with rounded top corners and a short handle bar.
class SheetPanel final : public QWidget {
 public:
  SheetPanel(QWidget* parent, bool handle) : QWidget(parent), handle_(handle) {
    setObjectName(QStringLiteral("bottomSheetPanel"));
    setAttribute(Qt::WA_StyledBackground, false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    // The sides run one unit past the bottom edge so the fill reaches it; only the two top corners
    // are arcs.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + kTopRadius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * kTopRadius, 2 * kTopRadius), 180, -90);
    path.lineTo(r.right() - kTopRadius, r.top());
    path.arcTo(QRectF(r.right() - 2 * kTopRadius, r.top(), 2 * kTopRadius, 2 * kTopRadius), 90, -90);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, palette().color(QPalette::Base));
    if (handle_) {
      QColor bar = palette().color(QPalette::Dark);  // muted
      bar.setAlpha(110);
      p.setPen(Qt::NoPen);
      p.setBrush(bar);
      // A 32 by 4 bar, centred horizontally at y 10, inside the top margin the layout reserves
      // when the handle is shown.
      p.drawRoundedRect(QRectF(r.center().x() - 16, 10, 32, 4), 2, 2);
    }
  }

 private:
  bool handle_;
};

// Visibility is checked against the window rather than the screen, so this works before the sheet
// is shown. Used both for the first focus and for the Tab cycle.
bool takesTabFocus(const QWidget* w) {
  return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace

// Without a window or content, the content is deleted anyway so ownership always passes, and the
// result is invalid, as for a dismissal.
QCoro::Task<QVariant> BottomSheet::show(QWidget* window, QWidget* content, BottomSheetOptions options) {
  if (!window || !content) {
    delete content;
    co_return QVariant();
  }
  auto* sheet = new BottomSheet(window->window(), content, std::move(options));
  // The copy shares its state, so the await still completes after the sheet has deleted itself.
  Completion<QVariant> done = sheet->done_;
  sheet->open();
  co_return co_await done;
}

BottomSheet::BottomSheet(QWidget* window, QWidget* content, BottomSheetOptions options)
    : QWidget(window), options_(std::move(options)), content_(content) {
  setObjectName(QStringLiteral("bottomSheet"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  panel_ = new SheetPanel(this, options_.showDragHandle);
  panel_->setAccessibleName(options_.accessibleName);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, options_.showDragHandle ? kHandleArea : 8, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content_);
  // These filters let eventFilter see content and panel size requests and window resizes.
  content_->installEventFilter(this);
  panel_->installEventFilter(this);
  window->installEventFilter(this);

  animation_ = new QVariantAnimation(this);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
  // After the closing slide the sheet deletes itself, taking the content, a descendant, with it.
  // After the opening slide only opened() is emitted.
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    if (closing_) {
      hide();
      deleteLater();
    } else {
      Q_EMIT opened();
    }
  });
}

// fulfil does nothing when a value is already held, so a result set by close() is not replaced
// here.
BottomSheet::~BottomSheet() {
  // The window is going away with the sheet still open: the awaiting side learns it was dismissed.
  done_.fulfil(QVariant());
}

// Focus is recorded before focusContent() moves it. Progress 0 puts the panel just below the
// window before it is shown.
void BottomSheet::open() {
  previousFocus_ = QApplication::focusWidget();
  setGeometry(parentWidget()->rect());
  layoutPanel();
  setProgress(0);
  raise();
  QWidget::show();
  focusContent();
  if (!options_.accessibleName.isEmpty()) {
    QAccessibleEvent shown(panel_, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&shown);
  }
  animation_->setDuration(kOpenMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->start();
}

// WA_TransparentForMouseEvents lets clicks during the slide-out reach the window. The awaiter
// resumes later from the event loop, not inside fulfil. The reverse animation starts from the
// current progress_, so a sheet closed at 0.4 slides down from there over kCloseMs.
void BottomSheet::close(QVariant result) {
  if (closing_) return;
  closing_ = true;
  // Focus goes back before the awaiting side resumes, so it finds the window as it left it.
  if (previousFocus_ && previousFocus_->isVisible()) {
    previousFocus_->setFocus(Qt::OtherFocusReason);
  } else if (panel_->isAncestorOf(QApplication::focusWidget())) {
    QApplication::focusWidget()->clearFocus();
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
  done_.fulfil(result);
  Q_EMIT finished(result);
  animation_->stop();
  animation_->setDuration(kCloseMs);
  animation_->setEasingCurve(QEasingCurve::InCubic);
  animation_->setStartValue(progress_);
  animation_->setEndValue(0.0);
  animation_->start();
}

bool BottomSheet::dismiss() {
  if (!options_.dismissible || closing_) return false;
  close(QVariant());
  return true;
}

bool BottomSheet::finish(QWidget* content, QVariant result) {
  BottomSheet* sheet = of(content);
  if (!sheet || sheet->closing_) return false;
  sheet->close(std::move(result));
  return true;
}

// Starts at w itself and returns the nearest enclosing sheet, including one already closing.
BottomSheet* BottomSheet::of(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* sheet = qobject_cast<BottomSheet*>(p)) return sheet;
  }
  return nullptr;
}

// Example: an 800 by 600 window with fraction 0.9 gives width 640, x 80 and a maximum height of
// 540. Content wanting 300 plus the 22 px handle margin gives 322. At progress 0.5, y = 600 − 161
// = 439. The fraction is clamped to 0.1 to 1.0.
void BottomSheet::layoutPanel() {
  const QSize area = size();
  const int width = std::min(area.width(), kMaxPanelWidth);
  const int maxHeight = static_cast<int>(area.height() * std::clamp(options_.maxHeightFraction, 0.1, 1.0));
  int height = maxHeight;
  if (options_.heightToContent) {
    const int top = panel_->layout()->contentsMargins().top();
    // The wanted height is raised to the content's minimums, then capped at its maximumHeight.
    int wanted = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    wanted = std::max({wanted, content_->minimumSizeHint().height(), content_->minimumHeight()});
    wanted = std::min(wanted, content_->maximumHeight());
    height = std::clamp(top + wanted, top, maxHeight);
  }
  const int y = area.height() - static_cast<int>(height * progress_);
  panel_->setGeometry((area.width() - width) / 2, y, width, height);
}

void BottomSheet::setProgress(double progress) {
  progress_ = progress;
  layoutPanel();
  update();
}

// Tries the content itself, then the first focusable descendant in findChildren order, then the
// sheet.
void BottomSheet::focusContent() {
  if (content_->focusProxy() || takesTabFocus(content_)) {
    content_->setFocus(Qt::PopupFocusReason);
    return;
  }
  const auto children = content_->findChildren<QWidget*>();
  const auto first = std::find_if(children.begin(), children.end(), takesTabFocus);
  if (first != children.end()) {
    (*first)->setFocus(Qt::PopupFocusReason);
  } else {
    setFocus(Qt::PopupFocusReason);  // Escape still reaches the sheet
  }
}

bool BottomSheet::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) layoutPanel();
  return QWidget::event(event);
}

// Always returns false, so every watched event still reaches its target.
bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    layoutPanel();
  } else if ((watched == content_ || watched == panel_) && event->type() == QEvent::LayoutRequest) {
    // The content asked for another size.
    layoutPanel();
  }
  return false;
}

void BottomSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(kBackdropAlpha * progress_)));
}

// Accepted even when not dismissible, so the press never reaches the window underneath.
void BottomSheet::mousePressEvent(QMouseEvent* event) {
  if (!panel_->geometry().contains(event->position().toPoint())) dismiss();
  event->accept();
}

// Escape is accepted even on a sheet that cannot be dismissed, so it does not travel to the
// parent.
void BottomSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    dismiss();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Tab and Shift+Tab cycle through the sheet's own controls, never the window underneath.
bool BottomSheet::focusNextPrevChild(bool next) {
  // Only the content and its Tab-focusable descendants take part. An empty chain still returns
  // true, so focus stays where it is.
  QList<QWidget*> chain;
  for (QWidget* w : content_->findChildren<QWidget*>()) {
    if (takesTabFocus(w)) chain.append(w);
  }
  if (takesTabFocus(content_)) chain.prepend(content_);
  if (chain.isEmpty()) return true;
  // Follow Qt's focus chain order from the current widget.
  QWidget* current = QApplication::focusWidget();
  QWidget* candidate = current;
  // Walks Qt's focus chain from the focused widget until it meets a member. With no focus widget,
  // it starts at chain.first(). Coming back to the start, or 1000 steps, ends the walk and wraps
  // to the first member.
  for (int guard = 0; guard < 1000; ++guard) {
    candidate = candidate ? (next ? candidate->nextInFocusChain() : candidate->previousInFocusChain()) : chain.first();
    if (candidate == current) break;
    if (chain.contains(candidate)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  chain.first()->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace qm
