// The relay's readers of what a local client sends (Range values, header
// lines) and the preview's reader of FFmpeg's PNG stream. The first byte
// picks the reader; the rest is its input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "review_tools/media_relay.h"
#include "review_tools/preview_playback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The selector byte is cut off here, so a one-byte input still runs its reader, on empty text.
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            // With a total of 0 the second check below holds for every value, so any range
            // returned for an empty resource traps. With 1000, the last position accepted is 999.
            for (const std::uint64_t total : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000},
                                              std::uint64_t{104'857'600}, ~std::uint64_t{0}}) {
                if (const auto range = review_tools::parse_range_header(input, total)) {
                    if (range->first > range->second || range->second >= total) __builtin_trap();
                }
            }
            break;
        case 1:
            if (const auto parts = review_tools::split_header_line(input)) {
                if (parts->first.find(':') != std::string_view::npos) __builtin_trap();
            }
            break;
        default: {
            std::size_t at = 0;
            media::PngStreamReader reader(
                [&](std::span<std::uint8_t> buffer) -> core::Result<std::size_t> {
                    // Hands out what is left, at most one buffer at a time: 10 bytes through a
                    // 4-byte buffer go as 4, 4, 2 and then 0. The position lives outside the
                    // lambda so that it carries over between calls.
                    const std::size_t n = std::min(buffer.size(), input.size() - at);
                    std::memcpy(buffer.data(), input.data() + at, n);
                    at += n;
                    return n;
                },
                review_tools::review_png_limits);
            // The cap bounds the work per input; an error or an empty result ends the loop
            // earlier.
            for (int images = 0; images < 64; ++images) {
                auto image = reader.next_image();
                if (!image.ok() || !*image) break;
                if ((*image)->size() > 2'000'000) __builtin_trap();
            }
            break;
        }
    }
    return 0;
}
