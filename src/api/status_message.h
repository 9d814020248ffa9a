#pragma once
// Refused answers become member-facing sentences; Retry-After becomes a
// wait. Pure functions of their inputs.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "api/http.h"
#include "core/time.h"

namespace api {

// Nothing when the answer's status is one of `accepted`, else the error for
// that status, the panel's "error" member and the wait it asks for. A 428
// page path is made absolute under `endpoint`'s origin.
ApiResult<void> check_status(const PanelResponse& response, std::initializer_list<std::uint32_t> accepted,
                             const PanelEndpoint& endpoint = PanelEndpoint::built_in());

// The wait a refused answer asks for: its Retry-After on 409, 425 and 503;
// on 429 that or 30 seconds; nothing for any other status.
std::optional<Wait> retry_hint(const PanelResponse& response);

// A Retry-After value (whole seconds, or an HTTP date measured against
// `reference`), or nothing when unreadable. A date in the past is a zero
// wait; a wait longer than `Wait` holds (about 292 years, given in seconds
// or as a far date such as one in the year 9999) is held at its maximum.
std::optional<Wait> parse_retry_after(std::string_view text, core::SystemTime reference);

// The three date forms of HTTP/1.1 (IMF-fixdate, RFC 850, asctime). The
// two-digit year of the RFC 850 form is placed in the century that puts
// the date at most 50 years after `reference`. A date that
// `core::SystemTime` cannot hold (before 1678 or after 2262) is nothing.
std::optional<core::SystemTime> parse_http_date(std::string_view text, core::SystemTime reference);

}  // namespace api
