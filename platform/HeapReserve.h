#pragma once
// Start-up reads the settings into thousands of small records at once. Touching fresh heap
// page by page costs a trap per page (on a virtual machine most of the read's time), so the
// reader asks for the heap it will need in one step: mapped, filled in by the kernel in one
// call and in huge pages where the system gives them. Only speed changes; when the system
// refuses any step the program runs as before. Sanitizer builds keep their own allocator and
// reserve nothing.

#include <cstddef>

namespace platform {

// The most one reservation takes (the allocator serves larger blocks apart from its heap).
inline constexpr size_t kMaxHeapReserve = size_t(24) << 20;

// Makes the next `bytes` (at most kMaxHeapReserve) of small allocations come from heap that
// is already populated; the heap keeps it until endHeapReserve. False when nothing was
// reserved (nothing asked, a sanitizer build, or the allocator refused).
bool reserveHeap(size_t bytes);
// Back to the allocator's default thresholds: what the reservation left unused goes back to
// the system at a later free. glibc keeps thresholds fixed once a program has set them, so
// from the first reservation on, blocks from 128 KiB are always mapped apart (without one,
// that limit grows with the largest such block freed).
void endHeapReserve();

}  // namespace platform
