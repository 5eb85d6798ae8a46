/*
 * Decides whether translucent windows will blend. It asks the X server only when built with XCB
 * support and running on the xcb platform. displayScreen takes the screen number from DISPLAY, and
 * x11SelectionOwned checks whether any client owns the compositing-manager selection of that
 * screen.
 */
#include "core/services/desktop/compositing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qtguiglobal.h>

#if defined(QM_HAVE_XCB) && QT_CONFIG(xcb)
#define QM_ASK_X11 1
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace qm {

namespace {

#if defined(QM_ASK_X11)
// The screen of DISPLAY (":0.1" is screen 1); 0 when it names none.
int displayScreen() {
  const QByteArray display = qgetenv("DISPLAY");
  const qsizetype colon = display.lastIndexOf(':');
  // The dot is searched for only after the last colon, so a dot in the host part does not count:
  // "a.b:0" gives screen 0, while "a.b:0.1" gives screen 1.
  const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
  if (dot < 0) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok && screen >= 0 ? screen : 0;
}

bool x11SelectionOwned(xcb_connection_t* c, const QByteArray& name) {
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr);
  if (!atom) return false;
  const xcb_atom_t id = atom->atom;
  // xcb allocates both replies with malloc, so they are freed with std::free. A null reply counts
  // as not owned.
  std::free(atom);
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, id), nullptr);
  const bool owned = owner && owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}
#endif

}  // namespace

bool desktopComposites() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;
#if defined(QM_ASK_X11)
  if (platform == QLatin1String("xcb")) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // With no X11 connection to ask, the desktop is taken not to composite.
    if (!x11 || !x11->connection()) return false;
    return x11SelectionOwned(x11->connection(), "_NET_WM_CM_S" + QByteArray::number(displayScreen()));
  }
#endif
  return true;
}

}  // namespace qm
