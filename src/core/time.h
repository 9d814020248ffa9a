#pragma once
// Wall-clock times on the wire (RFC 3339, UTC) and local labels. HTTP
// dates are the panel client's (api/status_message.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// 64-bit nanoseconds since 1970: it holds instants from 1677-09-21 to
// 2262-04-11 only. Every reader of outside text builds its times through
// `time_from_seconds`, so a date beyond that range is refused rather than
// wrapped around into another century.
using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

SystemTime now_utc();

// The instant `seconds` after the epoch plus `nanos` (0 to 999,999,999),
// or nothing when `SystemTime` cannot hold it.
std::optional<SystemTime> time_from_seconds(std::chrono::sys_seconds seconds, std::int64_t nanos = 0);

// "2026-03-05T14:02:11Z", with a fraction of 3, 6 or 9 digits only when
// the time needs it.
std::string format_rfc3339_utc(SystemTime time);
// Accepts a full RFC 3339 date-time with "Z" or a numeric offset, a
// fraction of any length (kept to nanoseconds), "T" or "t" as separator.
// An instant outside the range of `SystemTime` is refused.
std::optional<SystemTime> parse_rfc3339(std::string_view text);

// strftime-style formatting of a time in the computer's local time zone.
std::string format_local(SystemTime time, const char* pattern);

}  // namespace core
