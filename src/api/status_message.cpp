/*
 * Turns a refused panel answer into an `ApiError` with a readable sentence, and turns Retry-After
 * and HTTP date text into times. `check_status` lets accepted statuses through at once; otherwise
 * it looks for "error" in a JSON body, picks a sentence by status, and adds the wait that
 * `retry_hint` grants. The date half is a small parser: `read_http_date` tries three layouts, each
 * read into `DateFields` by `read_by_pattern` and then checked against the calendar by `to_time`.
 * `parse_retry_after` and `parse_http_date` share it and differ in how they treat dates too far
 * away for nanoseconds.
 */
#include "api/status_message.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "api/header_values.h"
#include "core/json.h"
#include "core/text.h"

namespace api {
namespace {

using namespace std::chrono;

// The pointer leads into `answer` and is good only while that document lives unchanged. A null
// document, which is what a body that is not JSON leaves behind, has no members and gives nullptr.
const core::Json* error_member(const core::Json& answer, std::string_view name) {
    if (!answer.is_object()) return nullptr;
    const auto it = answer.find(name);
    return it == answer.end() ? nullptr : &*it;
}

// A member of another type, say a number under "error", counts as absent. The text is copied out,
// so the result does not depend on `answer` staying alive.
std::optional<std::string> string_member(const core::Json& answer, std::string_view name) {
    const auto* value = error_member(answer, name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Tells a machine-readable code from a sentence: "clip_attached" passes, while "Title is
// required." fails on its blanks and full stop. `check_status` passes on as a code only what is
// accepted here.
bool is_error_code(std::string_view text) {
    if (text.empty() || text.size() > 96) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The panel's own sentence of a refused form, cut after 240 characters; a
// cut one ends with "…", so the member sees that it went on.
std::string refusal_text(std::string_view error) {
    constexpr std::size_t limit = 240;
    // Sanitized without a length limit, so that the count below can still tell a text that fits
    // from one that must be cut.
    std::string shown =
        core::sanitize_display_text(error, std::numeric_limits<std::size_t>::max(), core::LineFeeds::Drop);
    // Exactly 240 characters are shown whole; 241 are cut to 240 and gain the ellipsis.
    if (core::count_chars(shown) <= limit) return shown;
    // The cut may fall just after a word, so blanks at the end go before the ellipsis is joined
    // on.
    shown = core::truncate_chars(shown, limit);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown + "\u2026";
}

std::string conflict_message(const std::optional<std::string>& error) {
    // The size must equal the number of rows. With a larger one the spare rows would be empty
    // pairs, and an empty `error` would match one of them and produce an empty sentence.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> messages{{
        {"clip_attached", "The clip is attached to a training record."},
        {"report_upload_pending", "The panel is still validating this recording. Retry the same report and clip."},
        {"report_upload_key_conflict",
         "The selected recording changed after this request began. Start a new report attempt with the intended "
         "clip."},
        {"report_upload_scope_mismatch",
         "This recording belongs to a different report attempt. Review the selected recordings and report."},
        {"evidence_quota_exceeded", "Your evidence storage is full. Free space before retrying this report."},
        {"idempotency_request_pending",
         "The panel is still processing this request. Retry the same request after checking its status."},
        {"idempotency_key_conflict",
         "This request key conflicts with a different request. Inspect the record on the panel."},
    }};
    if (error) {
        // Codes are compared whole and by case; an unknown one falls through to the general
        // sentence after the loop.
        for (const auto& [code, message] : messages) {
            if (*error == code) return std::string(message);
        }
    }
    return "The panel reported a conflict. The clip may be attached or your storage quota may be full.";
}

// The panel's own wording is shown only for 400 and 422. For 409 and 410 `error` is merely
// compared with known codes, and for the other statuses it does not change the sentence.
std::string status_message(std::uint32_t status, const std::optional<std::string>& error) {
    if (status >= 300 && status <= 399) return "The panel returned an unexpected redirect.";
    switch (status) {
        case 400:
        case 422:
            if (error) return refusal_text(*error);
            return "The panel rejected one or more form values.";
        case 401:
            return "Your Ostrel session has expired. Sign in again.";
        case 403:
            return "The panel denied access. Check your panel permissions and linked Discord account.";
        case 404:
            return "The panel could not find this item or feature.";
        case 409:
            return conflict_message(error);
        case 410:
            if (error && *error == "report_upload_expired") {
                return "This report\u2019s staged recordings expired. Check the report before starting a new upload "
                       "attempt.";
            }
            // A 410 with another code, or with none, gets the general sentence at the end: "The
            // panel returned HTTP 410."
            break;
        case 413:
            return "The upload or request exceeds the panel's size limit.";
        case 415:
            return "The panel rejected the submitted format.";
        case 425:
            return "The panel is not ready to handle this request.";
        case 428:
            return "Accept Server Info on the Ostrel panel and sign in again.";
        case 429:
            return "The panel is rate-limiting requests.";
        case 503:
            return "The panel or its media validator is temporarily unavailable.";
        default:
            break;
    }
    return fmt::format("The panel returned HTTP {}.", status);
}

// --- HTTP dates -----------------------------------------------------------

constexpr std::array<std::string_view, 7> weekday_names{"sunday",   "monday", "tuesday", "wednesday",
                                                        "thursday", "friday", "saturday"};
// Names are stored in lower case because `read_name` folds only the text it reads. Their order
// carries meaning: a month's index plus one is its number, and the weekdays start with Sunday as
// 0, the numbering `to_time` compares with.
constexpr std::array<std::string_view, 12> month_names{"january",   "february", "march",    "april",
                                                       "may",       "june",     "july",     "august",
                                                       "september", "october",  "november", "december"};

// Plain comparisons keep this independent of the locale, and a negative `char` is harmless here,
// which it would not be for `std::isspace`.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A name from `names`, in full or as its first three letters, any case.
template <std::size_t N>
std::optional<unsigned> read_name(std::string_view text, std::size_t& pos,
                                  const std::array<std::string_view, N>& names) {
    for (unsigned i = 0; i < N; ++i) {
        const auto& name = names[i];
        // The full name is tried before the short one. The other way round, "Sunday" would match
        // as "Sun" and leave "day" behind to spoil the rest of the pattern.
        for (std::size_t length : {name.size(), std::size_t{3}}) {
            if (pos + length > text.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < length && same; ++k) same = lower(text[pos + k]) == name[k];
            if (same) {
                // `pos` moves only on a match, so a failed read leaves the caller where it was.
                pos += length;
                return i;
            }
        }
    }
    return std::nullopt;
}

// Takes digits greedily up to `max_digits` and leaves the rest: with a maximum of 2, "199" yields
// 19 and stops before the last 9. With too few digits `pos` stays put. The callers ask for at most
// four digits, so `value` cannot overflow.
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                               std::size_t max_digits) {
    std::size_t count = 0;
    int value = 0;
    while (pos + count < text.size() && count < max_digits && text[pos + count] >= '0' && text[pos + count] <= '9') {
        value = value * 10 + (text[pos + count] - '0');
        ++count;
    }
    if (count < min_digits) return std::nullopt;
    pos += count;
    return value;
}

// Raw values as read, with the weekday counted from Sunday as 0. Nothing here is checked yet: day
// 31 of February or hour 99 can stand in these fields until `to_time` refuses them.
struct DateFields {
    std::optional<unsigned> weekday;
    int year = 0;
    unsigned month = 0;  // 1..12
    unsigned day = 0;
    int hour = 0, minute = 0, second = 0;
};

// Reads `text` by a strftime-style pattern (%a %A %d %e %b %Y %T; a blank
// matches any run of white space, other characters themselves); the whole
// text must be used.
std::optional<DateFields> read_by_pattern(std::string_view text, std::string_view pattern) {
    DateFields fields;
    std::size_t pos = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        // The run may be empty: a blank in the pattern also matches where the text has none, so
        // "06Nov" reads like "06 Nov".
        if (c == ' ') {
            while (pos < text.size() && is_space(text[pos])) ++pos;
            continue;
        }
        if (c != '%') {
            // Literals such as "GMT" must match by case, unlike the day and month names.
            if (pos >= text.size() || text[pos] != c) return std::nullopt;
            ++pos;
            continue;
        }
        // The letter is fetched without a bounds check, so a pattern must not end in a bare '%'.
        const char directive = pattern[++p];
        if (directive == 'a' || directive == 'A') {
            fields.weekday = read_name(text, pos, weekday_names);
            if (!fields.weekday) return std::nullopt;
        } else if (directive == 'b') {
            const auto month = read_name(text, pos, month_names);
            if (!month) return std::nullopt;
            fields.month = *month + 1;
        } else if (directive == 'd' || directive == 'e') {
            if (directive == 'e') {
                while (pos < text.size() && text[pos] == ' ') ++pos;
            }
            const auto day = read_number(text, pos, 1, 2);
            if (!day) return std::nullopt;
            fields.day = static_cast<unsigned>(*day);
        } else if (directive == 'Y') {
            // Four digits, as all three forms write it.
            const auto year = read_number(text, pos, 4, 4);
            if (!year) return std::nullopt;
            fields.year = *year;
        } else if (directive == 'T') {
            const auto hour = read_number(text, pos, 1, 2);
            // `pos++` steps over the colon in the same expression that tests it; the length test
            // has to stand before it to keep the index inside the text.
            if (!hour || pos >= text.size() || text[pos++] != ':') return std::nullopt;
            const auto minute = read_number(text, pos, 1, 2);
            if (!minute || pos >= text.size() || text[pos++] != ':') return std::nullopt;
            const auto second = read_number(text, pos, 1, 2);
            if (!second) return std::nullopt;
            fields.hour = *hour;
            fields.minute = *minute;
            fields.second = *second;
        } else {
            return std::nullopt;
        }
    }
    // Leftover text makes the read fail, so "GMT+1" is not taken for "GMT".
    if (pos != text.size()) return std::nullopt;
    return fields;
}

// The moment the fields name, when the date exists, the time is a time of
// day and the weekday (when given) is that date's. In whole seconds: an
// HTTP date may lie beyond the years `core::SystemTime` can hold.
std::optional<sys_seconds> to_time(const DateFields& fields) {
    const year_month_day date{year{fields.year}, month{fields.month}, day{fields.day}};
    // Must come before the conversion to `sys_days`, which would roll 31 February 2025 over to 3
    // March 2025 instead of refusing it. A month left at 0 is refused here too.
    if (!date.ok()) return std::nullopt;
    // Upper bounds are enough, as `read_number` never yields a negative value. A leap second,
    // 23:59:60, is refused.
    if (fields.hour > 23 || fields.minute > 59 || fields.second > 59) return std::nullopt;
    const sys_days days{date};
    // Both sides count from Sunday as 0. 6 November 1994 was a Sunday, so the same date written
    // with "Mon" gives nothing.
    if (fields.weekday && weekday{days}.c_encoding() != *fields.weekday) return std::nullopt;
    return days + hours{fields.hour} + minutes{fields.minute} + seconds{fields.second};
}

std::optional<sys_seconds> read_date(std::string_view text, std::string_view pattern) {
    const auto fields = read_by_pattern(text, pattern);
    if (!fields) return std::nullopt;
    return to_time(*fields);
}

// The pattern reader knows only four-digit years, so the text is taken apart, the century is
// worked out, and a full date is put together and read again. "Sunday, 06-Nov-94 08:49:37 GMT"
// splits into "Sunday", "06-Nov", "94" and "08:49:37 GMT".
std::optional<sys_seconds> read_rfc850(std::string_view text, core::SystemTime reference) {
    const auto comma = text.find(", ");
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view weekday_part = text.substr(0, comma);
    const std::string_view rest = text.substr(comma + 2);
    const auto blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view date_part = rest.substr(0, blank);
    const std::string_view time_and_zone = rest.substr(blank + 1);
    const auto dash = date_part.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view yy = date_part.substr(dash + 1);
    // Exactly two digits: "06-Nov-1994" is not this form and gives nothing.
    if (yy.size() != 2 || yy[0] < '0' || yy[0] > '9' || yy[1] < '0' || yy[1] > '9') return std::nullopt;
    const std::string_view day_month = date_part.substr(0, dash);

    // The latest moment a two-digit year may name: 50 years after the
    // reference. In whole seconds: the start of the reference's day may lie
    // before the first instant nanoseconds can hold (1677-09-21 00:12:43).
    const auto reference_seconds = floor<seconds>(reference);
    const auto reference_days = floor<days>(reference_seconds);
    // 600 months are the 50 years. Counting in months keeps the day of the month, which a fixed
    // number of days would not.
    const year_month_day latest_date = year_month_day{reference_days} + months{600};
    if (!latest_date.ok()) return std::nullopt;
    const auto time_of_day = reference_seconds - reference_days;

    // The year 2000 only satisfies `%Y`; the probe supplies month, day and time for the comparison
    // below. Whether the day exists is decided later, by `read_date` with the real year.
    const auto probe = read_by_pattern(fmt::format("{}-2000 {}", day_month, time_and_zone), "%d-%b-%Y %T GMT");
    if (!probe) return std::nullopt;

    // Starts in the century of the latest date. With a reference of 15 June 2025 that date is 15
    // June 2075, so "94" becomes 2094 and "30" becomes 2030.
    int year_value = (static_cast<int>(latest_date.year()) / 100) * 100 + (yy[0] - '0') * 10 + (yy[1] - '0');
    const auto later_than_latest = [&](int candidate) {
        const auto a = std::make_tuple(candidate, probe->month, probe->day);
        const auto b = std::make_tuple(static_cast<int>(latest_date.year()), static_cast<unsigned>(latest_date.month()),
                                       static_cast<unsigned>(latest_date.day()));
        // The time of day decides only when the dates are equal. A moment exactly 50 years ahead
        // is not later and keeps its century.
        if (a != b) return a > b;
        return hours{probe->hour} + minutes{probe->minute} + seconds{probe->second} > time_of_day;
    };
    // 2094 lies past 2075 and becomes 1994; 2030 stays. One step is enough, since the candidate
    // shares the latest date's century.
    if (later_than_latest(year_value)) year_value -= 100;

    // The weekday goes back into the text, so it is checked against the chosen year; one that does
    // not fit refuses the date instead of moving it to another century.
    const std::string full = fmt::format("{}, {}-{:04} {}", weekday_part, day_month, year_value, time_and_zone);
    return read_date(full, "%A, %d-%b-%Y %T GMT");
}

// Returns a view into the same characters, valid as long as the caller's text is.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The date of any of the three forms, in whole seconds.
std::optional<sys_seconds> read_http_date(std::string_view text, core::SystemTime reference) {
    // Blanks at the end would otherwise count as leftover text and fail every form. A text fits at
    // most one form, since the comma and the dashes tell them apart.
    text = trim(text);
    if (auto time = read_date(text, "%a, %d %b %Y %T GMT")) return time;
    if (auto time = read_rfc850(text, reference)) return time;
    return read_date(text, "%a %b %e %T %Y");
}

}  // namespace

