#pragma once
// Wall-clock times on the wire (RFC 3339, UTC) and in HTTP headers
// (IMF-fixdate and the two obsolete forms), and local labels.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace core {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

SystemTime now_utc();

// "2026-03-05T14:02:11Z", with a fraction of 3, 6 or 9 digits only when
// the time needs it.
std::string format_rfc3339_utc(SystemTime time);
// Accepts a full RFC 3339 date-time with "Z" or a numeric offset, a
// fraction of any length (kept to nanoseconds), "T" or "t" as separator.
std::optional<SystemTime> parse_rfc3339(std::string_view text);

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string format_http_date(SystemTime time);
// IMF-fixdate, RFC 850 and asctime forms (RFC 9110, section 5.6.7).
std::optional<SystemTime> parse_http_date(std::string_view text);

// strftime-style formatting of a time in the computer's local time zone.
std::string format_local(SystemTime time, const char* pattern);

}  // namespace core
