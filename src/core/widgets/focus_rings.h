#pragma once

// Focus rings show only after keyboard use. One application-wide watcher notes whether the last input
// was the keyboard or the pointer, and gives each widget that takes the focus the property
// "focusRing" (true only when the keyboard was last used); the style sheet draws :focus outlines only
// where it is true. A key press while the focused widget shows no ring turns its ring on (the user
// went on with the keyboard); a click turns them off for what is focused next.

class QObject;
class QWidget;

namespace qm {

// Installs the watcher on the running application once; later calls do nothing.
void installFocusRings();

// Whether the keyboard was the last input.
bool focusRingsShown();

// Whether `w` shows its focus ring now: it has the focus and the watcher gave it the ring. Painted
// widgets draw their own outline by this, so a click anywhere takes it away as it does from styled ones.
bool showsFocusRing(const QWidget* w);

}  // namespace qm
