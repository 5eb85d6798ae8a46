/*
 * Saves and restores the main window's placement for each screen setup. The constructor watches
 * the window through an event filter and arms a 500 ms single-shot timer. showWindow places the
 * window from the stored record and marks it placed; from then on, moves, resizes and state
 * changes set dirty_ and restart the timer, and a hide saves at once. saveNow rereads the store,
 * replaces the entry for the current screen setup and writes it back.
 */
#include "app/window_geometry_keeper.h"

#include "core/services/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace qm {

WindowGeometryKeeper::WindowGeometryKeeper(QWidget* window, QString dataDir, QObject* parent)
    : QObject(parent), window_(window), dataDir_(std::move(dataDir)), saveTimer_(new QTimer(this)) {
  // Single-shot and restarted on each event, so a burst of moves ends in one save 500 ms after the
  // last.
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(500);
  connect(saveTimer_, &QTimer::timeout, this, &WindowGeometryKeeper::saveNow);
  window->installEventFilter(this);
}

WindowGeometryKeeper::~WindowGeometryKeeper() {
  saveNow();
}

void WindowGeometryKeeper::setSaveDelay(int ms) {
  saveTimer_->setInterval(ms);
}

QList<ScreenInfo> WindowGeometryKeeper::currentScreens() {
  QList<ScreenInfo> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens()) {
    ScreenInfo info{s->name(), s->geometry(), s->availableGeometry(), s->devicePixelRatio()};
    if (s == primary) {
      // The primary screen is put first whatever order Qt lists the screens in.
      screens.prepend(info);
    } else {
      screens.append(info);
    }
  }
  return screens;
}

void WindowGeometryKeeper::showWindow() {
  if (!window_) return;
  const WindowStart start = windowStartFor(readWindowStore(dataDir_), currentScreens());
  window_->setMinimumSize(start.minimum);
  window_->setGeometry(start.geometry);
  if (start.maximized) {
    window_->showMaximized();
  } else {
    window_->show();
  }
  // dirty_ is cleared so the placement just applied is not counted as a change of the user's.
  placed_ = true;
  dirty_ = false;
}

void WindowGeometryKeeper::saveNow() {
  // Stopped first, so a pending debounce does not fire a second save later.
  saveTimer_->stop();
  if (!window_ || !placed_ || !dirty_) return;
  // A minimised window says nothing about where it should open; its last normal state stands.
  if (window_->isMinimized()) return;
  dirty_ = false;
  // Full screen is stored as maximised; for both states normalGeometry is the size to return to.
  const bool maximized = window_->isMaximized() || window_->isFullScreen();
  const QRect geometry = maximized ? window_->normalGeometry() : window_->geometry();
  // An invalid rectangle is not written.
  if (!geometry.isValid()) return;
  const QString key = screenSetupKey(currentScreens());
  // Only the entry under this screen key is replaced, so placements for other screen setups
  // survive.
  writeWindowStore(dataDir_, rememberPlacement(readWindowStore(dataDir_), key, {geometry, maximized}));
}

bool WindowGeometryKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && placed_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        dirty_ = true;
        saveTimer_->start();
        break;
      case QEvent::Hide:
        saveNow();
        break;
      default:
        break;
    }
  }
  // The base result is returned, so the window still receives every event.
  return QObject::eventFilter(watched, event);
}

}  // namespace qm
