/*
 * Joins two clips into one side-by-side picture and stores the result as a new library clip. The
 * export probes both sources, checks that the wanted parts exist, encodes to a partial file in the
 * clips folder and publishes that under a fresh id. The filter graph and the range check hold no
 * state, and the playback uses them too.
 */
#include "media/comparison_export.h"

#include <system_error>

#include <fmt/format.h>

#include "media/clip_library.h"
#include "media/edit_export.h"
#include "media/probe.h"
#include "media/runner.h"

namespace media {

std::string build_comparison_filter(std::uint64_t left_start_ms, std::uint64_t right_start_ms,
                                    std::uint64_t duration_ms, std::uint32_t fps, std::uint32_t side_width,
                                    std::uint32_t side_height) {
    std::string graph;
    const std::uint64_t starts[2] = {left_start_ms, right_start_ms};
    for (int i = 0; i < 2; ++i) {
        // `setpts` moves each cut back to time 0, so both sides start together. `scale` fits the
        // picture inside the box with even dimensions and `pad` centres it: 1440 x 1080 in a 640 x
        // 360 box becomes 480 x 360 with bars of (640 - 480) / 2 = 80 left and right. `setsar`
        // then marks the pixels as square.
        graph += fmt::format(
            "[{0}:v]trim=start={1}:duration={2},setpts=PTS-STARTPTS,fps={3},"
            "scale={4}:{5}:force_original_aspect_ratio=decrease:force_divisible_by=2,"
            "pad={4}:{5}:(ow-iw)/2:(oh-ih)/2,setsar=1[side{0}];",
            i, time_text(starts[i]), time_text(duration_ms), fps, side_width, side_height);
    }
    // `hstack` needs inputs of equal height, which the padding above provides.
    graph += "[side0][side1]hstack=inputs=2:shortest=1[out]";
    return graph;
}

bool comparison_fits(std::uint64_t start_ms, std::uint64_t duration_ms, std::uint64_t clip_ms) {
    // The first test keeps the subtraction from wrapping below zero. In a clip of 10000, start
    // 8000 fits a duration of 2000 but not 2001.
    return start_ms <= clip_ms && duration_ms <= clip_ms - start_ms;
}

namespace {

core::Result<void> encode_and_publish_comparison(const std::filesystem::path& left, const ClipProbe& left_probe,
                                                 const std::filesystem::path& right, const ClipProbe& right_probe,
                                                 const std::string& graph, std::uint64_t duration_ms,
                                                 const std::filesystem::path& partial,
                                                 const std::filesystem::path& destination) {
    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    push_clip_input(*command, left);
    push_clip_input(*command, right);
    if (auto run = push_export_output_args(std::move(command).value(), graph, duration_ms, partial); !run) return run;
    // Compared after the encode with the state probed before it, so a source that changed
    // meanwhile stops the export before anything is published.
    if (auto same = check_source_unchanged(left, left_probe.file_info); !same) return same;
    if (auto same = check_source_unchanged(right, right_probe.file_info); !same) return same;
    auto made = probe_clip(partial);
    if (!made) return made.take_error();
    // The duration comes from the finished file, as the encoded length can differ from the
    // requested one.
    return publish_clip(partial, destination, made->duration_ms, {});
}

}  // namespace

core::Result<core::Uuid> export_comparison(const std::filesystem::path& left, const std::filesystem::path& right,
                                           const std::filesystem::path& clips_folder, std::uint64_t left_start_ms,
                                           std::uint64_t right_start_ms, std::uint64_t duration_ms) {
    if (duration_ms < kMinComparisonMs || duration_ms > kMaxComparisonMs) return core::Error{kComparisonLengthRefused};
    auto left_probe = probe_clip(left);
    if (!left_probe) return left_probe.take_error();
    auto right_probe = probe_clip(right);
    if (!right_probe) return right_probe.take_error();
    if (!comparison_fits(left_start_ms, duration_ms, left_probe->duration_ms) ||
        !comparison_fits(right_start_ms, duration_ms, right_probe->duration_ms))
        return core::Error{kComparisonPastClipEnd};

    const std::string graph = build_comparison_filter(left_start_ms, right_start_ms, duration_ms, 30, 640, 360);
    const core::Uuid id = core::Uuid::random_v4();
    const auto partial = export_partial_path(clips_folder, id);
    auto done = encode_and_publish_comparison(left, *left_probe, right, *right_probe, graph, duration_ms, partial,
                                              clip_path(clips_folder, id));
    if (!done) {
        // Covers each failed step, including those before the partial file exists. A failed
        // removal is ignored so that the caller gets the error of the export itself.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return done.take_error();
    }
    return id;
}

}  // namespace media
