/*
 * Allocates with non-throwing new[], so failure gives a null buffer; the zero length marks memory
 * from new[].
 */
#include "platform/memory.h"

#include <new>

namespace platform {

LargeBuffer allocate_heap_buffer(std::size_t size, BufferStart start) {
    std::uint8_t* data =
        start == BufferStart::Zeroed ? new (std::nothrow) std::uint8_t[size]() : new (std::nothrow) std::uint8_t[size];
    return LargeBuffer(data, LargeBufferRelease{0});
}

}  // namespace platform
