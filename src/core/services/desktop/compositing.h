#pragma once

namespace qm {

// Whether the desktop blends translucent windows over what lies behind them. Without a compositing
// manager the clear pixels of a translucent window show as black. Wayland always composites; on X11
// a compositing manager owns the _NET_WM_CM_S<screen> selection; other platforms (the offscreen one
// among them) are taken to blend. Needs a QGuiApplication.
bool desktopComposites();

}  // namespace qm
