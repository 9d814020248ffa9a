/*
 * Cuts a byte stream of back-to-back PNG images into single images without decoding them. Reads
 * arrive in chunks of any size and gather in a buffer; an image is followed chunk by chunk up to
 * its IEND, and bytes beyond it wait in the buffer for the next call.
 */
#include "media/png_stream.h"

#include <utility>

namespace media {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kReadChunk = 65'536;

std::uint32_t be32(std::string_view bytes) {
    std::uint32_t value = 0;
    // Without the unsigned cast, a byte from 0x80 up could be sign-extended and overwrite the
    // higher bits.
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

// False means the stream ended before `count` bytes were there; `out` is then left as it was.
core::Result<bool> PngStreamReader::read_exact(std::size_t count, std::string& out) {
    while (m_buffer.size() - m_offset < count) {
        if (m_offset > 0) {
            m_buffer.erase(0, m_offset);
            m_offset = 0;
        }
        const std::size_t had = m_buffer.size();
        m_buffer.resize(had + kReadChunk);
        auto got = m_read(std::span(reinterpret_cast<std::uint8_t*>(m_buffer.data()) + had, kReadChunk));
        m_buffer.resize(had + (got ? *got : 0));
        if (!got) return got.take_error();
        if (*got == 0) return false;
    }
    out.append(m_buffer, m_offset, count);
    m_offset += count;
    return true;
}

core::Result<std::optional<std::string>> PngStreamReader::next_image() {
    const auto refused = [](std::string_view text) { return core::Error{std::string(text)}; };
    std::string image;
    // One byte is read alone to tell a stream that ends between images, which gives an empty
    // result, from one cut inside an image.
    auto first = read_exact(1, image);
    if (!first) return first.take_error();
    if (!*first) return std::optional<std::string>{};

    // A stream cut inside an image is no image either.
    auto rest = read_exact(kPngSignature.size() - 1, image);
    if (!rest) return rest.take_error();
    if (!*rest) return refused(m_limits.cut_text);
    if (image != kPngSignature) return refused(m_limits.invalid_text);

    for (;;) {
        std::string header;
        auto got = read_exact(8, header);
        if (!got) return got.take_error();
        if (!*got) return refused(m_limits.cut_text);
        const std::uint32_t length = be32(header);
        // In 64 bits: a length near 4 GiB would wrap a 32-bit sum below the
        // limit.
        const std::uint64_t through_chunk = std::uint64_t{image.size()} + length + 12;
        // Checked before the body is read, so an oversized length is refused without buffering its
        // data. The 12 covers length, type and checksum: 8 signature bytes and a 13-byte chunk
        // make 33.
        if (through_chunk > m_limits.max_image_bytes) return refused(m_limits.too_large_text);
        image += header;
        auto body = read_exact(std::size_t{length} + 4, image);
        if (!body) return body.take_error();
        if (!*body) return refused(m_limits.cut_text);
        if (length == 0 && std::string_view(header).substr(4) == "IEND") return std::optional{std::move(image)};
    }
}

}  // namespace media
