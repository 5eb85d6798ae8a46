/*
 * Rounds a frameless top-level window in one of two ways. On the xcb platform it uses a shape
 * mask: a RoundedMask filter, made a child of the window, recomputes that mask from the window's
 * rect on each resize and show. On other platforms it uses a translucent background instead.
 */
#include "core/widgets/rounded_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace qm {
namespace {

class RoundedMask final : public QObject {
 public:
  RoundedMask(QWidget* window, double radius) : QObject(window), radius_(radius) { window->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* w = static_cast<QWidget*>(watched);
      QPainterPath path;
      path.addRoundedRect(QRectF(w->rect()), radius_, radius_);
      // The mask is built from the path's polygon, so the rounded edge is hard-edged rather than
      // antialiased.
      w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    return false;
  }

 private:
  double radius_;
};

}  // namespace

bool makeRoundedWindow(QWidget* window, double radius) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // This property marks a window that already has a mask filter, so repeated calls install only
    // one.
    if (!window->property("qmRoundedMask").toBool()) {
      window->setProperty("qmRoundedMask", true);
      new RoundedMask(window, radius);
    }
    return false;
  }
  window->setAttribute(Qt::WA_TranslucentBackground);
  return true;
}

}  // namespace qm
