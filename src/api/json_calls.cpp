/*
 * Sends GET and idempotent POST requests with an access token to the panel and returns the answer
 * either as a parsed JSON value or as raw text. The overloads without an endpoint forward to their
 * counterparts with the built-in one. Both POST forms send through post_idempotent and differ only
 * in how they judge and return the response.
 */
#include "api/json_calls.h"

#include "api/http.h"
#include "api/status_message.h"

namespace api {

ApiResult<core::Json> get_json(std::string_view access_token, std::string_view path) {
    return get_json(PanelEndpoint::built_in(), access_token, path);
}

ApiResult<core::Json> post_json_idempotent(std::string_view access_token, std::string_view path, std::string_view body,
                                           std::string_view idempotency_key) {
    return post_json_idempotent(PanelEndpoint::built_in(), access_token, path, body, idempotency_key);
}

ApiResult<core::Json> get_json(const PanelEndpoint& endpoint, std::string_view access_token, std::string_view path) {
    auto session = TRY(open_http_session(endpoint));
    const auto response = TRY(request_json(session, "GET", path, access_token, std::nullopt));
    return parse_json_response(response, {200}, endpoint);
}

ApiResult<std::string> get_json_text(const PanelEndpoint& endpoint, std::string_view access_token,
                                     std::string_view path) {
    auto session = TRY(open_http_session(endpoint));
    auto response = TRY(request_json(session, "GET", path, access_token, std::nullopt));
    TRY(check_status(response, {200}, endpoint));
    // The status is checked first, so a refused status is reported as such even when its body is
    // not JSON. The body is not parsed here, so malformed text marked as JSON reaches the caller.
    if (!response.is_json) return api_error_from_message(std::string(non_json_response_text));
    // A member of a local is not moved implicitly; without std::move the whole body would be
    // copied.
    return std::move(response.body);
}

namespace {

// Returns the response unjudged: status, content type and "ok" are left to the two callers.
ApiResult<PanelResponse> post_idempotent(const PanelEndpoint& endpoint, std::string_view access_token,
                                         std::string_view path, std::string_view body,
                                         std::string_view idempotency_key) {
    auto session = TRY(open_http_session(endpoint));
    auto request = TRY(open_request(session, "POST", path));
    // The key has to be on the request before send_request sends the headers.
    TRY(add_request_header(request, "Idempotency-Key", idempotency_key));
    // The length is announced before the body is written, so both calls must use the same bytes.
    TRY(send_request(request, access_token, "application/json", body.size()));
    TRY(write_request_body(request, body));
    return receive_response(request, json_body_limit);
}

}  // namespace

ApiResult<core::Json> post_json_idempotent(const PanelEndpoint& endpoint, std::string_view access_token,
                                           std::string_view path, std::string_view body,
                                           std::string_view idempotency_key) {
    const PanelResponse response = TRY(post_idempotent(endpoint, access_token, path, body, idempotency_key));
    auto value = TRY(parse_json_response(response, {200, 201}, endpoint));
    const auto ok = value.is_object() ? value.find("ok") : value.end();
    // The order of tests matters: get<bool> runs only once "ok" is known to exist and be a
    // boolean. {"ok":true,"id":7} passes, while [], {}, {"ok":1} and {"ok":false} all give the
    // unconfirmed-change error, even with status 200 or 201.
    if (!value.is_object() || ok == value.end() || !ok->is_boolean() || !ok->get<bool>()) {
        return api_error_from_message(std::string(unconfirmed_change_text));
    }
    return value;
}

ApiResult<std::string> post_json_idempotent_text(const PanelEndpoint& endpoint, std::string_view access_token,
                                                 std::string_view path, std::string_view body,
                                                 std::string_view idempotency_key) {
    // Not const, unlike in post_json_idempotent, so that the body can be moved out at the end.
    PanelResponse response = TRY(post_idempotent(endpoint, access_token, path, body, idempotency_key));
    TRY(check_status(response, {200, 201}, endpoint));
    if (!response.is_json) return api_error_from_message(std::string(non_json_response_text));
    return std::move(response.body);
}

}  // namespace api
