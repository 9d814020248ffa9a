/*
 * Fetches the panel's clip list with one session, one GET and one strict parse, and holds small
 * checks on content types and clip ids. TRY ends a fetch at the first step that fails and hands
 * that step's error to the caller. The parse needs only the response and the endpoint, not the
 * open session.
 */
#include "api/evidence_library.h"

#include <algorithm>

#include "api/record_reader.h"
#include "api/status_message.h"

namespace api {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

ApiResult<Library> fetch_evidence_library(std::string_view access_token) {
    return fetch_evidence_library(PanelEndpoint::built_in(), access_token);
}

ApiResult<Library> fetch_evidence_library(const PanelEndpoint& endpoint, std::string_view access_token) {
    auto session = TRY(open_http_session(endpoint));
    const auto response = TRY(request_json(session, "GET", "/evidence", access_token, std::nullopt));
    return parse_library(response, endpoint);
}

ApiResult<Library> parse_library(const PanelResponse& response, const PanelEndpoint& endpoint) {
    const core::Json value = TRY(parse_json_response(response, {200}, endpoint));
    const auto record = RecordReader::open(value, {"clips", "limitBytes"});
    if (!record) return unexpected_response();
    Library library;
    const core::Json* clips = record->find("clips");
    if (clips == nullptr || !clips->is_array() || !record->count("limitBytes", library.limit_bytes)) {
        return unexpected_response();
    }
    library.clips.reserve(clips->size());
    for (const auto& entry : *clips) {
        auto clip = read_clip(entry);
        // One unreadable clip refuses the whole answer, so a caller never gets a shortened list
        // that looks complete.
        if (!clip) return unexpected_response();
        library.clips.push_back(std::move(*clip));
    }
    return library;
}

std::string_view media_type_of(std::string_view content_type) {
    // With no ";" find gives npos and the whole text is kept. The result points into the caller's
    // text and must not outlive it.
    std::string_view media = content_type.substr(0, content_type.find(';'));
    while (!media.empty() && is_blank(media.front())) media.remove_prefix(1);
    while (!media.empty() && is_blank(media.back())) media.remove_suffix(1);
    return media;
}

bool is_mp4_content_type(std::optional<std::string_view> content_type) {
    if (!content_type) return false;
    constexpr std::string_view mp4 = "video/mp4";
    const std::string_view media = media_type_of(*content_type);
    // The sizes are compared first because std::equal reads as many characters from mp4 as media
    // has and could run past its end.
    return media.size() == mp4.size() &&
           std::equal(media.begin(), media.end(), mp4.begin(), [](char a, char b) { return ascii_lower(a) == b; });
}

bool is_valid_clip_id(std::string_view clip_id) {
    if (clip_id.empty() || clip_id.size() > 160) return false;
    // Neither "/", "." nor "%" passes, so an id stays within one path segment and cannot act as a
    // dot segment or an escape.
    return std::all_of(clip_id.begin(), clip_id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

ApiError preview_create_error() { return api_error_from_message("Could not create the local preview."); }

}  // namespace api
