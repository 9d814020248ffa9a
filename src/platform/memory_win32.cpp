#include "platform/memory.h"

#include <malloc.h>
#include <windows.h>

namespace platform {

void release_free_memory() {
    // The C runtime's heap, then the process heap that others allocate from.
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}

void limit_retained_free_memory() {}

void prefault(std::span<std::uint8_t>) {
    // Windows has no request that commits fresh pages in one go: the pages
    // fault in as they are first written, as on a kernel without it.
}

void LargeBufferRelease::operator()(std::uint8_t* data) const noexcept { delete[] data; }

LargeBuffer allocate_large_buffer(std::size_t size, BufferStart start) { return allocate_heap_buffer(size, start); }

}  // namespace platform
