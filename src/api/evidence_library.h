#pragma once
// The member's evidence library on the panel, and the checks shared by the
// two media calls (whole recordings and byte ranges).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "api/api_error.h"
#include "api/clip.h"
#include "api/endpoint.h"
#include "api/http.h"

namespace api {

// The largest recording the panel serves, in bytes.
inline constexpr std::uint64_t recording_size_limit = 104'857'600;

struct Library {
    std::vector<Clip> clips;  // in the panel's order
    std::uint64_t limit_bytes = 0;

    bool operator==(const Library&) const = default;
};

// GET /evidence. Blocks the calling worker thread.
ApiResult<Library> fetch_evidence_library(std::string_view access_token);
ApiResult<Library> fetch_evidence_library(const PanelEndpoint& endpoint, std::string_view access_token);

// The typed reader of the library answer: status 200 only, JSON, and the
// record `{"clips": [Clip...], "limitBytes": n}`.
ApiResult<Library> parse_library(const PanelResponse& response,
                                 const PanelEndpoint& endpoint = PanelEndpoint::built_in());

// The text of a Content-Type before its first ";", blanks around it removed.
std::string_view media_type_of(std::string_view content_type);
// That media type is "video/mp4", letters in any case. Absent is not MP4.
bool is_mp4_content_type(std::optional<std::string_view> content_type);

// 1 to 160 of [A-Za-z0-9_-]: safe to put into a path unescaped.
bool is_valid_clip_id(std::string_view clip_id);

// "Could not create the local preview.", status 0.
ApiError preview_create_error();

}  // namespace api
