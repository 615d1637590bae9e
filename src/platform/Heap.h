// The heap of a process that allocates and frees blocks of the same large
// sizes over and over (replies carrying file parts): such blocks should be
// reused from the heap instead of being taken from the system and handed
// back each time, which costs fresh pages on every use.
//
// Call once at the start of main, before other threads exist. Where the
// system's heap keeps such blocks by itself, the call does nothing. Raises
// nothing; a value the system refuses leaves its default in place.
#pragma once

#include <cstddef>

namespace platform {

// Blocks of up to largestReusedBlock bytes are served from the heap and
// reused; up to keptFreeBytes of free heap are kept for the next blocks
// rather than returned to the system. Larger blocks are still taken from the
// system and returned at once.
void TuneHeapForRepeatedLargeBlocks(std::size_t largestReusedBlock, std::size_t keptFreeBytes);

} // namespace platform
