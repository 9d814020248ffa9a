#pragma once
// The studio's media jobs as its workers run them: the still preview of the
// selected clip (or of both clips of a comparison) and the two exports.
// Blocking; they get owned copies of what the studio held when they were
// started and never see the studio itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/uuid.h"
#include "media/edit_export.h"

namespace recording_tools {

// FFmpeg finds no frame in a clip's last few milliseconds: a preview point
// stays this far before the end.
inline constexpr std::uint64_t kPreviewEndMarginMs = 34;

struct StudioPreviewJob {
    std::filesystem::path selected_clip;
    std::optional<std::filesystem::path> comparison_clip;
    std::uint64_t left_playhead_ms = 0;
    std::uint64_t right_playhead_ms = 0;
    std::vector<media::PrivacyArea> privacy_areas;
};

struct StudioPreviewImages {
    std::string left_png;
    std::string right_png;  // empty without a comparison clip
    std::uint64_t left_duration_ms = 0;
    std::uint64_t right_duration_ms = 0;  // 0 without a comparison clip
};

// The playhead, at most 34 ms before the clip's end (never below 0).
std::uint64_t clamp_preview_point(std::uint64_t playhead_ms, std::uint64_t duration_ms);

// Probes the clips and renders their stills at the clamped playheads: the
// selected clip blurred, or both clips plain when there is a comparison
// clip. The first error.
core::Result<StudioPreviewImages> render_studio_preview(const StudioPreviewJob& job);

struct StudioExportJob {
    bool comparison = false;
    std::filesystem::path selected_clip;
    std::optional<std::filesystem::path> comparison_clip;
    std::filesystem::path clips_folder;
    std::vector<media::EditRange> kept_ranges;
    std::vector<media::PrivacyArea> privacy_areas;
    std::uint64_t left_playhead_ms = 0;
    std::uint64_t right_playhead_ms = 0;
    std::uint64_t comparison_length_ms = 0;
};

// The edited copy, or the side-by-side comparison; the new clip's id.
core::Result<core::Uuid> run_studio_export(StudioExportJob job);

}  // namespace recording_tools
