/*
 * Checks the RFC 3339 reader and writer and the local-time formatter against instants built from
 * UTC calendar fields. One table drives writer and reader together, so its texts must hold in both
 * directions; the reader alone then gets offsets, malformed texts and the edges of the 64-bit
 * range. The local-time test changes the process's TZ variable, so it has to clear it again before
 * it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/time.h"
#include "testing/environment.h"

using namespace std::chrono;

namespace {

// Counts from 1970-01-01 UTC, so earlier dates start from a negative day count and the clock
// fields add forward: 1969-12-31 is day -1, and 23:59:59.999 on it lands 1 ms before the epoch.
core::SystemTime at(int y, unsigned m, unsigned d, int hh, int mm, int ss, long long ns = 0) {
    return core::SystemTime(sys_days(year{y} / month{m} / day{d}).time_since_epoch() + hours(hh) + minutes(mm) +
                            seconds(ss) + nanoseconds(ns));
}

}  // namespace

TEST(Rfc3339, WritesUtcWithTheShortestExactFraction) {
    struct Case {
        core::SystemTime time;
        std::string_view text;
    };
    // The fraction grows in groups of three digits: none for whole seconds, .500 for half a
    // second, six digits for microseconds, nine for a single nanosecond.
    const Case cases[] = {
        {at(2026, 3, 5, 14, 2, 11), "2026-03-05T14:02:11Z"},
        {at(2026, 3, 5, 14, 2, 11, 500'000'000), "2026-03-05T14:02:11.500Z"},
        {at(2026, 3, 5, 14, 2, 11, 123'456'000), "2026-03-05T14:02:11.123456Z"},
        {at(2026, 3, 5, 14, 2, 11, 1), "2026-03-05T14:02:11.000000001Z"},
        {at(1969, 12, 31, 23, 59, 59, 999'000'000), "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::format_rfc3339_utc(c.time), c.text);
        EXPECT_EQ(core::parse_rfc3339(c.text), c.time) << c.text;
    }
}

TEST(Rfc3339, ReadsOffsetsAndRefusesMalformedTexts) {
    // The offset is subtracted and may change the date: 01:32 on the 6th less 11:30 is 14:02 on
    // the 5th.
    EXPECT_EQ(core::parse_rfc3339("2026-03-06T01:32:11+11:30"), at(2026, 3, 5, 14, 2, 11));
    EXPECT_EQ(core::parse_rfc3339("2026-03-05T09:02:11.25-05:00"), at(2026, 3, 5, 14, 2, 11, 250'000'000));
    EXPECT_EQ(core::parse_rfc3339("2026-03-05t14:02:11z"), at(2026, 3, 5, 14, 2, 11));
    for (std::string_view bad : {"", "2026-03-05", "2026-03-05 14:02:11Z", "2026-03-05T14:02:11",
                                 "2026-02-30T00:00:00Z", "2026-03-05T24:00:00Z", "2026-03-05T14:02:11.Z",
                                 "2026-03-05T14:02:11+0100", "2026-3-05T14:02:11Z", "2026-03-05T14:02:11Zjunk"}) {
        EXPECT_FALSE(core::parse_rfc3339(bad)) << bad;
    }
}

TEST(Rfc3339, InstantsBeyondSixtyFourBitNanosecondsAreRefused) {
    // The first and last instants 64-bit nanoseconds hold read exactly...
    EXPECT_EQ(core::parse_rfc3339("2262-04-11T23:47:16.854775807Z"), core::SystemTime::max());
    EXPECT_EQ(core::parse_rfc3339("1677-09-21T00:12:43.145224192Z"), core::SystemTime::min());
    // The written date is past the limit, but 00:30 less one hour is 23:30 on the 11th, so the
    // range has to be judged after the offset is applied.
    EXPECT_EQ(core::parse_rfc3339("2262-04-12T00:30:00+01:00"), at(2262, 4, 11, 23, 30, 0));
    // Both ends write back as they read.
    EXPECT_EQ(core::format_rfc3339_utc(core::SystemTime::min()), "1677-09-21T00:12:43.145224192Z");
    EXPECT_EQ(core::format_rfc3339_utc(core::SystemTime::max()), "2262-04-11T23:47:16.854775807Z");
    // ...and one step past them is invalid, never a time wrapped into
    // another century (9999-12-31 once read as 1816).
    for (std::string_view far : {"2262-04-11T23:47:16.854775808Z", "1677-09-21T00:12:43.145224191Z",
                                 "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.999999999-23:59", "0000-01-01T00:00:00Z",
                                 "2262-04-11T23:00:00-01:00", "1600-02-29T12:00:00Z"}) {
        EXPECT_EQ(core::parse_rfc3339(far), std::nullopt) << far;
    }
}

TEST(LocalTime, FormatsInTheComputersZone) {
    testing_support::set_env("TZ", "JST-9");  // a POSIX zone string needs no tzdata
    testing_support::reread_time_zone();
    // POSIX counts zone offsets westward, so JST-9 is nine hours ahead of UTC and 23:30 becomes
    // 08:30 the next day.
    EXPECT_EQ(core::format_local(at(2026, 3, 5, 23, 30, 0), "%d %b, %H:%M:%S"), "06 Mar, 08:30:00");
    // The day padded with a space, which Windows' strftime does not know.
    EXPECT_EQ(core::format_local(at(2026, 3, 5, 23, 30, 0), "%b %e · %H:%M"), "Mar  6 · 08:30");
    // Escapes pair off from the left: %%e is a percent sign and a plain e, while %%%e is a percent
    // sign followed by the day.
    EXPECT_EQ(core::format_local(at(2026, 3, 15, 0, 0, 0), "%e|%%e|%%%e"), "15|%e|%15");
    testing_support::unset_env("TZ");
    testing_support::reread_time_zone();
}
