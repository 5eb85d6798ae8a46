#include "core/widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace qm {
namespace {

const QString kGuardName = QStringLiteral("wheelGuard");

bool takesWheelOnlyWithFocus(const QObject* o) {
  if (qobject_cast<const QScrollBar*>(o)) return false;
  return qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSlider*>(o) ||
         qobject_cast<const QAbstractSpinBox*>(o);
}

class WheelGuard final : public QObject {
 public:
  explicit WheelGuard(QObject* parent) : QObject(parent) { setObjectName(kGuardName); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish && takesWheelOnlyWithFocus(watched)) {
      // Qt focuses a control whose policy has the wheel bit before the wheel event reaches it (a drop-down
      // has it), which would let the first notch through: such a control takes the focus by click and Tab.
      auto* w = static_cast<QWidget*>(watched);
      if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (event->type() != QEvent::Wheel || !takesWheelOnlyWithFocus(watched)) return false;
    auto* w = static_cast<QWidget*>(watched);
    const QWidget* focus = QApplication::focusWidget();
    if (w->hasFocus() || (focus && w->isAncestorOf(focus))) return false;
    // Filtered but not accepted: the application hands the event to the parent widgets in turn.
    event->ignore();
    return true;
  }
};

}  // namespace

void installWheelGuard() {
  if (!qApp || qApp->findChild<WheelGuard*>(kGuardName, Qt::FindDirectChildrenOnly)) return;
  qApp->installEventFilter(new WheelGuard(qApp));
}

}  // namespace qm
