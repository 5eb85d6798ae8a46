#include "app/focus_lock.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qm {

void bringToFront(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

FocusLock::FocusLock(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
  if (window_) window_->installEventFilter(this);
}

void FocusLock::setStaysOnTop(bool on) {
  if (!window_ || window_->testAttribute(Qt::WA_WState_Created) == false) {
    if (window_) window_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    return;
  }
  if (window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  // Changing a window flag re-creates the native window hidden; put back what was shown.
  const bool wasVisible = window_->isVisible();
  window_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (wasVisible) window_->show();
}

void FocusLock::engage() {
  engaged_ = true;
  setStaysOnTop(true);
  bringToFront(window_);
}

void FocusLock::release() {
  engaged_ = false;
  setStaysOnTop(false);
}

bool FocusLock::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && engaged_ && event->type() == QEvent::WindowDeactivate && !raisePending_) {
    // Raised from the event loop: re-activating inside the deactivation fights the window manager.
    raisePending_ = true;
    QTimer::singleShot(0, this, [this] {
      raisePending_ = false;
      // Focus moving to one of our own windows (the dialog being answered) is no escape.
      if (!engaged_ || !window_ || QApplication::activeWindow()) return;
      bringToFront(window_);
      Q_EMIT reRaised();
    });
  }
  return false;
}

}  // namespace qm
