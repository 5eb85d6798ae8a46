#include "core/widgets/focus_rings.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QWidget>

namespace qm {
namespace {

const char* const kProperty = "focusRing";
const QString kWatcherName = QStringLiteral("focusRingWatcher");

class FocusRingWatcher final : public QObject {
 public:
  explicit FocusRingWatcher(QObject* parent) : QObject(parent) { setObjectName(kWatcherName); }
  bool keyboard = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:  // a shortcut's key never arrives as a key press
        if (isModifierOnly(static_cast<QKeyEvent*>(event)->key())) break;
        keyboard = true;
        if (QWidget* f = QApplication::focusWidget()) setRing(f, true);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        keyboard = false;
        // The pointer took over: a ring left from the keyboard goes (a text field keeps its outline).
        if (QWidget* f = QApplication::focusWidget(); f && !isTextInput(f)) setRing(f, false);
        break;
      case QEvent::FocusIn:
        if (watched->isWidgetType()) {
          auto* w = static_cast<QWidget*>(watched);
          const auto reason = static_cast<QFocusEvent*>(event)->reason();
          // A text field shows where typing goes once the user clicked it or a sheet put the focus
          // there; a focus it got by itself (the window activated, a tab switched by the pointer) stays
          // quiet.
          const bool placed =
              reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason || reason == Qt::PopupFocusReason;
          setRing(w, keyboard ? reason != Qt::MouseFocusReason || isTextInput(w) : isTextInput(w) && placed);
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static bool isModifierOnly(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
  }
  static bool isTextInput(const QWidget* w) {
    return w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit") ||
           w->inherits("QAbstractSpinBox");
  }
  static void setRing(QWidget* w, bool on) {
    if (w->property(kProperty).toBool() == on) return;
    w->setProperty(kProperty, on);
    // Style sheets read properties when a widget is polished.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
  }
};

FocusRingWatcher* watcher() {
  return qApp ? qApp->findChild<FocusRingWatcher*>(kWatcherName, Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

void installFocusRings() {
  if (!qApp || watcher()) return;
  qApp->installEventFilter(new FocusRingWatcher(qApp));
}

bool showsFocusRing(const QWidget* w) {
  return w && w->hasFocus() && w->property(kProperty).toBool();
}

bool focusRingsShown() {
  const FocusRingWatcher* w = watcher();
  return !w || w->keyboard;
}

}  // namespace qm
