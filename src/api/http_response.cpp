/*
 * Builds a PanelResponse in two steps around the transport's own reading. response_head takes the
 * status and headers; the transport reads a JSON body only if `is_json` came out true, then passes
 * both to with_json_body, which weighs a failed read against the status.
 */
#include "api/http_response.h"

#include <utility>

#include "api/http_text.h"
#include "api/status_message.h"
#include "core/time.h"

namespace api::detail {

PanelResponse response_head(std::uint32_t status, const HeaderLookup& header) {
    PanelResponse response;
    response.status = status;
    if (const auto retry_after = header("Retry-After")) {
        const auto now = core::now_utc();
        core::SystemTime reference = now;
        if (const auto date = header("Date")) {
            if (const auto parsed = parse_http_date(*date, now)) reference = *parsed;
        }
        // With a Date of 12:00:00, a Retry-After of 12:00:30 means 30 seconds, even if the local
        // clock is minutes off.
        response.retry_after = parse_retry_after(*retry_after, reference);
    }
    response.is_json = is_json_media_type(header("Content-Type"));
    return response;
}

ApiResult<PanelResponse> with_json_body(PanelResponse response, std::string body, JsonBodyEnd end,
                                        const std::function<ApiError()>& broken) {
    const bool success = response.status >= 200 && response.status <= 299;
    switch (end) {
        case JsonBodyEnd::Whole:
            response.body = std::move(body);
            break;
        case JsonBodyEnd::OverLimit:
            if (success) return api_error_from_message("The panel response exceeded the supported size.");
            break;
        case JsonBodyEnd::Broken:
            // `broken` is called on this path alone, so it may rely on an error code set only by a
            // failed read.
            if (success) return broken();
            break;
    }
    return response;
}

}  // namespace api::detail
