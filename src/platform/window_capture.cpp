/*
 * Judges frame sizes by side and by area: 8192 x 4050 just passes, 8192 x 4051 fails.
 */
#include "platform/window_capture.h"

namespace platform {

bool capture_size_supported(std::uint32_t width, std::uint32_t height) {
    if (width < 2 || width > 8192 || height < 2 || height > 8192) return false;
    return static_cast<std::uint64_t>(width) * height <= 33'177'600u;
}

}  // namespace platform
