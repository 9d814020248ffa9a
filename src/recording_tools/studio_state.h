#pragma once
// The recording studio page's state, as the shell reads and changes it.
//
// Interim until the studio is built: no comparison playback ever runs.

#include <cstdint>
#include <string>
#include <vector>

namespace recording_tools {

struct StudioState {
    bool media_job_running = false;
    bool comparison_playback_running = false;
    std::string message;
    std::vector<std::uint8_t> left_preview_png;
    std::vector<std::uint8_t> right_preview_png;
    std::uint64_t left_duration_ms = 0;
    std::uint64_t right_duration_ms = 0;
    std::uint64_t left_position_ms = 0;
    std::uint64_t right_position_ms = 0;
};

// Takes the comparison frames that are due; true when the state changed.
inline bool pump_studio_playback(StudioState& /*studio*/) { return false; }
inline void stop_studio_playback(StudioState& studio) { studio.comparison_playback_running = false; }

}  // namespace recording_tools
