#pragma once
// One still frame of a private recording, decoded by FFmpeg reading through
// a loopback relay of its own (nothing is left behind either way).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "media/relay_input.h"
#include "platform/thread.h"
#include "review_tools/media_relay.h"
#include "review_tools/review_media.h"

namespace review_tools {

inline constexpr std::string_view review_closed_text = "Review closed.";
inline constexpr std::string_view frame_decode_failed_text =
    "FFmpeg could not decode the selected frame from private media.";
inline constexpr std::string_view no_frame_text = "The recording has no frame at this position.";
// FFmpeg's output is never read beyond this.
inline constexpr std::size_t review_frame_limit = 2'000'000;
// Within this of the end a frame may be missing; the decode then tries once
// this far before the end.
inline constexpr std::uint64_t review_end_margin_ms = 34;

// A still needs the recording's header and one group of pictures, a few
// ranges the panel serves in seconds; the review waits for it, its other
// requests held back. One whose FFmpeg has not ended after this has
// stopped, wherever (the relay, FFmpeg, a thread of either): it fails,
// and the member can ask again. Longer than the panel client's own limits
// on a range (about a minute) and FFmpeg's read timeout, so a slow panel
// still ends with the panel's error.
inline constexpr std::chrono::milliseconds still_time_limit = std::chrono::minutes(2);

// How a still decode runs: how long it waits, and who owns the peers its
// relay serves. Tests shorten the bounds, and may take a peer's word for
// its owner where the system's table is slow to read.
struct StillOptions {
    // FFmpeg's wait for a byte from the relay.
    std::chrono::milliseconds relay_read = media::relay_read_timeout;
    // FFmpeg's whole run.
    std::chrono::milliseconds run = still_time_limit;
    PeerOwnerLookup peer_owner = platform::loopback_peer_owner;
    // Where the relay is let go of once FFmpeg is done. Its end joins its
    // connections, and one may still be inside a panel read that stopped
    // answering: the still's answer waits for FFmpeg alone. None: here.
    std::shared_ptr<platform::Workers> relay_end;
};

// FFmpeg's output for one frame at `at_ms` (possibly empty). The relay's
// stored error wins over every other failure; an FFmpeg that outlasts its
// limits fails as one that could not decode.
core::Result<std::string, ReviewFailure> decode_review_frame(const std::shared_ptr<ReviewMedia>& media,
                                                             std::uint64_t at_ms, const StillOptions& options = {});

// The PNG bytes of the frame at `at_ms` in a clip of `duration_ms`, with the
// one retry near the end.
core::Result<std::string, ReviewFailure> decode_review_frame_near(const std::shared_ptr<ReviewMedia>& media,
                                                                  std::uint64_t at_ms, std::uint64_t duration_ms,
                                                                  const StillOptions& options = {});

// True when `bytes` begin with the PNG signature.
bool has_png_signature(std::string_view bytes);

}  // namespace review_tools
