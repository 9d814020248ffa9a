/*
 * Converts between instants, held as UTC nanoseconds since 1970, and their RFC 3339 or local text.
 * Parsing walks a Cursor over the text into Fields, which from_fields checks against the calendar
 * and hands to time_from_seconds for the range check. Formatting in UTC goes the other way through
 * split. Whole seconds and nanoseconds stay apart until the last step, because a four-digit year
 * can lie outside what 64-bit nanoseconds hold. Local text takes its own path through the
 * platform's time zone and strftime.
 */
#include "core/time.h"

#include <cctype>
#include <ctime>
#include <fmt/format.h>
#include <string>

#include "platform/local_time.h"

namespace core {

namespace {

using namespace std::chrono;

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The offset is how far the written time runs ahead of UTC, so it is subtracted: 12:00 at +02:00
// is 10:00 UTC. A leap second keeps its fraction: 23:59:60.5 reads as 23:59:59.5.
std::optional<SystemTime> from_fields(const Fields& f, long long nanos, int offset_minutes) {
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.hour > 23 || f.minute > 59) return std::nullopt;
    // A leap second is read as the last second of its minute.
    if (f.second > 60) return std::nullopt;
    // The day's upper bound depends on month and year, so the calendar type checks it: 30 February
    // is refused here.
    year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)}, day{static_cast<unsigned>(f.day)}};
    if (!ymd.ok()) return std::nullopt;
    // Whole seconds first: they hold any four-digit year; the nanoseconds
    // may not.
    const sys_seconds t = sys_days(ymd) + hours(f.hour) + minutes(f.minute) + seconds(f.second == 60 ? 59 : f.second) -
                          minutes(offset_minutes);
    return time_from_seconds(t, nanos);
}

// A reading position in the text. A failed read leaves it where it was, so the caller can try an
// alternative, such as 'T' and then 't'.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool done() const { return pos == text.size(); }
    bool literal(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool literal(std::string_view s) {
        if (text.substr(pos, s.size()) == s) {
            pos += s.size();
            return true;
        }
        return false;
    }
    std::optional<int> digits(std::size_t count) {
        if (pos + count > text.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = text[pos + i];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        pos += count;
        return v;
    }
};

Fields split(SystemTime time, long long& nanos) {
    // In whole seconds: the start of the day (or second) of an instant in
    // 1677-09-21 lies before what nanoseconds can hold.
    const auto whole = floor<seconds>(time);
    // The remainder takes the sign of the count, while `whole` is rounded down. A quarter second
    // before 1970 gives second -1 and -250,000,000, lifted to 750,000,000: 23:59:59.75 on the day
    // before.
    nanos = time.time_since_epoch().count() % 1'000'000'000;
    if (nanos < 0) nanos += 1'000'000'000;
    const auto days = floor<std::chrono::days>(whole);
    year_month_day ymd{days};
    hh_mm_ss hms{whole - days};
    return Fields{static_cast<int>(ymd.year()),
                  static_cast<int>(static_cast<unsigned>(ymd.month())),
                  static_cast<int>(static_cast<unsigned>(ymd.day())),
                  static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count())};
}

}  // namespace

SystemTime now_utc() { return time_point_cast<nanoseconds>(system_clock::now()); }

