/*
 * Applies the studio's edits in place to one StudioState. The left playhead supplies both ends of
 * a kept range: set_in_point stores the first, and keep_range reads the second when it is called.
 * Seeking scales by the durations that show_previews stores, and the playheads are cut back there
 * when new durations arrive. The media job functions share a stop flag and a deadline:
 * begin_media_job makes the flag, media_job_wait_over sets the deadline and may raise the flag,
 * and end_media_job drops both.
 */
#include "recording_tools/studio_actions.h"

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace recording_tools {

namespace {

std::uint64_t limit_right(std::int64_t position, std::uint64_t duration) {
    // Tested before the cast: a negative position would wrap to a huge unsigned value and land on
    // the clip's end instead of its start.
    if (position <= 0) return 0;
    return std::min(static_cast<std::uint64_t>(position), duration);
}

// Negative pages become 0; there is no upper limit here, as the number of pages is not known.
std::uint64_t page_number(std::int64_t page) { return static_cast<std::uint64_t>(std::max<std::int64_t>(page, 0)); }

}  // namespace

void select_clip(StudioState& studio, const core::Uuid& id) {
    studio.state_.selected_clip = id;
    if (studio.state_.comparison_clip && *studio.state_.comparison_clip == id) studio.state_.comparison_clip.reset();
    studio.state_.left_playhead_ms = 0;
    studio.state_.right_playhead_ms = 0;
    studio.state_.in_point_ms.reset();
    studio.state_.kept_ranges.clear();
    studio.state_.privacy_areas.clear();
    // naming_at_ms belongs to the clip selected before, so an editor left open would save its name
    // against the new clip.
    studio.state_.name_editor_open = false;
    studio.state_.moments_page = 0;
}

bool toggle_comparison_clip(StudioState& studio, const core::Uuid& id) {
    if (studio.state_.selected_clip && *studio.state_.selected_clip == id) return false;
    if (studio.state_.comparison_clip && *studio.state_.comparison_clip == id)
        studio.state_.comparison_clip.reset();
    else
        studio.state_.comparison_clip = id;
    studio.state_.right_playhead_ms = studio.state_.left_playhead_ms;
    return true;
}

void seek_fraction(StudioState& studio, std::int64_t per_mille) {
    const std::uint64_t fraction = static_cast<std::uint64_t>(std::clamp<std::int64_t>(per_mille, 0, 1000));
    const std::uint64_t target = fraction * studio.state_.left_duration_ms / 1000;
    // Signed, since a seek may go backwards. With a 20000 ms left clip at 8000, 250 per mille
    // gives target 5000 and moved -3000; a right playhead at 2000 would reach -1000 and is held at
    // 0.
    const std::int64_t moved =
        static_cast<std::int64_t>(target) - static_cast<std::int64_t>(studio.state_.left_playhead_ms);
    studio.state_.left_playhead_ms = target;
    studio.state_.right_playhead_ms = limit_right(static_cast<std::int64_t>(studio.state_.right_playhead_ms) + moved,
                                                  studio.state_.right_duration_ms);
}

void shift_right_clip(StudioState& studio, std::int64_t ms) {
    studio.state_.right_playhead_ms =
        limit_right(static_cast<std::int64_t>(studio.state_.right_playhead_ms) + ms, studio.state_.right_duration_ms);
}

void set_in_point(StudioState& studio) { studio.state_.in_point_ms = studio.state_.left_playhead_ms; }

void keep_range(StudioState& studio) {
    // The in point is tested first, so the later conditions read it only when it is set. A
    // playhead before the in point fails the length test. Ranges that merely touch are accepted:
    // 2000 to 3000 fits beside 1000 to 2000.
    const auto in = studio.state_.in_point_ms;
    const std::uint64_t end = studio.state_.left_playhead_ms;
    const bool fits = in && end >= *in + media::kMinKeptRangeMs &&
                      studio.state_.kept_ranges.size() < media::kMaxKeptRanges &&
                      std::none_of(studio.state_.kept_ranges.begin(), studio.state_.kept_ranges.end(),
                                   [&](const media::EditRange& r) { return r.start_ms < end && *in < r.end_ms; });
    // A refusal keeps the in point, so the user can move the playhead and try again.
    if (!fits) {
        studio.state_.message = kSeparateRanges;
        return;
    }
    studio.state_.kept_ranges.push_back({*in, end});
    // Ranges may be kept in any order, but the list stays sorted by start time.
    std::sort(studio.state_.kept_ranges.begin(), studio.state_.kept_ranges.end(),
              [](const media::EditRange& a, const media::EditRange& b) { return a.start_ms < b.start_ms; });
    studio.state_.in_point_ms.reset();
}

void clear_cuts(StudioState& studio) {
    studio.state_.in_point_ms.reset();
    studio.state_.kept_ranges.clear();
}

void toggle_privacy_area(StudioState& studio, const media::PrivacyArea& area) {
    auto& areas = studio.state_.privacy_areas;
    // Looked up before the limit is checked, so a set area can be removed even when the list is
    // full. A new area is then ignored without a message.
    if (auto it = std::find(areas.begin(), areas.end(), area); it != areas.end()) {
        areas.erase(it);
    } else if (areas.size() < media::kMaxPrivacyAreas) {
        areas.push_back(area);
    }
}

void clear_privacy_areas(StudioState& studio) { studio.state_.privacy_areas.clear(); }

void open_moment_name_editor(StudioState& studio, const std::vector<media::Moment>& moments, std::int64_t at) {
    // A negative time would turn into a large unsigned one in the comparison below.
    if (at < 0) return;
    for (const media::Moment& moment : moments) {
        if (moment.at_ms != static_cast<std::uint64_t>(at)) continue;
        studio.state_.name_editor_open = true;
        studio.state_.naming_at_ms = moment.at_ms;
        studio.state_.moment_name = moment.name;
        return;
    }
}

bool save_moment_name(StudioState& studio, const std::filesystem::path& clips_folder) {
    if (!studio.state_.selected_clip || !studio.state_.name_editor_open) return false;
    auto saved = media::set_moment_name(clips_folder, *studio.state_.selected_clip, studio.state_.naming_at_ms,
                                        studio.state_.moment_name);
    // The editor stays open with the typed name, so the save can be repeated.
    if (!saved) {
        studio.state_.message = saved.error().message;
        return false;
    }
    studio.state_.name_editor_open = false;
    return true;
}

void close_moment_name_editor(StudioState& studio) { studio.state_.name_editor_open = false; }

void type_moment_name(StudioState& studio, std::string_view text) {
    if (!studio.state_.name_editor_open) return;
    const std::size_t have = core::count_chars(studio.state_.moment_name);
    // Also keeps the unsigned subtraction below from wrapping round. The limit counts characters,
    // not bytes.
    if (have >= kMaxMomentNameChars) return;
    core::append_sanitized(studio.state_.moment_name, text, kMaxMomentNameChars - have, core::LineFeeds::Drop);
}

void erase_moment_name_char(StudioState& studio) {
    auto& name = studio.state_.moment_name;
    if (name.empty()) return;
    // In UTF-8, continuation bytes have 10 as their top bits. For a name ending in the bytes C3
    // A9, cut steps back from A9 to C3 and both go.
    std::size_t cut = name.size() - 1;
    // Back to the first byte of the last character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.erase(cut);
}

void show_clips_page(StudioState& studio, std::int64_t page) { studio.state_.clips_page = page_number(page); }

void show_moments_page(StudioState& studio, std::int64_t page) { studio.state_.moments_page = page_number(page); }

std::shared_ptr<std::atomic<bool>> begin_media_job(StudioState& studio) {
    studio.state_.media_job_running = true;
    // A new flag for each job, so a stop raised for an earlier one cannot reach this one.
    studio.state_.media_job_stop = std::make_shared<std::atomic<bool>>(false);
    studio.state_.media_job_stop_at.reset();
    return studio.state_.media_job_stop;
}

void end_media_job(StudioState& studio) {
    studio.state_.media_job_running = false;
    studio.state_.media_job_stop.reset();
    // Otherwise the next job would inherit this one's deadline.
    studio.state_.media_job_stop_at.reset();
}

void show_previews(StudioState& studio, std::vector<std::uint8_t> left_png, std::vector<std::uint8_t> right_png,
                   std::uint64_t left_duration_ms, std::uint64_t right_duration_ms) {
    studio.state_.left_duration_ms = left_duration_ms;
    studio.state_.right_duration_ms = right_duration_ms;
    studio.state_.left_playhead_ms = std::min(studio.state_.left_playhead_ms, left_duration_ms);
    studio.state_.right_playhead_ms = std::min(studio.state_.right_playhead_ms, right_duration_ms);
    studio.state_.left_preview_png = std::move(left_png);
    studio.state_.right_preview_png = std::move(right_png);
}

void preview_failed(StudioState& studio, std::string message) {
    // Only the stills go; durations and playheads keep their values.
    studio.state_.left_preview_png.clear();
    studio.state_.right_preview_png.clear();
    studio.state_.message = std::move(message);
}

bool media_job_wait_over(StudioState& studio, std::chrono::steady_clock::time_point now) {
    if (!studio.state_.media_job_running) return false;
    // The first call while a job runs starts the clock. Asked first at 0 s, the deadline is 15 s;
    // the first call from then on raises the flag, and calls from 20 s on return true.
    if (!studio.state_.media_job_stop_at) {
        studio.state_.media_job_stop_at = now + kMediaJobQuitWait;
        return false;
    }
    if (now < *studio.state_.media_job_stop_at) return false;
    // The exchange returns the old value, so the call that raises the flag still answers false; a
    // flag that was already up goes straight to the last check.
    if (studio.state_.media_job_stop && !studio.state_.media_job_stop->exchange(true)) return false;
    // A job that does not answer even a killed FFmpeg is not waited for.
    return now >= *studio.state_.media_job_stop_at + kMediaJobKillWait;
}

}  // namespace recording_tools
