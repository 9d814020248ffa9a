/*
 * Checks the timer text for a table of recording statuses, each built with the same start time and
 * asked for its text at that start plus the case's elapsed time, so no real clock is read.
 */
#include "app/overlay_feed.h"

#include <gtest/gtest.h>

#include "app/app.h"

namespace {

using namespace std::chrono_literals;

TEST(OverlayFeed, RecordingTimerText) {
    // Well past the clock's epoch, so the -5000ms case asks about a moment before the start that
    // is still 95 s after the epoch.
    const auto start = std::chrono::steady_clock::time_point{} + 100s;
    struct Case {
        app::RecordingStatusKind kind;
        std::chrono::milliseconds elapsed;
        const char* text;
    };
    // Part seconds are cut, not rounded: 7400 ms reads 00:07 and 599999 ms reads 09:59.
    const Case cases[] = {
        {app::RecordingStatusKind::Idle, 0ms, "Ostrel"},
        {app::RecordingStatusKind::Starting, 0ms, "Starting"},
        {app::RecordingStatusKind::Recording, 7400ms, "REC  00:07"},
        {app::RecordingStatusKind::Recording, 599999ms, "REC  09:59"},
        {app::RecordingStatusKind::Recording, 600000ms, "REC  10:00"},
        {app::RecordingStatusKind::Recording, 3600000ms, "REC  10:00"},
        {app::RecordingStatusKind::Recording, -5000ms, "REC  00:00"},
        {app::RecordingStatusKind::Stopping, 0ms, "Stopping"},
        {app::RecordingStatusKind::Saving, 0ms, "Saving"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::recording_timer_text(app::RecordingStatus{c.kind, start}, start + c.elapsed), c.text)
            << c.elapsed.count() << " ms";
    }
}

}  // namespace
