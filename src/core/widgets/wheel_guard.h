#pragma once

// The mouse wheel belongs to the page until a value control has the focus. One application-wide
// watcher turns a wheel event aimed at a drop-down, a slider (not a scroll bar) or a spin box that
// does not hold the focus into an ignored one, so it travels on to the scroll area around the control
// and the page scrolls; the control's value never changes under a pointer that only passes over it.
// Once the control has the focus (a click, Tab), the wheel steps its value as usual. The wheel itself
// never gives such a control the focus.

namespace qm {

// Installs the watcher on the running application once; later calls do nothing.
void installWheelGuard();

}  // namespace qm
