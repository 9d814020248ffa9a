/*
 * Checks from the first 24 bytes alone that data starts as a PNG of non-zero size, without
 * decoding it.
 */
#include <cstring>
#include <limits>

#include "paint/graphics_error.h"
#include "paint/png.h"

namespace paint {

core::Result<void> check_png_header(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return core::Error{"Could not open the embedded Ostrel artwork."};
    // Signature, then the first chunk: length 13, type IHDR, width and
    // height (big-endian, non-zero).
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr std::uint8_t kHeaderChunk[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Joins four bytes, highest first: 0, 0, 1, 44 give 256 + 44 = 300.
    const auto word = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
               std::uint32_t{bytes[at + 3]};
    };
    // The size test comes first so that the later reads stay in bounds: the height at 20 ends with
    // byte 23.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        std::memcmp(bytes.data() + 8, kHeaderChunk, 8) != 0 || word(16) == 0 || word(20) == 0)
        return png_format_error();
    return {};
}

}  // namespace paint
