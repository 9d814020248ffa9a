/*
 * Renders still PNGs of clips by composing the module's shared argument helpers into one FFmpeg
 * command and running it to completion. With areas to blur, the request is checked first, then
 * seek, input, graph and output are appended in that order, and the captured bytes count as an
 * image only after two checks. Without areas, and for the comparison of two clips, the work goes
 * to `preview_frame`.
 */
#include "media/privacy_preview.h"

#include <algorithm>

#include "media/clip_jobs.h"
#include "media/probe.h"
#include "media/runner.h"

namespace media {

namespace {

constexpr std::string_view kPreviewPngSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

std::string build_privacy_preview_filter(const std::vector<PrivacyArea>& areas) {
    // The appended chain reads the label `[out]`, so the edit graph has to end in it.
    const EditRange whole_clip{0, kMaxClipMs};
    return build_edit_filter(std::span(&whole_clip, 1), areas) + ";[out]" + std::string(kPreviewScaleFilter) +
           "[preview]";
}

core::Result<std::string> render_privacy_preview(const std::filesystem::path& clip, std::uint64_t point_ms,
                                                 const std::vector<PrivacyArea>& areas) {
    if (areas.empty()) return preview_frame(clip, point_ms);
    // A point of exactly 600,000 ms still passes. The clip's real length is not known here, so a
    // point past its end is caught only after the run.
    if (point_ms > kMaxClipMs || areas.size() > kMaxPrivacyAreas ||
        !std::all_of(areas.begin(), areas.end(), privacy_area_is_valid))
        return core::Error{kPrivacyPreviewRefused};

    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    // The seek stands before the input: FFmpeg seeks in the file, and the
    // graph's trim then starts at the seek point.
    command->args_of("-nostdin", "-ss", time_text(point_ms));
    push_clip_input(*command, clip);
    command->args_of("-filter_complex_threads", "2", "-filter_complex", build_privacy_preview_filter(areas), "-map",
                     "[preview]", "-frames:v", "1");
    push_png_to_stdout(*command);

    auto run = run_captured(std::move(command).value());
    if (!run) return run.take_error();
    // Exit code 0 is not enough: FFmpeg can succeed without writing a frame when the seek lands
    // past the last one, and the output is then empty.
    if (run->exit_code != 0 || !run->stdout_bytes.starts_with(kPreviewPngSignature))
        return core::Error{kPrivacyPreviewFailed};
    return std::move(run->stdout_bytes);
}

core::Result<std::pair<std::string, std::string>> render_unblurred_preview(const std::filesystem::path& left,
                                                                           std::uint64_t left_point_ms,
                                                                           const std::filesystem::path& right,
                                                                           std::uint64_t right_point_ms) {
    // The runs follow one another, so a failure on the left means the right clip is never opened.
    auto left_png = preview_frame(left, left_point_ms);
    if (!left_png) return left_png.take_error();
    auto right_png = preview_frame(right, right_point_ms);
    if (!right_png) return right_png.take_error();
    return std::pair{std::move(left_png).value(), std::move(right_png).value()};
}

}  // namespace media
