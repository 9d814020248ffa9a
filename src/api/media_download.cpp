/*
 * Fetches one recording over HTTP and stores it on disk in stages. The request is sent, and the
 * answer's status, type and announced length are checked, before anything is created on disk.
 * stream_body_to_file then copies the body block by block into the temporary file, and
 * move_into_place flushes, closes and renames it. Once the temporary file exists, a failing step
 * removes it before its error is returned, so a step added there has to do the same.
 */
#include "api/media_download.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "api/evidence_library.h"
#include "api/header_values.h"
#include "api/status_message.h"
#include "platform/fs.h"

namespace api {
namespace {

constexpr std::size_t download_block = 65'536;

ApiError incomplete_download() { return api_error_from_message("The preview download was incomplete."); }
ApiError save_error() { return api_error_from_message("Could not save the local preview."); }

bool name_is_taken(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow a link; plain status would report a dangling one as not
    // found, and the name would look free.
    const auto status = std::filesystem::symlink_status(path, error);
    // Anything but a clean "not there" (a dangling link, an unreadable
    // folder) counts as taken: the name is never replaced.
    return status.type() != std::filesystem::file_type::not_found;
}

// Moves the finished temporary file to its name; on failure it is removed.
ApiResult<void> move_into_place(platform::File file, const std::filesystem::path& temporary,
                                const std::filesystem::path& destination) {
    // The data is flushed while the file is still open, and the rename waits for both results,
    // because a failed close can also mean lost data.
    const bool flushed = platform::sync_file(file, temporary).ok() && file.close().ok();
    if (!flushed) {
        (void)platform::remove_file(temporary);
        return save_error();
    }
    if (auto moved = platform::rename_no_replace(temporary, destination); !moved) {
        (void)platform::remove_file(temporary);
        // Another program can take the name between the first check and this rename, so the caller
        // gets the same error as for a name that was taken from the start.
        if (moved.error().system_code == EEXIST) return preview_create_error();
        return save_error();
    }
    // The file is complete under its name; a folder that cannot be flushed
    // only risks the rename itself on a power loss.
    (void)platform::sync_directory(destination.parent_path());
    return {};
}

}  // namespace

std::filesystem::path download_temporary_path(const std::filesystem::path& destination) {
    return destination.parent_path() /
           platform::path_from_utf8("." + platform::path_to_utf8(destination.stem()) + ".download");
}

ApiResult<void> download_panel_recording(std::string_view access_token, std::string_view clip_id,
                                         const std::filesystem::path& destination) {
    return download_panel_recording(PanelEndpoint::built_in(), access_token, clip_id, destination);
}

ApiResult<void> download_panel_recording(const PanelEndpoint& endpoint, std::string_view access_token,
                                         std::string_view clip_id, const std::filesystem::path& destination) {
    // The ID becomes part of the request path, so it is checked before a session is opened.
    if (!is_valid_clip_id(clip_id)) return api_error_from_message("Invalid clip ID.");

    auto session = TRY(open_http_session(endpoint));
    auto request = TRY(open_request(session, "GET", "/evidence/" + std::string(clip_id)));
    TRY(send_request(request, access_token, std::nullopt, 0));
    const PanelResponse response = TRY(receive_response(request, json_body_limit));
    TRY(check_status(response, {200}, endpoint));

    if (!is_mp4_content_type(query_header(request, "Content-Type"))) {
        return api_error_from_message("The panel did not return an MP4 recording.");
    }
    const auto length_header = query_header(request, "Content-Length");
    const std::optional<std::uint64_t> expected_length = parse_content_length(length_header);
    // With no announced length this check is skipped, and the body is bounded by the running total
    // in stream_body_to_file instead.
    if (expected_length && (*expected_length == 0 || *expected_length > recording_size_limit)) {
        return api_error_from_message("The recording exceeds the supported size or is empty.");
    }

    // This early check spares a transfer that could not be kept. The rename at the end is what
    // finally guards the name.
    if (!destination.has_filename() || name_is_taken(destination)) return preview_create_error();
    const std::filesystem::path temporary = download_temporary_path(destination);
    auto created = platform::create_new_file(temporary);
    if (!created) return preview_create_error();
    platform::File file = std::move(created.value());

    if (auto streamed = stream_body_to_file(request, file, expected_length); !streamed) {
        (void)file.close();
        (void)platform::remove_file(temporary);
        return streamed.take_error();
    }
    return move_into_place(std::move(file), temporary, destination);
}

ApiResult<std::uint64_t> stream_body_to_file(PanelRequest& request, const platform::File& file,
                                             std::optional<std::uint64_t> expected_length) {
    std::vector<std::uint8_t> buffer(download_block, 0);
    std::uint64_t total = 0;
    for (;;) {
        auto read = read_body(request, buffer);
        if (!read) {
            // Our HTTP stack only ends a body short of its Content-Length
            // by failing the read when the connection closes early.
            if (expected_length && total < *expected_length) return incomplete_download();
            return read.take_error();
        }
        const std::size_t n = read.value();
        if (n == 0) {
            // A read of zero bytes is the end of the body. With an expected length of 100,000,
            // reads of 65,536 and 34,464 bytes add up and pass, while an end after the first of
            // them is reported as incomplete.
            if (total == 0 || (expected_length && total != *expected_length)) return incomplete_download();
            return total;
        }
        total += n;
        // Checked before the block is written, so the file does not grow past the limit even when
        // no length was announced.
        if (total > recording_size_limit) {
            return api_error_from_message("The recording exceeds the supported size.");
        }
        const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), n);
        if (!platform::write_all(file, bytes, {})) return save_error();
    }
}

}  // namespace api
