#pragma once
// The two general panel calls of the report workflow and the review tools.
// Both block the calling worker thread; each opens its own HTTP session and
// closes it before returning, so any number may run at once.

#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "core/json.h"

namespace api {

inline constexpr std::string_view unconfirmed_change_text =
    "The panel did not confirm the change. Inspect the record before retrying.";

// GET {path} (relative to "/api/companion/v1"; the caller encodes any query)
// with the bearer token. Accepts status 200 only; returns the answer as a
// JSON value.
ApiResult<core::Json> get_json(std::string_view access_token, std::string_view path);

// POST {path} with the body bytes exactly as given, "Content-Type:
// application/json" and "Idempotency-Key: {idempotency_key}" (the caller's
// hyphenated lower-case UUID, kept with the body so that a retry resends
// both unchanged). Accepts 200 and 201, then requires the answer to be an
// object whose member "ok" is true; returns the whole answer.
ApiResult<core::Json> post_json_idempotent(std::string_view access_token, std::string_view path, std::string_view body,
                                           std::string_view idempotency_key);

// The same calls against another endpoint: for tests against the
// development panel. Production code uses the overloads above.
ApiResult<core::Json> get_json(const PanelEndpoint& endpoint, std::string_view access_token, std::string_view path);

// The same GET with the answer's text unparsed (status and content type
// checked as `get_json` does), for a caller that reads a large answer
// straight into its own records; for text that is no JSON it reports
// `unexpected_response_text`, as `get_json` would.
ApiResult<std::string> get_json_text(const PanelEndpoint& endpoint, std::string_view access_token,
                                     std::string_view path);
ApiResult<core::Json> post_json_idempotent(const PanelEndpoint& endpoint, std::string_view access_token,
                                           std::string_view path, std::string_view body,
                                           std::string_view idempotency_key);
// The same POST with the answer's text unparsed (status and content type
// checked as `post_json_idempotent` does), for a caller that reads a large
// answer straight into its own records; that caller refuses text that is
// no JSON with `unexpected_response_text` and an answer whose "ok" is not
// true with `unconfirmed_change_text`, as `post_json_idempotent` would.
ApiResult<std::string> post_json_idempotent_text(const PanelEndpoint& endpoint, std::string_view access_token,
                                                 std::string_view path, std::string_view body,
                                                 std::string_view idempotency_key);

}  // namespace api
