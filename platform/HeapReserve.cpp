#include "platform/HeapReserve.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

// The allocator's defaults (glibc): blocks from 128 KiB on are mapped apart, and a free heap
// top above 128 KiB is given back.
constexpr int kDefaultMmapThreshold = 128 * 1024;
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr uintptr_t kPage = 4096;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

}  // namespace

bool reserveHeap(size_t bytes) {
    bytes = std::min(bytes, kMaxHeapReserve);
    if (kOwnAllocator || bytes < kPage) return false;
    // The block must come from the heap (not a mapping of its own), and stay there when it
    // is freed, so that the records made next are carved from it.
    if (mallopt(M_TRIM_THRESHOLD, int(kMaxHeapReserve * 2)) == 0) return false;
    if (mallopt(M_MMAP_THRESHOLD, int(bytes + kPage)) == 0) {
        mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
        return false;
    }
    void* block = std::malloc(bytes);
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    if (block == nullptr) {
        mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
        return false;
    }
    const uintptr_t from = (uintptr_t(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = (uintptr_t(block) + bytes) & ~(kPage - 1);
    if (to > from) {
        // Either may be refused (no huge pages, an older kernel): the pages then come as before.
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    }
    std::free(block);
    return true;
}

void endHeapReserve() {
    if (!kOwnAllocator) mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
}

}  // namespace platform
