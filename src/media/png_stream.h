#pragma once
// Cuts a stream of PNG images, as FFmpeg's image2pipe writes them, into
// images, and pumps them to whoever shows them: the player's thread
// (player.h) reads and hands on its frames this way. Checks only the
// signature and the size, and walks the chunks to the IEND chunk; the image
// decoder judges the rest.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/bounded_channel.h"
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

// How a pump that read without failing stopped.
struct PumpedFrames {
    std::uint64_t images_read = 0;  // sent or not
    // The stream ended before an image: the writer finished. Otherwise the
    // pump stopped before a read, at an image past the end or at a receiver
    // that let go, and the writer may still be writing.
    bool stream_ended = false;
};

// What tells one pump from another.
template <class Message>
struct FramePump {
    // Asked before each read with the images read so far; true stops the
    // pump without reading. None: read until the stream or the frames end.
    std::function<bool(std::uint64_t images_read)> stop_before_read;
    // The message that carries image `index` (from 0); none when the image
    // lies past the wanted end, which stops the pump.
    std::function<std::optional<Message>(std::uint64_t index, std::string image)> frame_of;
};

// The player thread's loop: reads images and sends each as its message until
// `pump` stops it, the stream ends or the receiver lets go. A full channel
// holds the sending back, so the writer runs no faster than the screen
// takes frames. A failed or refused read is the result's error.
template <class Message>
core::Result<PumpedFrames> pump_png_frames(PngStreamReader& reader, core::ChannelSender<Message>& frames,
                                           const FramePump<Message>& pump) {
    PumpedFrames pumped;
    for (;;) {
        if (pump.stop_before_read && pump.stop_before_read(pumped.images_read)) return pumped;
        auto image = reader.next_image();
        if (!image) return image.take_error();
        if (!*image) {
            pumped.stream_ended = true;
            return pumped;
        }
        std::optional<Message> frame = pump.frame_of(pumped.images_read++, std::move(**image));
        if (!frame || !frames.send(std::move(*frame))) return pumped;
    }
}

}  // namespace media
