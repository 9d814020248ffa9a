#pragma once
// The recording studio's state: the clips it works on, their playheads and
// durations, the cuts and privacy areas of an edit, the still previews and
// the comparison playback. Held by the shell and changed on the UI thread
// only; the jobs it starts get copies. Everyone reads it through its view;
// only the studio's rules (studio_actions, studio_playback) change it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/uuid.h"
#include "media/clip_metadata.h"
#include "media/comparison_playback.h"
#include "media/edit_export.h"
#include "platform/thread.h"

namespace recording_tools {

inline constexpr std::size_t kMaxMomentNameChars = 64;

// The comparison playback as the studio runs it: the player's handle
// (dropping it stops the player) and the playheads it started from.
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

// What the studio shows and works on, read by the painter and the shell.
struct StudioView {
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
    // The comparison's player runs on these (its handle shares them): a
    // stopped run ends on its own and is joined when the studio goes.
    std::shared_ptr<platform::Workers> playback_threads =
        std::make_shared<platform::Workers>(media::kPlaybackThreadName, 2);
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

class StudioState {
  public:
    const StudioView& view() const noexcept { return state_; }

    // A sentence of the shell's for the studio's message line: a saved
    // clip, an export's or a replay's outcome.
    void show_message(std::string message) { state_.message = std::move(message); }

  private:
    StudioView state_;

    // The rules: studio_actions.h.
    friend void select_clip(StudioState&, const core::Uuid&);
    friend bool toggle_comparison_clip(StudioState&, const core::Uuid&);
    friend void seek_fraction(StudioState&, std::int64_t);
    friend void shift_right_clip(StudioState&, std::int64_t);
    friend void set_in_point(StudioState&);
    friend void keep_range(StudioState&);
    friend void clear_cuts(StudioState&);
    friend void toggle_privacy_area(StudioState&, const media::PrivacyArea&);
    friend void clear_privacy_areas(StudioState&);
    friend void open_moment_name_editor(StudioState&, const std::vector<media::Moment>&, std::int64_t);
    friend bool save_moment_name(StudioState&, const std::filesystem::path&);
    friend void close_moment_name_editor(StudioState&);
    friend void type_moment_name(StudioState&, std::string_view);
    friend void erase_moment_name_char(StudioState&);
    friend void show_clips_page(StudioState&, std::int64_t);
    friend void show_moments_page(StudioState&, std::int64_t);
    friend std::shared_ptr<std::atomic<bool>> begin_media_job(StudioState&);
    friend void end_media_job(StudioState&);
    friend void show_previews(StudioState&, std::vector<std::uint8_t>, std::vector<std::uint8_t>, std::uint64_t,
                              std::uint64_t);
    friend void preview_failed(StudioState&, std::string);
    friend bool media_job_wait_over(StudioState&, std::chrono::steady_clock::time_point);
    // Comparison playback: studio_playback.h.
    friend core::Result<void> start_studio_playback(StudioState&, const std::filesystem::path&,
                                                    const std::filesystem::path&);
    friend bool stop_studio_playback(StudioState&);
    friend void clear_studio(StudioState&);
    friend bool pump_studio_playback(StudioState&, media::PlaybackInstant);
    // Tests and the snapshot scenes put states in place that would take
    // clips on disk and many commands to reach; defined outside the program
    // (tests/testing/studio_setup.h).
    friend struct StudioSetup;
};

}  // namespace recording_tools
