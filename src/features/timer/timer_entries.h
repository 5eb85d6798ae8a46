#pragma once

namespace qm {

class Registry;

// Teaches a registry to build the timer engine on its first timerProvider() call: the engine over the
// registry's repositories, desktop services and clock, following the settings notifier. Every process
// that runs the timer (the window, quick add, the widget command) installs this once, right after it
// makes its registry.
void installTimerEntries(Registry& registry);

}  // namespace qm
