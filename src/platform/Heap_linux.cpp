// glibc's allocator. By default every block above 128 KiB is mapped and
// unmapped afresh (M_MMAP_THRESHOLD), and the top of the heap is handed back
// to the system whenever 128 KiB lie free (M_TRIM_THRESHOLD), so a process
// that allocates a few hundred kilobytes per exchange pays fresh pages and
// page faults for each one. Raising the mapping threshold serves such blocks
// from the heap; raising the trim threshold keeps the freed heap top for the
// next exchange, so the process settles at a steady size instead of churning.
// Setting either value also turns off glibc's own adjustment of the
// thresholds, which would otherwise move them with the first large frees.
#include "platform/Heap.h"

#include <climits>
#include <malloc.h>

namespace platform {

namespace {

int AsMalloptValue(std::size_t bytes) { return bytes > std::size_t(INT_MAX) ? INT_MAX : int(bytes); }

} // namespace

void TuneHeapForRepeatedLargeBlocks(std::size_t largestReusedBlock, std::size_t keptFreeBytes)
{
    mallopt(M_MMAP_THRESHOLD, AsMalloptValue(largestReusedBlock));
    mallopt(M_TRIM_THRESHOLD, AsMalloptValue(keptFreeBytes));
}

} // namespace platform
