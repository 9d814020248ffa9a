#pragma once
// What the studio's commands do to its state: choosing clips, moving the
// playheads, cuts, privacy areas, the moment-name editor, the pages of its
// lists, and the one media job it runs at a time. The shell decides whether
// a command is accepted and starts the workers; these are the rules.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/uuid.h"
#include "media/clip_metadata.h"
#include "media/edit_export.h"
#include "recording_tools/studio_state.h"

namespace recording_tools {

inline constexpr const char* kSeparateRanges = "Choose separate ranges of at least 0.1 seconds each.";

// A new selected clip starts at its beginning with no cuts, no privacy
// areas and the editor closed; it stops being the comparison clip.
void select_clip(StudioState& studio, const core::Uuid& id);
// Sets or clears the comparison clip; the right playhead joins the left.
// False (nothing changed) for the selected clip itself.
bool toggle_comparison_clip(StudioState& studio, const core::Uuid& id);
// Moves the left playhead to `per_mille` thousandths of its clip (clamped)
// and the right one by the same amount, held within its clip.
void seek_fraction(StudioState& studio, std::int64_t per_mille);
void shift_right_clip(StudioState& studio, std::int64_t ms);

void set_in_point(StudioState& studio);
// Keeps the range from the in point to the left playhead, when it is long
// enough, does not overlap a kept range and there is room; otherwise the
// message says why.
void keep_range(StudioState& studio);
void clear_cuts(StudioState& studio);
// Adds the area, or removes it when it is set already (up to four areas).
void toggle_privacy_area(StudioState& studio, const media::PrivacyArea& area);
void clear_privacy_areas(StudioState& studio);

// Opens the editor on the moment at `at` among the selected clip's moments.
void open_moment_name_editor(StudioState& studio, const std::vector<media::Moment>& moments, std::int64_t at);
// Writes the edited name into the clip's side file. True when it was saved
// (the clip list is then out of date); a failure leaves its message.
bool save_moment_name(StudioState& studio, const std::filesystem::path& clips_folder);
void close_moment_name_editor(StudioState& studio);
// Typed text joins the name without control characters, up to 64
// characters; erasing takes the last character off.
void type_moment_name(StudioState& studio, std::string_view text);
void erase_moment_name_char(StudioState& studio);

void show_clips_page(StudioState& studio, std::int64_t page);
void show_moments_page(StudioState& studio, std::int64_t page);

// Marks the media job as running and gives it a new stop flag, which its
// worker holds in a media::ToolStopScope.
std::shared_ptr<std::atomic<bool>> begin_media_job(StudioState& studio);
// The job's event has come.
void end_media_job(StudioState& studio);

// The stills a preview job rendered, with the clips' durations: the
// playheads stay within them. A failed preview shows no stills.
void show_previews(StudioState& studio, std::vector<std::uint8_t> left_png, std::vector<std::uint8_t> right_png,
                   std::uint64_t left_duration_ms, std::uint64_t right_duration_ms);
void preview_failed(StudioState& studio, std::string message);

// Closing waits for a media job, but not for ever: once closing has waited
// kMediaJobQuitWait, the job's FFmpeg is killed (the job removes its partial
// file and reports); should its event still not come within
// kMediaJobKillWait after that, closing goes on without it. Asked on each
// idle turn while closing waits; true when it should wait no longer.
inline constexpr std::chrono::seconds kMediaJobQuitWait{15};
inline constexpr std::chrono::seconds kMediaJobKillWait{5};
bool media_job_wait_over(StudioState& studio, std::chrono::steady_clock::time_point now);

}  // namespace recording_tools
