#pragma once
// FFmpeg reading a recording from a loopback HTTP relay, and the review
// decodes' outputs: a still frame and the light preview stream.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "media/runner.h"

namespace media {

// Whether the FFmpeg in use knows "-initial_request_size"; asked once per
// process ("-h protocol=http"), no when FFmpeg cannot be run.
bool ffmpeg_has_http_request_size_option();

// The largest range one relay request reads from the panel; FFmpeg asks for
// no more at once when it can be told so.
inline constexpr std::uint64_t relay_request_size = 262'144;

// How long FFmpeg waits for a byte from the relay (its connection, the
// answer's head, each read of the body) before that read fails. The relay
// is silent while it fetches a chunk from the panel, which the panel client
// gives up after 18 s connecting and 45 s without a byte; waiting longer
// lets the panel's error, which the relay keeps and which is reported
// first, reach the member. So this ends only a relay that stopped answering.
inline constexpr std::chrono::milliseconds relay_read_timeout = std::chrono::seconds(75);

// Input options for `url` (an http URL on the loopback interface) starting
// at `start_ms`: only the http and tcp protocols, no proxy, the MOV demuxer
// whatever the answer says, no external data references, and no read that
// waits longer than `read_timeout` for a byte. An answer shorter than the
// request asked (the relay answers open-ended requests a piece at a time)
// is followed at once by a request for the rest; a failed one is not
// retried after a wait. The child's
// environment loses the proxy settings and FFREPORT, and names 127.0.0.1 as
// never proxied.
void push_relay_input(ToolCommand& command, std::string_view url, std::uint64_t start_ms,
                      std::chrono::milliseconds read_timeout = relay_read_timeout);

// One frame of the first video stream, at most 854 x 480, as a PNG on
// standard output.
void push_review_still_output(ToolCommand& command);
// The preview: no sound, 12 frames a second, at most 640 x 360, each frame a
// PNG on standard output.
void push_review_preview_output(ToolCommand& command);

}  // namespace media
