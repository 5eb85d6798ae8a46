#pragma once

// Keeping a long-running process small on glibc (no-ops elsewhere).
//
// glibc raises its mmap threshold each time a large block is freed, so after the first big temporary
// array (a 10,000-task list, the widget's JSON) later ones come from the heap, and what they leave
// there stays resident. Fixed thresholds keep large blocks mapped and returned on free.

namespace qm {

// Call once, early in main, before the worker threads start.
void tuneAllocatorForLongRun();

// Hands free heap pages back to the system: after a burst of temporary allocations (start-up).
void releaseFreeMemory();

}  // namespace qm
