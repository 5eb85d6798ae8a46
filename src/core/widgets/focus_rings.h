#pragma once

// Focus rings show only after keyboard use. One application-wide watcher notes whether the last input
// was the keyboard or the pointer, and gives each widget that takes the focus the property
// "focusRing" (true only when the keyboard was last used); the style sheet draws :focus outlines only
// where it is true. A key press while the focused widget shows no ring turns its ring on (the user
// went on with the keyboard); a click turns them off for what is focused next.

class QObject;

namespace qm {

// Installs the watcher on the running application once; later calls do nothing.
void installFocusRings();

// Whether the keyboard was the last input (painted widgets ask this for their own focus outline).
bool focusRingsShown();

}  // namespace qm
