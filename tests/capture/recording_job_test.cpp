// The clip recording job end to end: the fake game on a private X server,
// the real FFmpeg and FFprobe, a clips folder in a temporary folder. Frames
// are checked by decoding the clip and reading the game's counter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "capture/capture_loop.h"
#include "capture/recording_job.h"
#include "capture/x_session.h"
#include "media/clip_library.h"
#include "media/probe.h"
#include "platform/window_capture.h"
#include "testing/temp_dir.h"

namespace {

using capture_testing::FakeGame;
using capture_testing::read_counter;
using capture_testing::run_tool;
using capture_testing::wait_until;
using capture_testing::window_text;
using capture_testing::XSession;
using namespace std::chrono_literals;

// What the worker reported, in order.
struct Reports {
    std::mutex mutex;
    std::vector<std::string> sequence;  // "phase false", "phase true", "finished"
    std::optional<core::Result<core::Uuid>> result;
};

struct Recording {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint32_t>> frames = std::make_shared<std::atomic<std::uint32_t>>(0);
    Reports reports;
    std::thread thread;
    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point ended{};

    void start(const std::filesystem::path& clips, platform::GameWindow game) {
        started = std::chrono::steady_clock::now();
        capture::RecordingJob job{clips, stop, frames, game};
        capture::RecordingEvents events{[this](bool ended) {
                                            std::lock_guard lock(reports.mutex);
                                            reports.sequence.push_back(ended ? "phase true" : "phase false");
                                        },
                                        [this](core::Result<core::Uuid> result) {
                                            std::lock_guard lock(reports.mutex);
                                            reports.sequence.push_back("finished");
                                            reports.result.emplace(std::move(result));
                                        }};
        thread = std::thread(capture::recording_worker, std::move(job), std::move(events));
    }
    void stop_and_wait() {
        *stop = true;
        wait();
    }
    void wait() {
        if (thread.joinable()) thread.join();
        ended = std::chrono::steady_clock::now();
    }
    // Waits until `count` frames more than `after` are written; whether they
    // were. A loaded machine only makes them come later.
    bool wait_for_frames(std::uint32_t count, std::uint32_t after = 0) const {
        return wait_until([&] { return frames->load() >= after + count; }, "frames written", 120s);
    }
    // The most frames a 30-a-second pace can have written while the job
    // ran, as measured from here: the tick at its start, one for each 1/30 s
    // after it, and one for a tick that raced the stop. Late ticks are
    // dropped, never made up, so a loaded machine only ever gives fewer.
    std::uint32_t paced_at_most() const {
        const double seconds = std::chrono::duration<double>(ended - started).count();
        return static_cast<std::uint32_t>(seconds * 30) + 2;
    }
};

std::map<std::string, std::string> ffprobe_stream(const std::filesystem::path& clip) {
    std::string out = run_tool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
                                "default=noprint_wrappers=1", clip.string()});
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The counter of every frame of the clip; none for a frame without one.
std::vector<std::optional<std::uint32_t>> decoded_counters(const std::filesystem::path& clip, int width, int height,
                                                           double scale) {
    std::string gray =
        run_tool({"ffmpeg", "-v", "error", "-i", clip.string(), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    std::vector<std::optional<std::uint32_t>> counters;
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * height;
    for (std::size_t at = 0; at + frame_bytes <= gray.size(); at += frame_bytes) {
        counters.push_back(read_counter(
            [&](int x, int y) {
                return static_cast<unsigned char>(gray[at + static_cast<std::size_t>(y) * width + x]);
            },
            scale));
    }
    return counters;
}

// Every frame carries the counter; it never goes back and it moves on.
void expect_counter_advancing(const std::vector<std::optional<std::uint32_t>>& counters) {
    ASSERT_FALSE(counters.empty());
    std::size_t advanced = 0;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        ASSERT_TRUE(counters[i].has_value()) << "frame " << i << " does not show the game";
        if (i > 0) {
            EXPECT_GE(*counters[i], *counters[i - 1]) << "frame " << i;
            if (*counters[i] > *counters[i - 1]) ++advanced;
        }
    }
    // The game draws at 60 frames a second against our 30, so most frames
    // are new ones even when a loaded machine slows the game down.
    EXPECT_GE(advanced * 2, counters.size() - 1);
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(RecordingJob, RecordsAClipThatPassesTheProbeGate) {
    XSession x;
    testing_support::TempDir clips;
    FakeGame game;
    Recording recording;
    recording.start(clips.path(), game.game());
    // About 3 s at 30 frames a second.
    EXPECT_TRUE(recording.wait_for_frames(90)) << "the recording stalled at " << recording.frames->load();
    recording.stop_and_wait();

    ASSERT_TRUE(recording.reports.result.has_value());
    auto& result = *recording.reports.result;
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(recording.reports.sequence, (std::vector<std::string>{"phase false", "phase true", "finished"}));

    const auto clip = media::clip_path(clips.path(), result.value());
    EXPECT_EQ(files_in(clips.path()), (std::vector<std::filesystem::path>{result.value().hyphenated() + ".json",
                                                                          result.value().hyphenated() + ".mp4"}));
    auto probe = media::probe_clip(clip);
    ASSERT_TRUE(probe.ok()) << probe.error().message;

    const std::uint32_t written = recording.frames->load();
    EXPECT_GE(written, 90u);
    EXPECT_LE(written, recording.paced_at_most()) << "faster than 30 frames a second";
    auto stream = ffprobe_stream(clip);
    EXPECT_EQ(stream["codec_name"], "h264");
    EXPECT_EQ(stream["r_frame_rate"], "30/1");
    EXPECT_EQ(stream["width"], "800");
    EXPECT_EQ(stream["height"], "600");
    EXPECT_EQ(stream["nb_read_frames"], std::to_string(written));
    EXPECT_NEAR(static_cast<double>(probe->duration_ms), written * 1000.0 / 30, 40);

    auto counters = decoded_counters(clip, 800, 600, 1.0);
    EXPECT_EQ(counters.size(), written);
    expect_counter_advancing(counters);
}

TEST(RecordingJob, CoveringOrMovingTheGameOffScreenDoesNotBlankTheCapture) {
    XSession x;
    testing_support::TempDir clips;
    // 1080p, scaled down to 1280 x 720 by the clip encode.
    FakeGame game({"--size", "1920x1080", "--position", "0,0"});
    Recording recording;
    recording.start(clips.path(), game.game());
    // About a second of frames in each state.
    ASSERT_TRUE(recording.wait_for_frames(30)) << "uncovered";
    {
        FakeGame cover({"--title", "Cover", "--position", "0,0", "--size", "1000x500"});
        ASSERT_TRUE(recording.wait_for_frames(30, recording.frames->load())) << "covered";
    }
    run_tool({"xdotool", "windowmove", "--sync", window_text(game.window()), "-500", "-300"});
    ASSERT_TRUE(recording.wait_for_frames(30, recording.frames->load())) << "off the screen";
    recording.stop_and_wait();

    ASSERT_TRUE(recording.reports.result.has_value());
    auto& result = *recording.reports.result;
    ASSERT_TRUE(result.ok()) << result.error().message;
    const auto clip = media::clip_path(clips.path(), result.value());
    auto stream = ffprobe_stream(clip);
    EXPECT_EQ(stream["width"], "1280");
    EXPECT_EQ(stream["height"], "720");
    EXPECT_GT(recording.frames->load(), 0u);
    EXPECT_EQ(stream["nb_read_frames"], std::to_string(recording.frames->load()));
    expect_counter_advancing(decoded_counters(clip, 1280, 720, 1280.0 / 1920));
}

TEST(RecordingJob, GameClosingMidRecordingKeepsTheFramesSoFar) {
    XSession x;
    testing_support::TempDir clips;
    FakeGame game;
    Recording recording;
    recording.start(clips.path(), game.game());
    // The game closes once it has given frames, however long a loaded
    // machine takes for them; the recording ends by itself when the window
    // goes.
    EXPECT_TRUE(recording.wait_for_frames(20)) << "the recording stalled at " << recording.frames->load();
    game.close();
    recording.wait();
    EXPECT_FALSE(*recording.stop);

    ASSERT_TRUE(recording.reports.result.has_value());
    auto& result = *recording.reports.result;
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(recording.reports.sequence, (std::vector<std::string>{"phase false", "phase true", "finished"}));
    const auto clip = media::clip_path(clips.path(), result.value());
    EXPECT_TRUE(media::probe_clip(clip).ok());
    const std::uint32_t written = recording.frames->load();
    EXPECT_GE(written, 20u);
    EXPECT_LE(written, recording.paced_at_most()) << "faster than 30 frames a second";
    EXPECT_EQ(ffprobe_stream(clip)["nb_read_frames"], std::to_string(written));
    expect_counter_advancing(decoded_counters(clip, 800, 600, 1.0));
}

TEST(RecordingJob, FailuresLeaveNoFileAndReportOnce) {
    XSession x;
    FakeGame game;
    {
        SCOPED_TRACE("stopped before the start");
        testing_support::TempDir clips;
        Recording recording;
        *recording.stop = true;
        recording.start(clips.path(), game.game());
        recording.wait();
        ASSERT_TRUE(recording.reports.result.has_value());
        ASSERT_FALSE(recording.reports.result->ok());
        EXPECT_EQ(recording.reports.result->error().message, capture::kCancelledBeforeFirstFrame);
        // The loop ran (and refused at once), so capturing "ended".
        EXPECT_EQ(recording.reports.sequence, (std::vector<std::string>{"phase true", "finished"}));
        EXPECT_TRUE(files_in(clips.path()).empty());
    }
    {
        SCOPED_TRACE("FFmpeg not on PATH");
        testing_support::TempDir clips;
        testing_support::TempDir empty_path;
        const char* old_path = std::getenv("PATH");
        std::string saved = old_path ? old_path : "";
        setenv("PATH", empty_path.path().c_str(), 1);
        Recording recording;
        recording.start(clips.path(), game.game());
        recording.wait();
        setenv("PATH", saved.c_str(), 1);
        ASSERT_TRUE(recording.reports.result.has_value());
        ASSERT_FALSE(recording.reports.result->ok());
        EXPECT_EQ(recording.reports.result->error().message, "FFmpeg was not found on PATH.");
        EXPECT_EQ(recording.reports.sequence, (std::vector<std::string>{"finished"}));
        EXPECT_TRUE(files_in(clips.path()).empty());
    }
    {
        SCOPED_TRACE("the game window is gone");
        testing_support::TempDir clips;
        platform::GameWindow gone = game.game();
        game.close();
        Recording recording;
        recording.start(clips.path(), gone);
        recording.wait();
        ASSERT_TRUE(recording.reports.result.has_value());
        ASSERT_FALSE(recording.reports.result->ok());
        EXPECT_EQ(recording.reports.result->error().message, platform::kCaptureUnavailable);
        EXPECT_EQ(recording.reports.sequence, (std::vector<std::string>{"finished"}));
    }
}

}  // namespace
