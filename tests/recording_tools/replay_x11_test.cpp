// The instant-replay buffer on a real game window: the fake game on a
// private X server, the real FFmpeg and FFprobe. The fake game shows a clock
// in 50 ms steps, so the frames of a saved clip tell which moments of the
// game they show.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "capture/x_session.h"
#include "media/clip_library.h"
#include "media/probe.h"
#include "platform/window_capture.h"
#include "recording_tools/replay_fixture.h"
#include "recording_tools/replay_save.h"

namespace {

using namespace recording_tools;
using namespace std::chrono_literals;
using capture_testing::FakeGame;
using capture_testing::wait_until;
using capture_testing::XSession;
using replay_testing::AppData;
using replay_testing::decoded_counters;
using replay_testing::names_in;
using testing_support::TempDir;
namespace fs = std::filesystem;

constexpr int kClockStepMs = 50;

// One buffering session on its own thread, as the shell's worker runs it.
struct Buffer {
    std::shared_ptr<ReplayShared> shared = replay_testing::new_session();
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> frames{0};
    std::optional<core::Result<void>> ended;
    std::thread thread;

    void start(const platform::GameWindow& game) {
        thread = std::thread([this, game, shared = shared] { ended = run_replay_buffer(shared, game, stop, frames); });
    }
    void stop_and_wait() {
        stop = true;
        wait();
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    ~Buffer() { stop_and_wait(); }
};

// Lists the session folder every 20 ms while the buffer runs.
class SegmentWatch {
  public:
    explicit SegmentWatch(fs::path folder)
        : m_folder(std::move(folder)), m_thread([this] {
              while (!m_done) {
                  sample();
                  std::this_thread::sleep_for(20ms);  // the sampling pace
              }
          }) {}
    ~SegmentWatch() { finish(); }
    void finish() {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::size_t most() {
        std::lock_guard lock(m_mutex);
        return m_most;
    }
    std::size_t gaps() {
        std::lock_guard lock(m_mutex);
        return m_gaps;
    }
    std::uint64_t lowest() {
        std::lock_guard lock(m_mutex);
        return m_lowest;
    }

  private:
    static std::set<std::uint64_t> numbers(const std::vector<std::string>& names) {
        std::set<std::uint64_t> out;
        for (const auto& name : names) out.insert(std::stoull(name.substr(8, 8)));
        return out;
    }

    // Pruning deletes from the oldest end only. One listing can show a hole
    // that never existed: a directory read while the pruner deletes two old
    // segments may return the first (read before it went) and miss the
    // second. A deleted segment stays deleted, so a hole that a second
    // listing shows again between segments both listings hold is real.
    bool confirmed_hole(const std::set<std::uint64_t>& seen) const {
        if (*seen.rbegin() - *seen.begin() + 1 == seen.size()) return false;
        auto again = list_replay_segments(m_folder);
        if (!again) return false;
        const std::set<std::uint64_t> seen_again = numbers(*again);
        std::vector<std::uint64_t> both;
        std::set_intersection(seen.begin(), seen.end(), seen_again.begin(), seen_again.end(), std::back_inserter(both));
        if (both.empty()) return false;
        for (std::uint64_t n = both.front(); n < both.back(); ++n) {
            if (!seen.contains(n) && !seen_again.contains(n)) return true;
        }
        return false;
    }

    void sample() {
        auto names = list_replay_segments(m_folder);
        if (!names || names->empty()) return;
        const std::set<std::uint64_t> seen = numbers(*names);
        const bool hole = confirmed_hole(seen);
        std::lock_guard lock(m_mutex);
        m_most = std::max(m_most, names->size());
        m_lowest = *seen.begin();
        if (hole) ++m_gaps;
    }

    fs::path m_folder;
    std::mutex m_mutex;
    std::size_t m_most = 0;
    std::size_t m_gaps = 0;
    std::uint64_t m_lowest = 0;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

struct SavedClip {
    core::Uuid id;
    std::uint64_t duration_ms = 0;
    std::vector<std::uint32_t> counters;
    // The frames delivered just before the save was asked for and just
    // after it answered.
    std::uint32_t frames_before = 0;
    std::uint32_t frames_after = 0;
    // The session's segments as they were when the save answered: the
    // buffer prunes on while the clip is decoded, which on a loaded machine
    // can take longer than the oldest compared segment is kept.
    std::shared_ptr<TempDir> segments = std::make_shared<TempDir>();
};

// Links (or, across file systems, copies) every segment of the session into
// `into`, as they are now.
void keep_segments(const fs::path& session, const fs::path& into) {
    for (const auto& entry : fs::directory_iterator(session)) {
        if (!entry.is_regular_file()) continue;
        std::error_code ec;
        fs::create_hard_link(entry.path(), into / entry.path().filename(), ec);
        if (ec) fs::copy_file(entry.path(), into / entry.path().filename(), ec);
        // A segment pruned between the listing and the link is older than
        // any the checks read.
    }
}

// Saves, and saves again while the answer is that FFmpeg has not finished
// the moment yet: a loaded machine can keep the encode more than the save's
// 5 s behind, and a member is told to try again then.
core::Result<core::Uuid> save_when_encoded(const std::shared_ptr<ReplayShared>& shared, const fs::path& clips,
                                           std::uint64_t seconds, std::uint32_t* before = nullptr,
                                           std::uint32_t* after = nullptr) {
    std::optional<core::Result<core::Uuid>> id;
    EXPECT_TRUE(wait_until(
        [&] {
            if (before) *before = shared->frames_written;
            id = save_replay(shared, clips, seconds);
            if (after) *after = shared->frames_written;
            return id->ok() || id->error().message != kReplayTargetLate;
        },
        "a save that FFmpeg had caught up with"));
    return std::move(*id);
}

// A save that must work: the clip passes the probe gate, every frame shows
// the game, and the game's clock never goes back.
SavedClip save_and_read(const std::shared_ptr<ReplayShared>& shared, const fs::path& clips, std::uint64_t seconds) {
    std::uint32_t before = 0, after = 0;
    auto id = save_when_encoded(shared, clips, seconds, &before, &after);
    EXPECT_TRUE(id.ok()) << id.error().message;
    if (!id.ok()) return {};
    SavedClip saved{*id, 0, {}, before, after};
    keep_segments(shared->session_dir.path(), saved.segments->path());
    auto probe = media::probe_clip(media::clip_path(clips, *id));
    EXPECT_TRUE(probe.ok()) << probe.error().message;
    if (probe.ok()) saved.duration_ms = probe->duration_ms;
    // 800 x 600 stays 800 x 600 through the encode's scale.
    for (const auto& counter : decoded_counters(media::clip_path(clips, *id), 800, 600)) {
        EXPECT_TRUE(counter.has_value()) << "frame " << saved.counters.size() << " does not show the game";
        if (!counter) return saved;
        if (!saved.counters.empty()) {
            EXPECT_GE(*counter, saved.counters.back()) << "frame " << saved.counters.size();
        }
        saved.counters.push_back(*counter);
    }
    return saved;
}

// The counters of the session's segments `first` to `last`, in order: the
// frames the buffer delivered, as FFmpeg wrote them.
std::vector<std::uint32_t> segment_counters(const fs::path& session, std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint32_t> counters;
    for (std::uint64_t k = first; k <= last; ++k) {
        EXPECT_TRUE(fs::exists(session / replay_segment_name(k))) << replay_segment_name(k) << " is gone";
        for (const auto& counter : decoded_counters(session / replay_segment_name(k), 800, 600)) {
            EXPECT_TRUE(counter.has_value()) << replay_segment_name(k);
            if (counter) counters.push_back(*counter);
        }
    }
    return counters;
}

// A save asked for while the buffer ran: the clip ends with the segment
// that held the newest frame delivered when it was asked for (the count
// read before the save and after it bound that frame), and its last
// `compared` segments are those of the session, frame for frame. Measured
// against what the machine delivered, not against the wall clock: a loaded
// machine delivers fewer frames a second, never other ones.
void expect_newest_segments(const SavedClip& clip, const fs::path& session, std::uint64_t compared) {
    const std::uint32_t frames_before = clip.frames_before;
    const std::uint32_t frames_after = clip.frames_after;
    ASSERT_FALSE(clip.counters.empty());
    ASSERT_GT(frames_before, 0u);
    const std::uint64_t lowest = (frames_before - 1) / kSegmentFrames;
    const std::uint64_t highest = (frames_after - 1) / kSegmentFrames;
    std::optional<std::uint64_t> target;
    for (std::uint64_t k = lowest; k <= highest && !target; ++k) {
        // Only a finished segment can be the target: FFmpeg has begun the next.
        if (!fs::exists(session / replay_segment_name(k + 1))) continue;
        const auto last = segment_counters(session, k, k);
        if (!last.empty() && last.back() == clip.counters.back()) target = k;
    }
    ASSERT_TRUE(target) << "the clip does not end with a segment from " << lowest << " to " << highest;
    ASSERT_GE(*target + 1, compared);
    const auto expected = segment_counters(session, *target + 1 - compared, *target);
    ASSERT_LE(expected.size(), clip.counters.size());
    const auto tail = clip.counters.end() - static_cast<std::ptrdiff_t>(expected.size());
    const auto [from_segments, from_clip] = std::mismatch(expected.begin(), expected.end(), tail);
    EXPECT_TRUE(from_segments == expected.end())
        << "the clip's frames are not the session's segments " << *target + 1 - compared << " to " << *target << ": "
        << expected.size() << " frames of the segments, " << clip.counters.size()
        << " of the clip; the first difference at segment frame " << (from_segments - expected.begin()) << ": "
        << (from_segments == expected.end() ? 0 : *from_segments) << " against "
        << (from_clip == clip.counters.end() ? 0 : *from_clip);
}

bool has_subfolder(const fs::path& folder) {
    auto names = names_in(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.ends_with("/"); });
}

TEST(ReplayBufferX11, BuffersTheGameSavesItsLastSecondsAndKeeps47Segments) {
    XSession x;
    AppData app_data;
    TempDir clips;
    FakeGame game({"--clock-counter", std::to_string(kClockStepMs)});
    Buffer buffer;
    const fs::path session = buffer.shared->session_dir.path();
    SegmentWatch watch(session);
    buffer.start(game.game());

    {
        SCOPED_TRACE("40 s of buffering, then a 30 s save");
        ASSERT_TRUE(wait_until([&] { return buffer.shared->frames_written >= 40 * 30 || buffer.ended; },
                               "40 s of frames written", 600s));
        ASSERT_FALSE(buffer.ended) << buffer.ended->error().message;
        SavedClip clip = save_and_read(buffer.shared, clips.path(), 30);
        // Fifteen whole segments.
        ASSERT_EQ(clip.counters.size(), 900u);
        EXPECT_NEAR(static_cast<double>(clip.duration_ms), 30'000, 70);
        expect_newest_segments(clip, clip.segments->path(), 15);
        // At least the 30 s before in the game's own clock: frames come at
        // most 30 a second; late turns of a loaded machine are not made up,
        // so the game may have moved on further.
        const std::int64_t span_ms = std::int64_t{clip.counters.back() - clip.counters.front()} * kClockStepMs;
        EXPECT_GE(span_ms, 29'000);
        EXPECT_FALSE(has_subfolder(session));
    }
    {
        SCOPED_TRACE("the buffer runs on");
        EXPECT_TRUE(buffer.shared->running);
        const std::uint32_t frames = buffer.shared->frames_written;
        EXPECT_TRUE(wait_until([&] { return buffer.shared->frames_written > frames + 30; }, "a second more of frames"));
    }
    {
        SCOPED_TRACE("a failing save");
        auto id = save_when_encoded(buffer.shared, clips / "gone", 30);
        ASSERT_FALSE(id.ok());
        EXPECT_EQ(id.error().message, kReplaySaveFailed);
        EXPECT_FALSE(has_subfolder(session));
        EXPECT_TRUE(buffer.shared->running);
    }
    {
        SCOPED_TRACE("a second save, 60 s");
        SavedClip clip = save_and_read(buffer.shared, clips.path(), 60);
        ASSERT_FALSE(clip.counters.empty());
        EXPECT_EQ(clip.counters.size() % 60, 0u);
        EXPECT_GE(clip.counters.size(), 900u + 60u);
        EXPECT_LE(clip.counters.size(), 1800u);
        // Every segment up to the target, from the first one on.
        expect_newest_segments(clip, clip.segments->path(), clip.counters.size() / 60);
    }
    {
        SCOPED_TRACE("several minutes: pruning keeps the newest 47");
        ASSERT_TRUE(
            wait_until([&] { return watch.lowest() >= 5 || buffer.ended; }, "the first five segments pruned", 900s));
        ASSERT_FALSE(buffer.ended) << buffer.ended->error().message;
        SavedClip clip = save_and_read(buffer.shared, clips.path(), 90);
        EXPECT_EQ(clip.counters.size(), 45u * 60u);
        // The newest of them (pruning goes on while older ones would be read).
        expect_newest_segments(clip, clip.segments->path(), 1);
    }
    buffer.stop_and_wait();
    watch.finish();
    ASSERT_TRUE(buffer.ended.has_value());
    EXPECT_TRUE(buffer.ended->ok()) << buffer.ended->error().message;
    EXPECT_FALSE(buffer.shared->running);
    // 47 finished segments and, until the next pruning a second later at
    // most, the one FFmpeg has just begun.
    EXPECT_LE(watch.most(), kSegmentsKept + 1);
    EXPECT_GE(watch.most(), kSegmentsKept);
    EXPECT_EQ(watch.gaps(), 0u);
    EXPECT_LE(list_replay_segments(session)->size(), kSegmentsKept + 1);

    {
        SCOPED_TRACE("a save after the buffer stopped takes the newest segment at once");
        SavedClip clip = save_and_read(buffer.shared, clips.path(), 30);
        ASSERT_FALSE(clip.counters.empty());
        // Its end is the newest segment; waiting for a later one, as a save
        // of a running buffer does, would have failed after 5 s instead.
        const auto names = list_replay_segments(session);
        ASSERT_TRUE(names && !names->empty());
        const auto newest = decoded_counters(session / names->back(), 800, 600);
        ASSERT_FALSE(newest.empty());
        EXPECT_EQ(newest.back(), std::optional<std::uint32_t>(clip.counters.back()));
        auto id = save_replay(buffer.shared, clips.path(), 30);
        ASSERT_TRUE(id.ok()) << id.error().message;
    }
    const auto library = media::scan_clip_library(clips.path());
    EXPECT_EQ(library.size(), 5u);
    buffer.shared.reset();
    EXPECT_FALSE(fs::exists(session));
}

TEST(ReplayBufferX11, EndsQuietlyWhenStoppedOrWhenTheGameCloses) {
    XSession x;
    AppData app_data;
    {
        SCOPED_TRACE("stopped before the first frame");
        FakeGame game;
        Buffer buffer;
        buffer.stop = true;
        buffer.start(game.game());
        buffer.wait();
        ASSERT_TRUE(buffer.ended.has_value());
        EXPECT_TRUE(buffer.ended->ok()) << buffer.ended->error().message;
        EXPECT_EQ(buffer.frames.load(), 0u);
        EXPECT_FALSE(buffer.shared->running);
    }
    {
        SCOPED_TRACE("the game closes");
        FakeGame game({"--close-after", "5"});
        Buffer buffer;
        const fs::path session = buffer.shared->session_dir.path();
        buffer.start(game.game());
        buffer.wait();
        ASSERT_TRUE(buffer.ended.has_value());
        EXPECT_TRUE(buffer.ended->ok()) << buffer.ended->error().message;
        EXPECT_GT(buffer.shared->frames_written.load(), 0u);
        EXPECT_EQ(buffer.shared->frames_written.load(), buffer.frames.load());
        // FFmpeg closed its last segment on the way out.
        EXPECT_FALSE(list_replay_segments(session)->empty());
        buffer.shared.reset();
        EXPECT_FALSE(fs::exists(session));
    }
}

TEST(ReplayBufferX11, RefusesASecondRunAndReportsSetUpFailures) {
    XSession x;
    AppData app_data;
    FakeGame game;
    {
        SCOPED_TRACE("a second run on a running session");
        Buffer buffer;
        buffer.start(game.game());
        ASSERT_TRUE(wait_until([&] { return buffer.frames > 0 || buffer.ended; }, "the first frame"));
        std::atomic<bool> stop{false};
        std::atomic<std::uint32_t> frames{0};
        auto second = run_replay_buffer(buffer.shared, game.game(), stop, frames);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().message, kReplayAlreadyBuffering);
        // The first run goes on untouched.
        EXPECT_TRUE(buffer.shared->running);
        const std::uint32_t before = buffer.frames;
        EXPECT_TRUE(wait_until([&] { return buffer.frames > before; }, "more frames"));
        buffer.stop_and_wait();
        EXPECT_TRUE(buffer.ended->ok()) << buffer.ended->error().message;
    }
    {
        SCOPED_TRACE("FFmpeg not on PATH");
        TempDir empty;
        media_test::EnvGuard path("PATH", empty.path().string());
        Buffer buffer;
        buffer.start(game.game());
        buffer.wait();
        ASSERT_FALSE(buffer.ended->ok());
        EXPECT_EQ(buffer.ended->error().message, "FFmpeg was not found on PATH.");
        EXPECT_FALSE(buffer.shared->running);
    }
    {
        SCOPED_TRACE("the game is gone");
        platform::GameWindow gone = game.game();
        game.close();
        Buffer buffer;
        buffer.start(gone);
        buffer.wait();
        ASSERT_FALSE(buffer.ended->ok());
        EXPECT_EQ(buffer.ended->error().message, platform::kCaptureUnavailable);
    }
}

}  // namespace
