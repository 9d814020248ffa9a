#pragma once
// The studio's side of comparison playback: starting it from the two
// playheads, taking its frames on every turn of the event loop while the
// playheads follow them, and stopping it.

#include <filesystem>

#include "core/result.h"
#include "media/comparison_playback.h"
#include "recording_tools/studio_state.h"

namespace recording_tools {

inline constexpr const char* kBlurredComparisonRefused = "Export the blurred clip before playing a comparison.";
inline constexpr const char* kComparisonLoading = "Loading comparison\u2026";
inline constexpr const char* kComparisonFinished = "Comparison finished.";

// The shorter of the two clips' remainders after their playheads (each 0
// when the playhead stands past its clip's end): what a comparison plays or
// exports.
std::uint64_t comparison_length(const StudioState& studio);

// Stops a running playback, then starts one of the selected clip (left) and
// the comparison clip (right) from their playheads. Refused while privacy
// areas are set: a comparison shows the clips unblurred.
core::Result<void> start_studio_playback(StudioState& studio, const std::filesystem::path& left,
                                         const std::filesystem::path& right);

// Cancels a running playback and drops its last frame; the playheads stay
// where the last frame put them. True when a playback was running: the
// still previews then show the playback's origin and need rendering again.
bool stop_studio_playback(StudioState& studio);

// The studio as a new one (sign-out): playback stopped and everything back
// to its start, but on the same player threads, where the stopped run may
// still be ending; they are joined when the studio goes, not now.
void clear_studio(StudioState& studio);

// Takes the frames that are due: the newest becomes the comparison frame
// and moves both playheads; the end or a failure drops the playback and
// leaves its message. True when the studio changed.
bool pump_studio_playback(StudioState& studio, media::PlaybackInstant now);
bool pump_studio_playback(StudioState& studio);

}  // namespace recording_tools
