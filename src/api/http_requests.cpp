// The calls made of a transport's steps: the same over every transport.
#include "api/http.h"

#include <string>

#include "api/status_message.h"
#include "core/json.h"

namespace api {

ApiResult<HttpSession> open_http_session() { return open_http_session(PanelEndpoint::built_in()); }

// A byte range includes both its ends, so `first` 0 and `last` 499 give "bytes=0-499", which is
// 500 bytes. Call it between open_request and send_request, as headers cannot be added later.
ApiResult<void> set_range_headers(PanelRequest& request, std::uint64_t first, std::uint64_t last) {
    TRY(add_request_header(request, "Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last)));
    // Asks for the bytes without compression, so that the range's offsets count the content's own
    // bytes.
    return add_request_header(request, "Accept-Encoding", "identity");
}

ApiResult<void> write_request_body(PanelRequest& request, std::string_view bytes) {
    return write_request_body(request, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// --- whole requests ----------------------------------------------------------

ApiResult<PanelResponse> request_json(HttpSession& session, std::string_view verb, std::string_view path,
                                      std::optional<std::string_view> access_token,
                                      std::optional<std::string_view> body) {
    // The request is a local: it closes on every return, a failed TRY included, which lets the
    // session open its next one.
    auto request = TRY(open_request(session, verb, path));
    const std::optional<std::string_view> content_type =
        body ? std::optional<std::string_view>("application/json") : std::nullopt;
    // The length announced here must match what is written below, as receive_response refuses a
    // request whose body is incomplete. An empty but present body still sends its Content-Type,
    // with length 0.
    TRY(send_request(request, access_token, content_type, body ? body->size() : 0));
    if (body) TRY(write_request_body(request, *body));
    return receive_response(request, json_body_limit);
}

ApiResult<PanelResponse> post_json(HttpSession& session, std::string_view path,
                                   std::optional<std::string_view> access_token, const core::Json& value) {
    auto text = core::dump_json(value, core::JsonForm::Compact);
    // A value that cannot be written as JSON fails here, before any request is opened.
    if (!text) return api_error_from_message(text.error().message);
    return request_json(session, "POST", path, access_token, std::string_view(text.value()));
}

ApiResult<core::Json> parse_json_response(const PanelResponse& response, std::initializer_list<std::uint32_t> accepted,
                                          const PanelEndpoint& endpoint) {
    // The status is judged before the body: an error answer may arrive with its body left empty,
    // and parsing first would hide the status behind a parse failure.
    TRY(check_status(response, accepted, endpoint));
    if (!response.is_json) return api_error_from_message(std::string(non_json_response_text));
    auto value = core::parse_json(response.body);
    if (!value) return api_error_from_message(std::string(unexpected_response_text));
    return std::move(value.value());
}

}  // namespace api
