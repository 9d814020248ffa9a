#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

void release_free_memory() { malloc_trim(0); }

void limit_retained_free_memory() {
    // Setting either limit also stops glibc from raising them on its own.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
}

void prefault(std::span<std::uint8_t> buffer) {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.size()) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)buffer;
#endif
}

void LargeBufferRelease::operator()(std::uint8_t* data) const noexcept {
    if (mapped == 0) {
        delete[] data;
    } else {
        munmap(data, mapped);
    }
}

LargeBuffer allocate_large_buffer(std::size_t size, BufferStart start) {
    if (size < kHugePageBytes) return allocate_heap_buffer(size, start);
    if (size > SIZE_MAX - 2 * kHugePageBytes) return nullptr;
    // Whole huge pages, and one more to find an aligned start in: the kernel
    // only backs an aligned 2 MiB range with a huge page.
    const std::size_t length = (size + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::size_t reserved = length + kHugePageBytes;
    void* mapping = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(mapping);
    const auto aligned = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > first) munmap(mapping, aligned - first);
    const std::uintptr_t tail = first + reserved - (aligned + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
#ifdef MADV_HUGEPAGE
    // Advice only: without huge pages the block is ordinary pages.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    // Fresh anonymous pages read as zero, whatever `start` asks.
    return LargeBuffer(reinterpret_cast<std::uint8_t*>(aligned), LargeBufferRelease{length});
}

}  // namespace platform
