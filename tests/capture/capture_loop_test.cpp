// The loop's pacing and every way it ends, on a clock that only moves when
// the loop sleeps (or when a case says a step takes time).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_loop.h"

namespace capture {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Time stands still while code runs and jumps straight to the deadline on a sleep, so ticks land
// on exact nanosecond values and minutes of recording take no real waiting. `t` is public so that
// a test can add the cost of a slow step by hand.
class FakeClock final : public LoopClock {
  public:
    Instant now() override { return t; }
    void sleep_until(Instant deadline) override {
        // A deadline already passed leaves the time alone, as a real sleep would return at once;
        // the clock never runs backwards.
        if (deadline > t) t = deadline;
    }
    nanoseconds since_start() const { return t - Instant{}; }
    Instant t{};
};

// The game as a script over time since the start.
struct ScriptedSource final : FrameSource {
    // Holds the clock by reference, so the clock must outlive the source. Both scripts are
    // optional: without `window` the window stays Usable, and without `fresh` no frame ever comes.
    explicit ScriptedSource(FakeClock& c) : clock(c) {}
    Size size() const override { return Size{4, 2}; }
    core::Result<void> start() override {
        started = true;
        return core::success();
    }
    Window window_state() override { return window ? window(clock.since_start()) : Window::Usable; }
    core::Result<std::optional<Size>> next_frame() override {
        if (!fresh) return std::optional<Size>();
        auto frame = fresh(clock.since_start());
        if (frame && *frame == size()) {
            ++fresh_frames;
            // Fills the picture with its own number, so the first byte tells which fresh frame a
            // write carried: 1 for the first, 2 for the second. The byte wraps after 255. A frame
            // of another size is reported but neither counted nor drawn.
            for (auto& b : buffer) b = static_cast<std::uint8_t>(fresh_frames);
        }
        return frame;
    }
    std::span<const std::uint8_t> pixels() const override { return buffer; }

