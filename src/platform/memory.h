#pragma once
// Handing memory the program no longer uses back to the system, and asking
// for fresh memory in one go.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

// Returns the free pages of every allocator arena, the main thread's and the
// workers', to the system. Freed memory otherwise stays resident, and on
// virtual machines every resident page makes each wake-up of an idle
// program dearer. Takes about as long as a walk of the free lists; meant
// for a quiet moment, not for every turn.
void release_free_memory();

// Keeps the allocator from holding on to freed memory it cannot hand back;
// called once at the start, before any thread of our own. Left to itself,
// glibc serves blocks from its arenas up to the largest block freed so far
// and keeps up to twice that free at an arena's end; after a long review
// (a layout of 15 MiB in one block) every worker's arena keeps tens of MiB
// that `release_free_memory` cannot return, as it shortens only the main
// thread's arena. Fixed limits keep blocks up to 32 MiB in the arenas, as
// those raised limits would, and give an arena's free end above 4 MiB back
// when a block is freed. Nothing on Windows, whose heap does this itself.
void limit_retained_free_memory();

// Makes the whole pages of a freshly allocated buffer resident in one
// request. Touching them one by one costs a fault each, and on the virtual
// machines measured a fault costs about 13 µs: several milliseconds per
// megabyte. For buffers about to be filled once and used for a while; on a
// buffer already resident it only wastes the walk. Best effort: a kernel
// without the request leaves the faults to happen as before.
void prefault(std::span<std::uint8_t> buffer);

// The size of a huge page: a buffer this large or larger is worth a block of
// its own (`allocate_large_buffer`).
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

struct LargeBufferRelease {
    std::size_t mapped = 0;  // the block's length; 0 for memory from `new[]`
    void operator()(std::uint8_t* data) const noexcept;
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferRelease>;

enum class BufferStart : std::uint8_t { Undefined, Zeroed };

// Memory for a buffer as large as a window that lives as long as the window
// keeps its size (a frame, a kept picture of the frame). On Linux a buffer
// of at least `kHugePageBytes` is a block of whole huge pages of its own,
// aligned to them and advised for them: where the system grants them, it
// takes one page-table entry per 2 MiB instead of 512, and on the virtual
// machines measured every resident 4 KiB page makes each wake-up of an
// idle program dearer, while memory in huge pages does not. The last huge
// page is whole, so up to 2 MiB more may become resident. Smaller buffers,
// and Windows (whose large pages need a privilege the program lacks), take
// the allocator's memory. Nothing is made resident here (see `prefault`).
// Null when the system has no memory for it.
LargeBuffer allocate_large_buffer(std::size_t size, BufferStart start);

// The allocator's memory for a buffer of any size, released as a large
// buffer is: for one drawn and dropped within a frame, where the allocator
// hands the same block back frame after frame. Null when there is none.
LargeBuffer allocate_heap_buffer(std::size_t size, BufferStart start);

}  // namespace platform