std::optional<core::SystemTime> parse_http_date(std::string_view text, core::SystemTime reference) {
    const auto date = read_http_date(text, reference);
    if (!date) return std::nullopt;
    // Narrowing to `core::SystemTime` is the last step, and `parse_retry_after` leaves it out so
    // that a date in the year 9999 still yields a wait.
    return core::time_from_seconds(*date);
}

std::optional<Wait> parse_retry_after(std::string_view text, core::SystemTime reference) {
    text = trim(text);
    // An empty text would pass the digit test below, which holds for no characters at all, and
    // would read as a wait of zero.
    if (text.empty()) return std::nullopt;
    // The whole seconds that fit into a wait: 9,223,372,036 for a 64-bit count of nanoseconds.
    constexpr auto max_seconds = static_cast<std::uint64_t>(Wait::max().count() / 1'000'000'000);
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::uint64_t value = 0;
        for (char c : text) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Checked after each digit, so `value` never grows far past the limit and cannot wrap
            // around, however many digits the text has.
            if (value > max_seconds) return Wait::max();
        }
        return duration_cast<Wait>(seconds{static_cast<std::int64_t>(value)});
    }
    const auto date = read_http_date(text, reference);
    if (!date) return std::nullopt;
    // Compared in whole seconds first, so a date past the year 2262 waits
    // as long as a wait can be instead of wrapping around to none.
    const auto reference_seconds = floor<seconds>(reference);
    // A date within the reference's own second is a zero wait too. Past this line `ahead` is at
    // least 1.
    if (*date <= reference_seconds) return Wait::zero();
    const auto ahead = static_cast<std::uint64_t>((*date - reference_seconds).count());
    if (ahead > max_seconds) return Wait::max();
    // The reference's fraction of a second, 0 to 999,999,999 ns, taken
    // without turning `reference_seconds` back into nanoseconds (which
    // overflows for the earliest second).
    auto fraction = reference.time_since_epoch().count() % 1'000'000'000;
    // `%` keeps the sign of the dividend. A quarter second before the epoch gives -250,000,000,
    // but its floored second is -1, so the fraction has to be 750,000,000.
    if (fraction < 0) fraction += 1'000'000'000;
    // With a reference at 10.4 s and a date at 13 s, `ahead` is 3 and the wait is 2.6 s. The
    // fraction is below one second and `ahead` at least one, so the result is above zero.
    return Wait(seconds{static_cast<std::int64_t>(ahead)}) - Wait(fraction);
}

