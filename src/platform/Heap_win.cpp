// The Windows heap has no thresholds a program can set for this: blocks above
// its own virtual-allocation limit are always taken from the system. Nothing
// is done.
#include "platform/Heap.h"

namespace platform {

void TuneHeapForRepeatedLargeBlocks(std::size_t, std::size_t) {}

} // namespace platform