std::optional<SystemTime> time_from_seconds(sys_seconds time, std::int64_t nanos) {
    auto whole = static_cast<std::int64_t>(time.time_since_epoch().count());
    // The earliest instant lies 0.85 s after a whole second that is itself
    // out of range: borrow that second back from the nanoseconds.
    if (whole < 0 && nanos > 0) {
        // That instant arrives as -9,223,372,037 s and 145,224,192 ns, whose product with a
        // billion overflows; as -9,223,372,036 s and -854,775,808 ns it fits.
        whole += 1;
        nanos -= 1'000'000'000;
    }
    std::int64_t scaled = 0;
    std::int64_t total = 0;
    // Both builtins return true on overflow, so a valid date such as one in the year 9999 yields
    // nothing instead of a wrapped instant.
    if (__builtin_mul_overflow(whole, std::int64_t{1'000'000'000}, &scaled) ||
        __builtin_add_overflow(scaled, nanos, &total)) {
        return std::nullopt;
    }
    return SystemTime(nanoseconds(total));
}

std::string format_rfc3339_utc(SystemTime time) {
    long long nanos = 0;
    Fields f = split(time, nanos);
    std::string out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", f.year, f.month, f.day, f.hour, f.minute, f.second);
    // The shortest of three, six or nine digits that loses nothing: 500,000,000 gives ".500" and
    // 250,000 gives ".000250". Whole seconds get no fraction.
    if (nanos != 0) {
        if (nanos % 1000000 == 0) {
            out += fmt::format(".{:03}", nanos / 1000000);
        } else if (nanos % 1000 == 0) {
            out += fmt::format(".{:06}", nanos / 1000);
        } else {
            out += fmt::format(".{:09}", nanos);
        }
    }
    out += 'Z';
    return out;
}

std::optional<SystemTime> parse_rfc3339(std::string_view text) {
    Cursor c{text};
    Fields f;
    auto y = c.digits(4);
    if (!y || !c.literal('-')) return std::nullopt;
    auto mo = c.digits(2);
    if (!mo || !c.literal('-')) return std::nullopt;
    auto d = c.digits(2);
    if (!d || !(c.literal('T') || c.literal('t'))) return std::nullopt;
    auto h = c.digits(2);
    if (!h || !c.literal(':')) return std::nullopt;
    auto mi = c.digits(2);
    if (!mi || !c.literal(':')) return std::nullopt;
    auto s = c.digits(2);
    if (!s) return std::nullopt;
    f = Fields{*y, *mo, *d, *h, *mi, *s};
    long long nanos = 0;
    if (c.literal('.')) {
        int count = 0;
        while (!c.done() && std::isdigit(static_cast<unsigned char>(c.text[c.pos]))) {
            // Digits past the ninth are read but dropped, so a longer fraction is cut, not
            // rounded, and cannot overflow.
            if (count < 9) nanos = nanos * 10 + (c.text[c.pos] - '0');
            ++count;
            ++c.pos;
        }
        if (count == 0) return std::nullopt;
        // Scales a short fraction up to nanoseconds: ".25" is read as 25, then multiplied by ten
        // seven times to 250,000,000.
        for (int i = count; i < 9; ++i) nanos *= 10;
    }
    int offset = 0;
    if (c.literal('Z') || c.literal('z')) {
        offset = 0;
    } else {
        int sign = 0;
        if (c.literal('+'))
            sign = 1;
        else if (c.literal('-'))
            sign = -1;
        else
            return std::nullopt;
        auto oh = c.digits(2);
        if (!oh || !c.literal(':')) return std::nullopt;
        auto om = c.digits(2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        // The sign covers hours and minutes alike: "-05:30" is -330, which from_fields subtracts,
        // moving the time 5.5 hours later.
        offset = sign * (*oh * 60 + *om);
    }
    // Anything left after the zone, even a blank, refuses the whole text.
    if (!c.done()) return std::nullopt;
    return from_fields(f, nanos, offset);
}

std::string format_local(SystemTime time, const char* pattern) {
    std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(time));
    const std::tm local = platform::local_time(t);
    // "%e" (the day padded with a space) is POSIX's, unknown to Windows' C
    // runtime (whose strftime then writes nothing): it is filled in here.
    std::string expanded;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'e') {
            expanded += local.tm_mday < 10 ? " " + std::to_string(local.tm_mday) : std::to_string(local.tm_mday);
            ++p;
        } else if (p[0] == '%' && p[1] != '\0') {
            // Both characters are copied together, so in "%%e" the second percent sign is not
            // taken as the start of "%e".
            expanded += p[0];
            expanded += *++p;
        } else {
            expanded += *p;
        }
    }
    char buffer[256];
    // strftime returns 0 when the result does not fit the buffer, which gives an empty string.
    std::size_t n = std::strftime(buffer, sizeof buffer, expanded.c_str(), &local);
    return std::string(buffer, n);
}

}  // namespace core
