#include <gtest/gtest.h>

#include <cstdlib>

#include "core/time.h"

using namespace std::chrono;

namespace {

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
    EXPECT_EQ(core::parse_rfc3339("2026-03-06T01:32:11+11:30"), at(2026, 3, 5, 14, 2, 11));
    EXPECT_EQ(core::parse_rfc3339("2026-03-05T09:02:11.25-05:00"), at(2026, 3, 5, 14, 2, 11, 250'000'000));
    EXPECT_EQ(core::parse_rfc3339("2026-03-05t14:02:11z"), at(2026, 3, 5, 14, 2, 11));
    for (std::string_view bad : {"", "2026-03-05", "2026-03-05 14:02:11Z", "2026-03-05T14:02:11",
                                 "2026-02-30T00:00:00Z", "2026-03-05T24:00:00Z", "2026-03-05T14:02:11.Z",
                                 "2026-03-05T14:02:11+0100", "2026-3-05T14:02:11Z", "2026-03-05T14:02:11Zjunk"}) {
        EXPECT_FALSE(core::parse_rfc3339(bad)) << bad;
    }
}

TEST(LocalTime, FormatsInTheComputersZone) {
    setenv("TZ", "JST-9", 1);  // a POSIX zone string needs no tzdata
    tzset();
    EXPECT_EQ(core::format_local(at(2026, 3, 5, 23, 30, 0), "%d %b, %H:%M:%S"), "06 Mar, 08:30:00");
    unsetenv("TZ");
    tzset();
}
