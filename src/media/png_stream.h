#pragma once
// Cuts a stream of PNG images, as FFmpeg's image2pipe writes them, into
// images: the comparison playback's and the review preview's decoders both
// read their frames this way. Checks only the signature and the size, and
// walks the chunks to the IEND chunk; the image decoder judges the rest.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace media {

// Reads the bytes that are there, blocking until some are; 0 at the end of
// the stream.
using ReadSome = std::function<core::Result<std::size_t>(std::span<std::uint8_t>)>;

// What a reader accepts and the sentences its refusals carry.
struct PngStreamLimits {
    // No image, counted through its last chunk, is longer.
    std::uint64_t max_image_bytes = 0;
    std::string_view invalid_text;    // no PNG signature
    std::string_view too_large_text;  // over max_image_bytes
    std::string_view cut_text;        // the stream ends inside an image
};

class PngStreamReader {
  public:
    PngStreamReader(ReadSome read, PngStreamLimits limits) : m_read(std::move(read)), m_limits(limits) {}
    // The next image; none when the stream ends before its first byte.
    core::Result<std::optional<std::string>> next_image();

  private:
    // Exactly `count` bytes appended to `out`; false at the end of the
    // stream.
    core::Result<bool> read_exact(std::size_t count, std::string& out);

    ReadSome m_read;
    PngStreamLimits m_limits;
    std::string m_buffer;
    std::size_t m_offset = 0;
};

}  // namespace media
