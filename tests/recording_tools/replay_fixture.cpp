/*
 * Gives the replay tests video whose frames can be told apart. Each synthetic frame has its number
 * painted into it as black and white cells; the frames go through FFmpeg's standard input into
 * segment files, and a clip made from those is decoded to grey pixels and its numbers read back. A
 * test can thus name exactly which frames a clip holds. Tests that need only file names use text
 * files instead. A session has to be made while the test's application-data folder is in the
 * environment, because its place is taken from there.
 */
#include "recording_tools/replay_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "capture/x_session.h"
#include "media/replay_commands.h"
#include "platform/process.h"

namespace replay_testing {

namespace {

// The fake game's counter strip: cell 0 white, cells 1..16 the bits (most
// significant first), cell 17 black, 24 x 24 pixels every 32 from (16, 16).
void draw_frame(std::vector<std::uint8_t>& frame, std::uint32_t counter) {
    std::fill(frame.begin(), frame.end(), std::uint8_t{64});
    for (int cell = 0; cell < 18; ++cell) {
        // Cell 1 shows bit 15 and cell 16 bit 0, so counter 5 lights cells 14 and 16 besides cell
        // 0. The test for cell < 17 also keeps the shift from going negative. Only 16 bits fit, so
        // frame 65536 looks like frame 0.
        bool white = cell == 0 || (cell < 17 && (((counter & 0xFFFFu) >> (16 - cell)) & 1u));
        for (std::uint32_t y = 16; y < 40; ++y) {
            // The last cell, 17, covers the columns 560 to 583, which fits the width of 640.
            for (std::uint32_t x = 16 + 32 * cell; x < 40 + 32 * static_cast<std::uint32_t>(cell); ++x) {
                std::uint8_t* pixel = &frame[(y * kFrameWidth + x) * 4];
                std::memset(pixel, white ? 255 : 0, 3);
                // Set apart from the colours, or a black cell would be transparent too.
                pixel[3] = 255;
            }
        }
    }
}

}  // namespace

// ASSERT_ macros cannot be used in a function that returns a value, so a failure is recorded and
// the caller gets null.
std::shared_ptr<recording_tools::ReplayShared> new_session() {
    auto session = recording_tools::prepare_replay_session();
    EXPECT_TRUE(session.ok()) << session.error().message;
    return session.ok() ? std::move(session).value() : nullptr;
}

// A failed ASSERT_ leaves only this function and the caller runs on, so callers should check what
// was made.
void make_segments(const std::filesystem::path& folder, std::uint32_t frames) {
    auto command = media::replay_segment_command(kFrameWidth, kFrameHeight, folder);
    ASSERT_TRUE(command.ok()) << command.error().message;
    auto started = media::start_tool(*command);
    ASSERT_TRUE(started.ok()) << started.error().message;
    platform::ChildProcess ffmpeg = std::move(started).value();
    // Without this, writing to an FFmpeg that has already exited would kill the test process; now
    // the write returns an error.
    platform::ignore_sigpipe();
    std::vector<std::uint8_t> frame(std::size_t{kFrameWidth} * kFrameHeight * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        draw_frame(frame, i);
        auto written = ffmpeg.write_stdin(frame);
        ASSERT_TRUE(written.ok()) << written.error().message;
    }
    // The end of input tells FFmpeg to finish the last segment. Waiting before closing would leave
    // both sides waiting for each other.
    ffmpeg.close_stdin();
    auto code = ffmpeg.wait();
    ASSERT_TRUE(code.ok());
    ASSERT_EQ(*code, 0);
}

void make_fake_segments(const std::filesystem::path& folder, const std::vector<std::uint32_t>& numbers) {
    for (auto number : numbers) {
        testing_support::write_text(folder / recording_tools::replay_segment_name(number), "not a video");
    }
}

std::vector<std::optional<std::uint32_t>> decoded_counters(const std::filesystem::path& clip, std::uint32_t width,
                                                           std::uint32_t height, double scale) {
    // Only the rows of the counter strip: a minute and a half of whole
    // frames would be gigabytes.
    const std::uint32_t rows = std::min<std::uint32_t>(height, 64);
    // Every stored frame once ("passthrough"): a lone segment's stream can
    // report another rate, which a constant-rate output would thin out.
    std::string gray = capture_testing::run_tool({"ffmpeg", "-v", "error", "-i", clip.string(), "-vf",
                                                  "crop=iw:" + std::to_string(rows) + ":0:0", "-fps_mode",
                                                  "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    std::vector<std::optional<std::uint32_t>> counters;
    // Grey is one byte per pixel and the crop keeps the full width, so width must be the clip's
    // real one or the frames would be cut in the wrong places.
    const std::size_t frame_bytes = std::size_t{width} * rows;
    for (std::size_t at = 0; at + frame_bytes <= gray.size(); at += frame_bytes) {
        counters.push_back(capture_testing::read_counter(
            [&](int x, int y) {
                // Plain char may be signed, and a white 255 would then read as -1.
                return static_cast<unsigned char>(gray[at + static_cast<std::size_t>(y) * width + x]);
            },
            scale));
    }
    return counters;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // is_directory follows links, so the second test keeps a link to a folder from being
        // marked as a folder.
        if (entry.is_directory() && !entry.is_symlink()) name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace replay_testing
