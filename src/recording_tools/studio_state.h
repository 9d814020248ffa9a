#pragma once
// The recording studio's state: the clips it works on, their playheads and
// durations, the cuts and privacy areas of an edit, the still previews and
// the comparison playback. Held by the shell and changed on the UI thread
// only; the jobs it starts get copies.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "media/comparison_playback.h"
#include "media/edit_export.h"

namespace recording_tools {

inline constexpr std::size_t kMaxMomentNameChars = 64;

// The comparison playback as the studio runs it: the worker's handle and
// the playheads it started from.
struct StudioPlayback {
    media::ComparisonPlayback handle;
    std::uint64_t left_origin_ms = 0;
    std::uint64_t right_origin_ms = 0;
};

// The newest image of a comparison playback, with the playheads it shows
// and the pair of clips it belongs to.
struct ComparisonFrame {
    std::vector<std::uint8_t> png;
    std::uint64_t left_playhead_ms = 0;
    std::uint64_t right_playhead_ms = 0;
    std::optional<core::Uuid> selected_clip;
    std::optional<core::Uuid> comparison_clip;
};

struct StudioState {
    std::optional<std::uint64_t> in_point_ms;

    // The moment name editor.
    bool name_editor_open = false;
    std::uint64_t naming_at_ms = 0;
    std::string moment_name;

    std::vector<media::EditRange> kept_ranges;      // ascending start, at most 12
    std::vector<media::PrivacyArea> privacy_areas;  // at most 4
    std::string message;                            // empty: nothing shown

    // Still previews (empty: none).
    std::vector<std::uint8_t> left_preview_png;
    std::vector<std::uint8_t> right_preview_png;
    std::optional<ComparisonFrame> comparison_frame;
    std::optional<StudioPlayback> playback;

    // Durations stay 0 until a preview has probed the clips.
    std::uint64_t left_playhead_ms = 0;
    std::uint64_t left_duration_ms = 0;
    std::uint64_t right_playhead_ms = 0;
    std::uint64_t right_duration_ms = 0;

    std::uint64_t clips_page = 0;
    std::uint64_t moments_page = 0;
    std::optional<core::Uuid> selected_clip;
    std::optional<core::Uuid> comparison_clip;

    // An export, a replay save or a still preview runs; every studio
    // command waits for its event.
    bool media_job_running = false;
    // The running job's stop flag: raised when closing has waited for the
    // job long enough, so its FFmpeg is killed (media::ToolStopScope).
    std::shared_ptr<std::atomic<bool>> media_job_stop;
    // While closing waits for the job: when the flag is raised.
    std::optional<std::chrono::steady_clock::time_point> media_job_stop_at;
};

}  // namespace recording_tools
