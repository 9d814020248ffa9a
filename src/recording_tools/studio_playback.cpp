#include "recording_tools/studio_playback.h"

#include <algorithm>

namespace recording_tools {

namespace {

std::uint64_t remainder_after(std::uint64_t duration_ms, std::uint64_t playhead_ms) {
    return duration_ms > playhead_ms ? duration_ms - playhead_ms : 0;
}

// The end of a playback that ran out or failed: the worker is told to stop
// (it may still be killing FFmpeg) and the last frame stays on screen.
void end_playback(StudioState& studio, std::string message) {
    media::cancel_comparison_playback(studio.playback->handle);
    studio.playback.reset();
    studio.message = std::move(message);
}

}  // namespace

std::uint64_t comparison_length(const StudioState& studio) {
    return std::min(remainder_after(studio.left_duration_ms, studio.left_playhead_ms),
                    remainder_after(studio.right_duration_ms, studio.right_playhead_ms));
}

core::Result<void> start_studio_playback(StudioState& studio, const std::filesystem::path& left,
                                         const std::filesystem::path& right) {
    if (!studio.privacy_areas.empty()) return core::Error{kBlurredComparisonRefused};
    (void)stop_studio_playback(studio);
    auto handle = media::start_comparison_playback(left, right, studio.left_playhead_ms, studio.right_playhead_ms,
                                                   comparison_length(studio));
    if (!handle) return handle.take_error();
    studio.playback = StudioPlayback{std::move(handle).value(), studio.left_playhead_ms, studio.right_playhead_ms};
    studio.message = kComparisonLoading;
    return core::success();
}

bool stop_studio_playback(StudioState& studio) {
    if (!studio.playback) return false;
    media::cancel_comparison_playback(studio.playback->handle);
    studio.playback.reset();
    studio.comparison_frame.reset();
    return true;
}

bool pump_studio_playback(StudioState& studio, media::PlaybackInstant now) {
    if (!studio.playback) return false;
    auto poll = media::take_due_playback_frames(studio.playback->handle, now);
    if (auto* frame = std::get_if<media::playback_poll::Frame>(&poll)) {
        studio.left_playhead_ms =
            std::min(studio.playback->left_origin_ms + frame->position_ms, studio.left_duration_ms);
        studio.right_playhead_ms =
            std::min(studio.playback->right_origin_ms + frame->position_ms, studio.right_duration_ms);
        studio.comparison_frame =
            ComparisonFrame{std::vector<std::uint8_t>(frame->png.begin(), frame->png.end()), studio.left_playhead_ms,
                            studio.right_playhead_ms, studio.selected_clip, studio.comparison_clip};
        studio.message.clear();
        return true;
    }
    if (std::holds_alternative<media::playback_poll::Finished>(poll)) {
        end_playback(studio, kComparisonFinished);
        return true;
    }
    if (auto* failed = std::get_if<media::playback_poll::Failed>(&poll)) {
        end_playback(studio, std::move(failed->text));
        return true;
    }
    return false;
}

bool pump_studio_playback(StudioState& studio) {
    // Asked on every turn of the loop: the clock only while something plays.
    if (!studio.playback) return false;
    return pump_studio_playback(studio, std::chrono::steady_clock::now());
}

}  // namespace recording_tools