    FakeClock& clock;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(4 * 2 * 4, 0);
    bool started = false;
    int fresh_frames = 0;
    std::function<Window(nanoseconds)> window;
    std::function<std::optional<Size>(nanoseconds)> fresh;
};

// Keeps the first byte and the repeat flag of each accepted frame. `first_frame_calls` must be set
// before the loop runs, even when no callback is passed, because every accepted write reads
// through it.
struct RecordingSink final : FrameSink {
    core::Result<void> write_frame(std::span<const std::uint8_t> frame, bool repeat) override {
        if (on_write) on_write();
        // Compares with the frames already kept, so a value of 10 accepts ten writes and fails the
        // eleventh. A failed write leaves no trace in the vectors, though `on_write` has already
        // run.
        if (fail_at && frames.size() == *fail_at) return core::Error{"Broken pipe (os error 32)"};
        frames.push_back(frame[0]);
        repeats.push_back(repeat);
        first_frame_seen_before_write.push_back(*first_frame_calls > 0);
        return core::success();
    }
    std::vector<std::uint8_t> frames;
    std::vector<bool> repeats;
    std::vector<bool> first_frame_seen_before_write;
    std::optional<std::size_t> fail_at;
    std::function<void()> on_write;
    int* first_frame_calls = nullptr;
};

std::optional<FrameSource::Size> every_time(nanoseconds) { return FrameSource::Size{4, 2}; }
// The exact comparison with zero works because the fake clock has not moved before the loop's
// first sleep.
std::optional<FrameSource::Size> only_first(nanoseconds t) {
    return t == 0ns ? std::optional<FrameSource::Size>(FrameSource::Size{4, 2}) : std::nullopt;
}
std::optional<FrameSource::Size> never(nanoseconds) { return std::nullopt; }

struct LoopRun {
    core::Result<void> result = core::success();
    std::size_t frames = 0;
    std::uint32_t counter = 0;
    int first_frame_calls = 0;
    nanoseconds elapsed{};
};

// One row of the table. A null `window` means Usable throughout, `stop_at` is the fake time from
// which the stop flag is raised, and an empty `expected_error` means the clip must end
// successfully.
struct Case {
    std::string name;
    std::function<std::optional<FrameSource::Size>(nanoseconds)> fresh;
    std::function<FrameSource::Window(nanoseconds)> window;
    std::optional<nanoseconds> stop_at;
    std::optional<std::size_t> expected_frames;  // none: only that it is not 0
    std::optional<std::string> expected_error;
};

// Plays one case from start to end on a fresh clock and gathers what the loop left behind: frames
// accepted by the sink, the shared counter, callback calls and fake time spent.
LoopRun run_clip(const Case& c) {
    FakeClock clock;
    ScriptedSource source(clock);
    source.fresh = c.fresh;
    source.window = c.window;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> counter{0};
    LoopRun run;
    RecordingSink sink;
    sink.first_frame_calls = &run.first_frame_calls;
    if (c.stop_at) {
        auto at = *c.stop_at;
        // Nothing else runs beside the loop, so the stop is raised from inside its own look at the
        // window. `at` is copied because its block ends before the loop calls this. At 1990 ms the
        // flag goes up at tick 60 (1,999,999,980 ns), leaving ticks 0 to 59, or 60 frames.
        source.window = [&, at, inner = c.window](nanoseconds t) {
            if (t >= at) stop = true;
            return inner ? inner(t) : FrameSource::Window::Usable;
        };
    }
    run.result = capture_clip_frames(
        source, stop, counter, sink, [&] { ++run.first_frame_calls; }, clock);
    run.frames = sink.frames.size();
    run.counter = counter.load();
    run.elapsed = clock.since_start();
    return run;
}

TEST(CaptureLoop, EndsAsThePacingRulesSay) {
    using W = FrameSource::Window;
    // Events at 990 ms: tick 30 falls at 999,999,990 ns (the tick is truncated),
    // so a change at exactly 1 s would let a 31st frame through.
    auto gone_after_1s = [](nanoseconds t) { return t >= 990ms ? W::Gone : W::Usable; };
    // The window scripts switch at 990 ms, between tick 29 (966,666,657 ns) and tick 30, so frames
    // 0 to 29 are written and the count is 30. An end after at least one frame is a success; an
    // end before it is an error whose text depends on the cause.
    const std::vector<Case> cases = {
        // A still picture is repeated for 5 s after the last fresh frame:
        // ticks 0 .. 150 (150 x 33,333,333 ns is still under 5 s).
        {"still picture", only_first, nullptr, std::nullopt, 151, std::nullopt},
        {"a game that keeps drawing stops at 18,000 frames", every_time, nullptr, std::nullopt, 18'000, std::nullopt},
        {"window closes after 1 s", every_time, gone_after_1s, std::nullopt, 30, std::nullopt},
        {"minimised after 1 s", every_time, [](nanoseconds t) { return t >= 990ms ? W::Minimised : W::Usable; },
         std::nullopt, 30, std::nullopt},
        {"other process owns the window", every_time,
         [](nanoseconds t) { return t >= 990ms ? W::OtherProcess : W::Usable; }, std::nullopt, 30, std::nullopt},
        {"closed before any frame", never, gone_after_1s, std::nullopt, 0, kEndedWithoutFrame},
        {"hidden at once", every_time, [](nanoseconds) { return W::Hidden; }, std::nullopt, 0, kEndedWithoutFrame},
        {"stopped after the start, before a frame", never, nullptr, 1s, 0, kEndedWithoutFrame},
        {"stopped while recording", every_time, nullptr, 1990ms, 60, std::nullopt},
        {"no frame within 5 s", never, nullptr, std::nullopt, 0, kNoFrameFromGame},
        {"first frame just before the 5 s wait ends",
         [](nanoseconds t) {
             return t >= 4'966'666'617ns ? std::optional<FrameSource::Size>(FrameSource::Size{4, 2}) : std::nullopt;
         },
         gone_after_1s, std::nullopt, 0, kEndedWithoutFrame},
        {"window resized after 1 s",
         [](nanoseconds t) {
             return std::optional<FrameSource::Size>(t >= 990ms ? FrameSource::Size{8, 2} : FrameSource::Size{4, 2});
         },
         nullptr, std::nullopt, 30, std::nullopt},
        {"window resized before the first frame",
         [](nanoseconds) {
             return std::optional<FrameSource::Size>(FrameSource::Size{8, 2});
         },
         nullptr, std::nullopt, 0, kEndedWithoutFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRun run = run_clip(c);
        if (c.expected_error) {
            ASSERT_FALSE(run.result.ok());
            EXPECT_EQ(run.result.error().message, *c.expected_error);
        } else {
            // The message is only evaluated when the check fails, so error() is not called on a
            // successful result.
            EXPECT_TRUE(run.result.ok()) << run.result.error().message;
        }
        if (c.expected_frames) {
            EXPECT_EQ(run.frames, *c.expected_frames);
        }
        EXPECT_EQ(run.counter, run.frames);
        // The callback fires once per clip however many frames follow, and not at all when none
        // was written.
        EXPECT_EQ(run.first_frame_calls, run.frames > 0 ? 1 : 0);
    }
}

TEST(CaptureLoop, NoFrameErrorComesAtFiveSeconds) {
    LoopRun run = run_clip({"", never, nullptr, std::nullopt, 0, kNoFrameFromGame});
    // Tick 150 falls at 4,999,999,950 ns, just short of the limit, so the error is due by tick 151
    // at 5,033,333,283 ns. The upper bound leaves room for that one extra tick and no more.
    EXPECT_GE(run.elapsed, 5s);
    EXPECT_LT(run.elapsed, 5s + 34ms);
}

// With the flag up beforehand the loop must return its own cancellation error without calling
// start() on the source, which `started` records.
TEST(CaptureLoop, StopBeforeStartIsACancellationAndStartsNothing) {
    FakeClock clock;
    ScriptedSource source(clock);
    source.fresh = every_time;
    std::atomic<bool> stop{true};
    std::atomic<std::uint32_t> counter{7};
    RecordingSink sink;
    int calls = 0;
    sink.first_frame_calls = &calls;
    auto result = capture_clip_frames(source, stop, counter, sink, nullptr, clock);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, kCancelledBeforeFirstFrame);
    EXPECT_FALSE(source.started);
    EXPECT_TRUE(sink.frames.empty());
}

TEST(CaptureLoop, RepeatsTheLastFreshFrameAndMarksRepeats) {
    FakeClock clock;
    ScriptedSource source(clock);
    // Fresh frames at 0 s and 1 s only.
    source.fresh = [](nanoseconds t) {
        // Equality with 999,999,990 ns is met because the clock lands exactly on tick 30 (30 x
        // 33,333,333 ns).
        return (t == 0ns || t == 999'999'990ns) ? std::optional<FrameSource::Size>(FrameSource::Size{4, 2})
                                                : std::nullopt;
    };
    source.window = [](nanoseconds t) { return t >= 1990ms ? FrameSource::Window::Gone : FrameSource::Window::Usable; };
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> counter{0};
    RecordingSink sink;
    int calls = 0;
    sink.first_frame_calls = &calls;
    ASSERT_TRUE(capture_clip_frames(
                    source, stop, counter, sink, [&] { ++calls; }, clock)
                    .ok());
    ASSERT_EQ(sink.frames.size(), 60u);
    for (std::size_t i = 0; i < sink.frames.size(); ++i) {
        SCOPED_TRACE(i);
        // Frames 0 to 29 carry the first picture and 30 to 59 the second; only 0 and 30, where the
        // picture is new, are not marked as repeats.
        EXPECT_EQ(sink.frames[i], i < 30 ? 1 : 2);
        EXPECT_EQ(sink.repeats[i], i != 0 && i != 30);
        EXPECT_TRUE(sink.first_frame_seen_before_write[i]);
    }
}

// A write of 50 ms outlasts the 33.3 ms tick, so each turn begins late. The loop must drop the
// missed ticks: an even 50 ms between writes shows neither a catch-up burst nor an added sleep.
TEST(CaptureLoop, LateTurnsAreNotMadeUpByABurst) {
    FakeClock clock;
    ScriptedSource source(clock);
    source.fresh = every_time;
    source.window = [](nanoseconds t) { return t >= 3s ? FrameSource::Window::Gone : FrameSource::Window::Usable; };
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> counter{0};
    RecordingSink sink;
    int calls = 0;
    sink.first_frame_calls = &calls;
    // Every write blocks for 50 ms, as a full pipe would.
    std::vector<nanoseconds> write_times;
    sink.on_write = [&] {
        write_times.push_back(clock.since_start());
        clock.t += 50ms;
    };
    ASSERT_TRUE(capture_clip_frames(source, stop, counter, sink, nullptr, clock).ok());
    EXPECT_EQ(sink.frames.size(), 60u);  // 3 s at one frame per 50 ms, not 90
    for (std::size_t i = 1; i < write_times.size(); ++i) EXPECT_EQ(write_times[i] - write_times[i - 1], 50ms);
}

// The sink's error must come back unchanged, and the counter must hold only accepted frames: the
// eleventh write fails, so it stays at 10.
TEST(CaptureLoop, SinkFailureEndsTheLoopWithItsText) {
    FakeClock clock;
    ScriptedSource source(clock);
    source.fresh = every_time;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> counter{0};
    RecordingSink sink;
    int calls = 0;
    sink.first_frame_calls = &calls;
    sink.fail_at = 10;
    auto result = capture_clip_frames(source, stop, counter, sink, nullptr, clock);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Broken pipe (os error 32)");
    EXPECT_EQ(counter.load(), 10u);
}

// A cap of 2 ends after 60 frames, 30 for each unit of the cap. Without one the loop must pass
// both the 18,000 frames at which a clip stops.
TEST(CaptureLoop, ReplayCapLimitsFramesAndUncappedRunsOn) {
    for (std::optional<std::uint32_t> cap : {std::optional<std::uint32_t>(2), std::optional<std::uint32_t>()}) {
        FakeClock clock;
        ScriptedSource source(clock);
        source.fresh = every_time;
        // Uncapped, only the window closing at 700 s ends it: past the clip limits.
        source.window = [](nanoseconds t) {
            return t >= 700s ? FrameSource::Window::Gone : FrameSource::Window::Usable;
        };
        std::atomic<bool> stop{false};
        std::atomic<std::uint32_t> counter{0};
        RecordingSink sink;
        int calls = 0;
        sink.first_frame_calls = &calls;
        ASSERT_TRUE(capture_replay_frames(source, stop, counter, sink, cap, clock).ok());
        // Tick 21,000 falls at 699,999,993,000 ns, still before the window closes at 700 s, so
        // ticks 0 to 21,000 give 21,001 frames.
        EXPECT_EQ(sink.frames.size(), cap ? 60u : 21'001u);
    }
}

}  // namespace
}  // namespace capture
