#pragma once
// Helpers of the replay tests: a session folder in a temporary application-
// data folder, real segments made by the buffer's own FFmpeg command from
// frames that carry their number, and reading those numbers back from a
// clip.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/media_test_support.h"
#include "recording_tools/replay_buffer.h"
#include "testing/temp_dir.h"

namespace replay_testing {

// Synthetic frames are this size: wide enough for the counter strip the
// fake game draws (see tests/capture/x_session.h), small enough to encode
// fast.
inline constexpr std::uint32_t kFrameWidth = 640;
inline constexpr std::uint32_t kFrameHeight = 64;

// An application-data folder of its own ($XDG_DATA_HOME) for one test.
struct AppData {
    testing_support::TempDir root;
    media_test::EnvGuard data_home{"XDG_DATA_HOME", root.path().string()};
    std::filesystem::path dir() const { return root.path() / "Ostrel Companion"; }
    std::filesystem::path replay_dir() const { return dir() / "Replay buffer"; }
};

// A new session in the application-data folder of the current environment.
std::shared_ptr<recording_tools::ReplayShared> new_session();

// Runs the segment encode in `folder` over `frames` synthetic frames whose
// counters are 0, 1, 2, ...: segment k then holds the frames 60k to 60k + 59.
void make_segments(const std::filesystem::path& folder, std::uint32_t frames);

// Files that look like segments but hold no video.
void make_fake_segments(const std::filesystem::path& folder, const std::vector<std::uint32_t>& numbers);

// The counter of every frame of a clip (none for a frame without one).
std::vector<std::optional<std::uint32_t>> decoded_counters(const std::filesystem::path& clip, std::uint32_t width,
                                                           std::uint32_t height, double scale = 1.0);

// The names in a folder, sorted; sub-folders end with "/".
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace replay_testing
