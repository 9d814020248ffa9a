/*
 * Asks the panel for one window of a recording's bytes and returns it once the answer agrees with
 * the request in status, content type, encoding, Content-Range, Content-Length when present, and
 * the count of bytes that really arrive. The overloads lead to the one that takes a session, which
 * does the work; the others supply the endpoint and open the session. parse_content_range yields
 * the length that sizes the buffer and ends the read loop, so it has to run before the body is
 * read.
 */
#include "api/media_range.h"

#include <algorithm>
#include <array>
#include <optional>

#include "api/evidence_library.h"
#include "api/header_values.h"
#include "api/http.h"
#include "api/status_message.h"

namespace api {
namespace {

constexpr std::array<std::string_view, 3> review_kinds{"CADET_TRAINING", "NCO_TRAINING", "CO_TRAINING"};

ApiError invalid_range() { return api_error_from_message("The panel returned an invalid private media byte range."); }
ApiError bad_body() { return api_error_from_message("The panel returned incomplete or oversized private media data."); }

// Both ends are included, so 262,143 is the largest difference allowed: 0 to 262,143 asks for
// exactly 262,144 bytes. `last >= first` stands before the subtraction because the unsigned
// difference would wrap otherwise. `last` may lie past the end of the recording, whose length is
// not known yet; parse_content_range deals with that.
bool valid_request(std::string_view kind, std::uint64_t record_number, std::string_view clip_id, std::uint64_t first,
                   std::uint64_t last) {
    return record_number != 0 && std::find(review_kinds.begin(), review_kinds.end(), kind) != review_kinds.end() &&
           is_valid_clip_id(clip_id) && last >= first && last - first < media_range_limit &&
           first < recording_size_limit;
}

}  // namespace

ApiResult<MediaRange> read_private_media_range(std::string_view access_token, std::string_view kind,
                                               std::uint64_t record_number, std::string_view clip_id,
                                               std::uint64_t first, std::uint64_t last) {
    return read_private_media_range(PanelEndpoint::built_in(), access_token, kind, record_number, clip_id, first, last);
}

ApiResult<MediaRange> read_private_media_range(const PanelEndpoint& endpoint, std::string_view access_token,
                                               std::string_view kind, std::uint64_t record_number,
                                               std::string_view clip_id, std::uint64_t first, std::uint64_t last) {
    // Checked here as well as in the session overload, so that a bad request costs no connection.
    if (!valid_request(kind, record_number, clip_id, first, last)) {
        return api_error_from_message("Invalid training review recording.");
    }
    auto session = TRY(open_http_session(endpoint));
    return read_private_media_range(session, access_token, kind, record_number, clip_id, first, last);
}

ApiResult<MediaRange> read_private_media_range(HttpSession& session, std::string_view access_token,
                                               std::string_view kind, std::uint64_t record_number,
                                               std::string_view clip_id, std::uint64_t first, std::uint64_t last) {
    // Callers with their own session come in here directly, and the kind and clip ID go into the
    // path below as they are.
    if (!valid_request(kind, record_number, clip_id, first, last)) {
        return api_error_from_message("Invalid training review recording.");
    }
    const PanelEndpoint& endpoint = session.endpoint();
    const std::string path = "/training-reviews/" + std::string(kind) + "/" + std::to_string(record_number) +
                             "/clips/" + std::string(clip_id);
    auto request = TRY(open_request(session, "GET", path));
    TRY(set_range_headers(request, first, last));
    TRY(send_request(request, access_token, std::nullopt, 0));
    const PanelResponse response = TRY(receive_response(request, media_error_body_limit));

    // 416 and 200 are picked out before check_status so that both get their own message. A 200
    // carries the recording from its first byte, not the window asked for.
    if (response.status == 416) {
        return api_error_from_message(
            "The panel could not satisfy this media byte range. Refresh the training record.");
    }
    if (response.status == 200) {
        return api_error_from_message(
            "The panel returned a full recording. Private playback requires HTTP byte-range support (206 "
            "Partial Content).");
    }
    TRY(check_status(response, {206}, endpoint));

    // Content-Encoding may be missing. A coding other than identity would make the lengths checked
    // below count encoded bytes instead of MP4 bytes.
    const auto encoding = query_header(request, "Content-Encoding");
    if (!is_mp4_content_type(query_header(request, "Content-Type")) || (encoding && !is_identity_encoding(*encoding))) {
        return api_error_from_message("The panel did not return an unencoded MP4 byte range.");
    }
    // A missing header becomes an empty text, which parse_content_range refuses at the unit
    // prefix.
    const ContentRange range =
        TRY(parse_content_range(query_header(request, "Content-Range").value_or(""), first, last));
    // Content-Length may be absent; the count kept while reading is then what holds the body to
    // the range's length.
    if (const auto length_text = query_header(request, "Content-Length");
        length_text && content_length_differs(range.length, *length_text)) {
        return api_error_from_message("The panel reported a mismatched media range length.");
    }

    // One byte of room beyond the range shows an oversized body without
    // reading on.
    std::string bytes(range.length + 1, '\0');
    std::uint64_t filled = 0;
    for (;;) {
        // The span has room for at least one byte in each round, since a fill beyond the range
        // returns at once, so a result of 0 means the end of the body and not a full buffer. For a
        // range of 100 bytes the buffer holds 101, and after 100 bytes one more read is made with
        // room for 1.
        auto read = read_body(request,
                              std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + filled, bytes.size() - filled));
        if (!read) {
            // A body that ends short of its Content-Length surfaces as a
            // failed read when the panel closes the connection.
            if (filled < range.length && query_header(request, "Content-Length")) return bad_body();
            return read.take_error();
        }
        if (read.value() == 0) break;
        filled += read.value();
        if (filled > range.length) return bad_body();
    }
    if (filled != range.length) return bad_body();
    bytes.resize(range.length);
    return MediaRange{std::move(bytes), range.total};
}

ApiResult<ContentRange> parse_content_range(std::string_view text, std::uint64_t first, std::uint64_t last) {
    constexpr std::string_view unit = "bytes ";
    if (!text.starts_with(unit)) return invalid_range();
    text.remove_prefix(unit.size());
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return invalid_range();
    const std::string_view span = text.substr(0, slash);
    const auto dash = span.find('-');
    if (dash == std::string_view::npos) return invalid_range();

    const auto reported_first = parse_decimal_u64(span.substr(0, dash));
    const auto reported_last = parse_decimal_u64(span.substr(dash + 1));
    const auto total = parse_decimal_u64(text.substr(slash + 1));
    if (!reported_first || !reported_last || !total) return invalid_range();

    const std::uint64_t f = reported_first.value();
    const std::uint64_t l = reported_last.value();
    const std::uint64_t t = total.value();
    // The answer may stop short of `last` only at the end of the recording. Asked for 900 to 1,099
    // of 1,000 bytes, the panel has to say 900-999/1000, as min(999, 1099) is 999, and the length
    // is then 100. `t < 1` comes first so that t - 1 cannot wrap, and `l < first` guards l - first
    // in the same way.
    if (t < 1 || t > recording_size_limit || f >= t || f != first || l < first || l != std::min(t - 1, last) ||
        l - first >= media_range_limit) {
        return invalid_range();
    }
    return ContentRange{l - first + 1, t};
}

}  // namespace api
