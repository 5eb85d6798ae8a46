#pragma once

class QWidget;

namespace qm {

// Gives a frameless top-level window (dialog, popup, tooltip) rounded corners. Where the platform
// composites translucent windows the corners become transparent and the widget paints its own rounded
// background; on X11, which may run without a compositor (transparent pixels would show black), the
// window is cut to the rounded shape instead. Returns true when the window is translucent.
bool makeRoundedWindow(QWidget* window, double radius);

}  // namespace qm
