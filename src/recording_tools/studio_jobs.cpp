/*
 * Does the studio's slow media work in one call per job: it probes clips, renders stills and
 * writes exports. Everything needed comes in the job, and the first error ends it.
 */
#include "recording_tools/studio_jobs.h"

#include <algorithm>

#include "media/comparison_export.h"
#include "media/privacy_preview.h"
#include "media/probe.h"

namespace recording_tools {

// A playhead of 10000 in a clip of 10000 ms gives 9966. A clip of 34 ms or less gives 0, where the
// unsigned subtraction would otherwise wrap.
std::uint64_t clamp_preview_point(std::uint64_t playhead_ms, std::uint64_t duration_ms) {
    return std::min(playhead_ms, duration_ms > kPreviewEndMarginMs ? duration_ms - kPreviewEndMarginMs : 0);
}

core::Result<StudioPreviewImages> render_studio_preview(const StudioPreviewJob& job) {
    // Probed first, because the playhead can be clamped only once the duration is known.
    auto left = media::probe_clip(job.selected_clip);
    if (!left) return left.take_error();
    StudioPreviewImages images;
    images.left_duration_ms = left->duration_ms;
    const std::uint64_t left_point = clamp_preview_point(job.left_playhead_ms, left->duration_ms);

    if (!job.comparison_clip) {
        auto png = media::render_privacy_preview(job.selected_clip, left_point, job.privacy_areas);
        if (!png) return png.take_error();
        images.left_png = std::move(png).value();
        return images;
    }
    auto right = media::probe_clip(*job.comparison_clip);
    if (!right) return right.take_error();
    images.right_duration_ms = right->duration_ms;
    auto pngs = media::render_unblurred_preview(job.selected_clip, left_point, *job.comparison_clip,
                                                clamp_preview_point(job.right_playhead_ms, right->duration_ms));
    if (!pngs) return pngs.take_error();
    images.left_png = std::move(pngs->first);
    images.right_png = std::move(pngs->second);
    return images;
}

// The flag picks the export, not the presence of a second clip: an edit export ignores one that is
// set. The job is taken by value so that its ranges can be moved out.
core::Result<core::Uuid> run_studio_export(StudioExportJob job) {
    if (!job.comparison)
        return media::export_edit(job.selected_clip, job.clips_folder, std::move(job.kept_ranges), job.privacy_areas);
    if (!job.comparison_clip) return core::Error{media::kNoSecondRecording};
    return media::export_comparison(job.selected_clip, *job.comparison_clip, job.clips_folder, job.left_playhead_ms,
                                    job.right_playhead_ms, job.comparison_length_ms);
}

}  // namespace recording_tools
