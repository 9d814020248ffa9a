#pragma once
// Reading one byte range of a private recording attached to a training
// record, for the review player. Only an unencoded MP4 piece whose
// Content-Range names exactly the range asked for is accepted: a proxy
// that ignores ranges, compresses or shifts the window must not feed wrong
// bytes to the decoder.

#include <cstdint>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"

namespace api {

// The most bytes one range may ask for.
inline constexpr std::uint64_t media_range_limit = 262'144;

struct MediaRange {
    std::string bytes;        // exactly the range's bytes
    std::uint64_t total = 0;  // the recording's whole length, 1..104,857,600
};

struct ContentRange {
    std::uint64_t length = 0;  // bytes in the answer
    std::uint64_t total = 0;
};

// GET /training-reviews/{kind}/{recordNumber}/clips/{clipId} for bytes
// `first` to `last`, both included. `kind` is CADET_TRAINING, NCO_TRAINING
// or CO_TRAINING. May run on several threads at once.
ApiResult<MediaRange> read_private_media_range(std::string_view access_token, std::string_view kind,
                                               std::uint64_t record_number, std::string_view clip_id,
                                               std::uint64_t first, std::uint64_t last);
ApiResult<MediaRange> read_private_media_range(const PanelEndpoint& endpoint, std::string_view access_token,
                                               std::string_view kind, std::uint64_t record_number,
                                               std::string_view clip_id, std::uint64_t first, std::uint64_t last);

// The same on an open session, whose connection to the panel is kept for
// the next range: a reader of many ranges in turn pays for one handshake.
class HttpSession;
ApiResult<MediaRange> read_private_media_range(HttpSession& session, std::string_view access_token,
                                               std::string_view kind, std::uint64_t record_number,
                                               std::string_view clip_id, std::uint64_t first, std::uint64_t last);

// Checks a Content-Range value ("bytes F-L/T") against the range asked for.
ApiResult<ContentRange> parse_content_range(std::string_view text, std::uint64_t first, std::uint64_t last);

}  // namespace api
