/*
 * Runs a comparison playback on the studio's state: a start hands both clips and their playheads
 * to the player, each pump polls it and moves the playheads, and a stop or the end drops the
 * handle. The starting playheads are kept beside the handle, because frame positions count from
 * them.
 */
#include "recording_tools/studio_playback.h"

#include <algorithm>

namespace recording_tools {

namespace {

// The test keeps the unsigned subtraction from wrapping. A duration still at 0 leaves 0.
std::uint64_t remainder_after(std::uint64_t duration_ms, std::uint64_t playhead_ms) {
    return duration_ms > playhead_ms ? duration_ms - playhead_ms : 0;
}

// The end of a playback that ran out or failed: the player is dropped,
// which stops it (it may still be killing FFmpeg), and the last frame stays
// on screen.
void end_playback(StudioView& studio, std::string message) {
    studio.playback.reset();
    studio.message = std::move(message);
}

}  // namespace

// With the left clip at 4000 of 10000 ms and the right at 5000 of 8000, the remainders are 6000
// and 3000, so the result is 3000.
std::uint64_t comparison_length(const StudioState& studio) {
    const StudioView& s = studio.view();
    return std::min(remainder_after(s.left_duration_ms, s.left_playhead_ms),
                    remainder_after(s.right_duration_ms, s.right_playhead_ms));
}

core::Result<void> start_studio_playback(StudioState& studio, const std::filesystem::path& left,
                                         const std::filesystem::path& right) {
    // Checked before the stop below, so a refused start leaves a running playback alone.
    if (!studio.state_.privacy_areas.empty()) return core::Error{kBlurredComparisonRefused};
    (void)stop_studio_playback(studio);
    auto handle =
        media::start_comparison_playback(left, right, studio.state_.left_playhead_ms, studio.state_.right_playhead_ms,
                                         comparison_length(studio), studio.state_.playback_threads);
    if (!handle) return handle.take_error();
    // The origins must be the same playheads the player was given above; nothing moves them in
    // between.
    studio.state_.playback =
        StudioPlayback{std::move(handle).value(), studio.state_.left_playhead_ms, studio.state_.right_playhead_ms};
    studio.state_.message = kComparisonLoading;
    return core::success();
}

void clear_studio(StudioState& studio) {
    (void)stop_studio_playback(studio);
    // Taken out first, since the fresh view brings Workers of its own and would let go of the ones
    // in use.
    auto threads = std::move(studio.state_.playback_threads);
    studio.state_ = StudioView{};
    studio.state_.playback_threads = std::move(threads);
}

bool stop_studio_playback(StudioState& studio) {
    if (!studio.state_.playback) return false;
    studio.state_.playback.reset();
    studio.state_.comparison_frame.reset();
    return true;
}

bool pump_studio_playback(StudioState& studio, media::PlaybackInstant now) {
    if (!studio.state_.playback) return false;
    auto poll = media::take_due_playback_frames(studio.state_.playback->handle, now);
    if (auto* frame = std::get_if<media::playback_poll::Frame>(&poll)) {
        // Added to the origin, not to the current playhead, so skipped frames cause no drift:
        // origin 4000 and position 500 give 4500, however many frames were shown before.
        studio.state_.left_playhead_ms =
            std::min(studio.state_.playback->left_origin_ms + frame->position_ms, studio.state_.left_duration_ms);
        studio.state_.right_playhead_ms =
            std::min(studio.state_.playback->right_origin_ms + frame->position_ms, studio.state_.right_duration_ms);
        // The clip ids and playheads go with the image so that the painter can tell whether it
        // still matches the studio.
        studio.state_.comparison_frame =
            ComparisonFrame{std::move(frame->png), studio.state_.left_playhead_ms, studio.state_.right_playhead_ms,
                            studio.state_.selected_clip, studio.state_.comparison_clip};
        studio.state_.message.clear();
        return true;
    }
    if (std::holds_alternative<media::playback_poll::Finished>(poll)) {
        end_playback(studio.state_, kComparisonFinished);
        return true;
    }
    if (auto* failed = std::get_if<media::playback_poll::Failed>(&poll)) {
        end_playback(studio.state_, std::move(failed->text));
        return true;
    }
    return false;
}

bool pump_studio_playback(StudioState& studio) {
    // Asked on every turn of the loop: the clock only while something plays.
    if (!studio.view().playback) return false;
    return pump_studio_playback(studio, std::chrono::steady_clock::now());
}

}  // namespace recording_tools