std::optional<Wait> retry_hint(const PanelResponse& response) {
    switch (response.status) {
        case 409:
        case 425:
        case 503:
            return response.retry_after;
        case 429:
            // The 30 seconds replace a missing value only; a zero wait is a value and stays zero.
            return response.retry_after ? response.retry_after : std::optional<Wait>(seconds{30});
        default:
            return std::nullopt;
    }
}

ApiResult<void> check_status(const PanelResponse& response, std::initializer_list<std::uint32_t> accepted,
                             const PanelEndpoint& endpoint) {
    if (std::find(accepted.begin(), accepted.end(), response.status) != accepted.end()) return {};

    core::Json answer;  // null unless the body is JSON text
    if (!response.body.empty()) {
        // A body that does not parse, such as an HTML error page, leaves `answer` null, and the
        // status alone then picks the sentence.
        if (auto parsed = core::parse_json(response.body)) answer = std::move(parsed.value());
    }
    const auto error = string_member(answer, "error");

    ApiError result;
    result.status = response.status;
    result.message = status_message(response.status, error);
    result.retry_after = retry_hint(response);
    // A zero wait stays in `retry_after` but adds no words, as "Try again in 0 seconds" would tell
    // nothing.
    if (result.retry_after && *result.retry_after != Wait::zero()) {
        const auto ns = static_cast<std::uint64_t>(result.retry_after->count());
        // Rounded up so the sentence never names a time before the wait is over: 2.6 s reads "3
        // seconds", exactly 1 s reads "1 second".
        const std::uint64_t whole = ns / 1'000'000'000 + (ns % 1'000'000'000 != 0 ? 1 : 0);
        result.message += fmt::format(" Try again in {} {}.", whole, whole == 1 ? "second" : "seconds");
    }
    if (response.status == 428) {
        if (const auto redirect = string_member(answer, "redirect")) {
            // When no URL can be made from the path, `redirect` stays unset and the error is still
            // returned with its sentence.
            if (auto url = panel_page_url(endpoint, *redirect)) result.redirect = std::move(url.value());
        }
    }
    // A sentence in "error" may already be part of the message, but it is not passed on as a code
    // for callers to compare.
    if (error && is_error_code(*error)) result.code = error;
    return result;
}

}  // namespace api
