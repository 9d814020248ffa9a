#pragma once
// Downloading one recording of the member's evidence library to a local
// file. The file appears whole or not at all: the bytes go to a hidden
// temporary file beside the destination, which is moved into place only
// once the whole body has arrived and been flushed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "api/http.h"
#include "platform/fs.h"

namespace api {

// GET /evidence/{clipId} into `destination`, which must not exist yet (it
// is never replaced). Blocks the calling worker thread for the whole
// transfer; a transfer that keeps moving is never cut, however long.
ApiResult<void> download_panel_recording(std::string_view access_token, std::string_view clip_id,
                                         const std::filesystem::path& destination);
ApiResult<void> download_panel_recording(const PanelEndpoint& endpoint, std::string_view access_token,
                                         std::string_view clip_id, const std::filesystem::path& destination);

// Where the bytes of a download to `destination` wait until they are
// complete: ".{stem}.download" beside it ("{uuid}.mp4" gives
// ".{uuid}.download").
std::filesystem::path download_temporary_path(const std::filesystem::path& destination);

// Writes the answer body of `request` to `file` in blocks of 64 KiB and
// returns its length. The body must be 1 to 104,857,600 bytes and, when
// `expected_length` is given, exactly that long.
ApiResult<std::uint64_t> stream_body_to_file(PanelRequest& request, const platform::File& file,
                                             std::optional<std::uint64_t> expected_length);

}  // namespace api
