#pragma once
// Handing memory the program no longer uses back to the system, and asking
// for fresh memory in one go.

#include <cstdint>
#include <span>

namespace platform {

// Returns the free pages of every allocator arena, the main thread's and the
// workers', to the system. Freed memory otherwise stays resident, and on
// virtual machines every resident page makes each wake-up of an idle
// program dearer. Takes about as long as a walk of the free lists; meant
// for a quiet moment, not for every turn.
void release_free_memory();

// Makes the whole pages of a freshly allocated buffer resident in one
// request. Touching them one by one costs a fault each, and on the virtual
// machines measured a fault costs about 13 µs: several milliseconds per
// megabyte. For buffers about to be filled once and used for a while; on a
// buffer already resident it only wastes the walk. Best effort: a kernel
// without the request leaves the faults to happen as before.
void prefault(std::span<std::uint8_t> buffer);

}  // namespace platform
