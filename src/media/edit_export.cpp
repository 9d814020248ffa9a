/*
 * Validates an edit, turns it into an FFmpeg filter graph and publishes the encoded result as a
 * new clip. The export function probes the source first, because the range checks need its
 * duration and the later change check needs its size and write time. Sorted ranges then drive both
 * the graph and the new times of the saved moments, so the two agree on order. FFmpeg writes to a
 * partial file, which is published after the source has been checked again and the partial file
 * has been probed; a failure from FFmpeg onwards removes it.
 */
#include "media/edit_export.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "media/clip_library.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace media {

namespace {

// The share of `extent` ("iw", "main_w", ...) that `per_mille` thousandths
// of it make, rounded down to an even pixel.
std::string even_floor(std::string_view extent, std::uint32_t per_mille) {
    // Dividing by 2000 and doubling gives the even result: 333 thousandths of 1280 pixels is
    // floor(213.12) * 2 = 426.
    return fmt::format("floor({}*{}/2000)*2", extent, per_mille);
}

// Reversed edges give 0 instead of wrapping to a huge unsigned value, so they fail the minimum
// side below.
std::uint32_t difference(std::uint16_t high, std::uint16_t low) { return high > low ? high - low : 0; }

}  // namespace

bool privacy_area_is_valid(const PrivacyArea& area) {
    // The left and top edges need no bound of their own: a nonzero difference puts them below
    // right and bottom, which are at most 1000.
    return difference(area.right, area.left) >= kMinPrivacyAreaSide &&
           difference(area.bottom, area.top) >= kMinPrivacyAreaSide && area.right <= 1000 && area.bottom <= 1000;
}

// Statements are linked by labels: the ranges end in [kept], scaling follows, and the blurs come
// last, so the thousandths of an area are taken of the scaled picture. A single range reads 0:v
// directly and needs neither split nor concat.
std::string build_edit_filter(std::span<const EditRange> ranges, std::span<const PrivacyArea> areas) {
    const std::size_t n = ranges.size();
    std::vector<std::string> statements;
    if (n > 1) {
        std::string split = fmt::format("[0:v]split={}", n);
        for (std::size_t k = 0; k < n; ++k) split += fmt::format("[src{}]", k);
        statements.push_back(std::move(split));
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::string src = n == 1 ? std::string("0:v") : fmt::format("src{}", k);
        const std::string part = n == 1 ? std::string("kept") : fmt::format("part{}", k);
        // Trimming keeps the original timestamps, so setpts moves the part back to zero, where
        // concat expects its segments to begin.
        statements.push_back(fmt::format("[{}]trim=start={}:end={},setpts=PTS-STARTPTS[{}]", src,
                                         time_text(ranges[k].start_ms), time_text(ranges[k].end_ms), part));
    }
    if (n > 1) {
        std::string concat;
        for (std::size_t k = 0; k < n; ++k) concat += fmt::format("[part{}]", k);
        statements.push_back(concat + fmt::format("concat=n={}:v=1:a=0[kept]", n));
    }
    statements.push_back(fmt::format("[kept]{}[{}]", kClipScaleFilter, areas.empty() ? "out" : "image0"));

    // Areas are chained, so a later blur works on the picture that already holds the earlier ones.
    // With two areas the labels run image0, image1, out.
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const PrivacyArea& a = areas[i];
        const std::uint32_t w = difference(a.right, a.left);
        const std::uint32_t h = difference(a.bottom, a.top);
        const std::string next = i + 1 == areas.size() ? std::string("out") : fmt::format("image{}", i + 1);
        // A filter's output label can feed one input, so the picture is split into the background
        // and the copy that is cropped.
        statements.push_back(fmt::format("[image{0}]split[background{0}][patch{0}]", i));
        // The size is rounded up to even pixels and is at least 2. The quotes keep the commas
        // inside the expressions from ending the filter. Radii are capped at a third of the
        // patch's shorter side, because boxblur refuses a radius above half of it.
        statements.push_back(
            fmt::format("[patch{0}]crop=w='max(2,ceil(iw*{1}/2000)*2)':h='max(2,ceil(ih*{2}/2000)*2)':x='{3}':y='{4}',"
                        "boxblur=luma_radius='min(24,min(w,h)/3)':luma_power=4:chroma_radius='min(12,min(cw,ch)/3)':"
                        "chroma_power=4[blurred{0}]",
                        i, w, h, even_floor("iw", a.left), even_floor("ih", a.top)));
        // The position uses the same rounding as the crop, so the patch returns to exactly where
        // it was cut out.
        statements.push_back(fmt::format("[background{0}][blurred{0}]overlay=x='{1}':y='{2}'[{3}]", i,
                                         even_floor("main_w", a.left), even_floor("main_h", a.top), next));
    }

    std::string graph;
    for (const auto& statement : statements) {
        if (!graph.empty()) graph += ';';
        graph += statement;
    }
    return graph;
}

void carry_range_moments(const std::vector<Moment>& moments, const EditRange& range, std::uint64_t offset_ms,
                         std::vector<Moment>& out) {
    for (const auto& moment : moments) {
        // The end is exclusive, so a moment on the border of two touching ranges is carried once.
        // For the range 5000 to 8000 at offset 2000, a moment at 6500 lands at 3500.
        if (moment.at_ms >= range.start_ms && moment.at_ms < range.end_ms)
            out.push_back(Moment{moment.at_ms - range.start_ms + offset_ms, moment.name});
    }
}

// Adding 999 before dividing rounds up: 100 ms gives 3 frames, 101 ms gives 4.
std::uint64_t export_frame_count(std::uint64_t duration_ms) { return (duration_ms * 30 + 999) / 1000; }

core::Result<void> push_export_output_args(ToolCommand command, std::string_view graph, std::uint64_t duration_ms,
                                           const std::filesystem::path& output) {
    push_encoder_args(command);
    // Options apply to the output named after them, so the path must stay last. The -1 maps keep
    // the source's metadata and chapters out of the copy.
    command.args_of("-nostdin", "-filter_complex_threads", "2", "-filter_complex", std::string(graph), "-map", "[out]",
                    "-map_metadata", "-1", "-map_chapters", "-1", "-frames:v",
                    std::to_string(export_frame_count(duration_ms)), "-movflags", "+faststart", "-f", "mp4", output);
    auto code = run_silent(std::move(command));
    if (!code) return code.take_error();
    if (*code != 0) return core::Error{kExportFailed};
    return core::success();
}

core::Result<void> check_source_unchanged(const std::filesystem::path& path, const ClipFileInfo& probed) {
    auto stat = platform::stat_no_follow(path);
    if (!stat) return platform::system_error("The clip file could not be read", stat.error().system_code);
    // Since links are not followed, a link put in the clip's place fails the check for a regular
    // file.
    if (stat->kind != platform::FileKind::Regular || stat->size != probed.size ||
        core::SystemTime(stat->modified) != probed.modified)
        return core::Error{kExportSourceChanged};
    return core::success();
}

std::filesystem::path export_partial_path(const std::filesystem::path& clips_folder, const core::Uuid& id) {
    return clips_folder / (id.hyphenated() + ".partial.mp4");
}

namespace {

// Steps from FFmpeg on; the caller removes the partial file on failure.
core::Result<void> encode_and_publish_edit(const std::filesystem::path& source, const ClipProbe& probe,
                                           const std::string& graph, std::uint64_t kept_ms,
                                           const std::filesystem::path& partial,
                                           const std::filesystem::path& destination,
                                           const std::vector<Moment>& moments) {
    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    push_clip_input(*command, source);
    if (auto run = push_export_output_args(std::move(command).value(), graph, kept_ms, partial); !run) return run;
    // Checked after the encode, so a change made while FFmpeg was reading also stops the copy from
    // being published.
    if (auto same = check_source_unchanged(source, probe.file_info); !same) return same;
    // The published duration is the one measured in the finished file, not the sum of the ranges.
    auto made = probe_clip(partial);
    if (!made) return made.take_error();
    return publish_clip(partial, destination, made->duration_ms, moments);
}

}  // namespace

core::Result<core::Uuid> export_edit(const std::filesystem::path& source, const std::filesystem::path& clips_folder,
                                     std::vector<EditRange> ranges, const std::vector<PrivacyArea>& areas) {
    if (ranges.empty() && areas.empty()) return core::Error{kEditNothingChosen};
    if (areas.size() > kMaxPrivacyAreas || !std::all_of(areas.begin(), areas.end(), privacy_area_is_valid))
        return core::Error{kPrivacyAreasRefused};
    auto probe = probe_clip(source);
    if (!probe) return probe.take_error();
    if (ranges.size() > kMaxKeptRanges) return core::Error{kTooManyKeptRanges};

    if (ranges.empty()) {
        ranges.push_back(EditRange{0, probe->duration_ms});
    } else {
        // Once sorted by start, comparing neighbours is enough to find an overlap. Ranges that
        // merely touch, such as 0 to 1000 and 1000 to 2000, pass.
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const EditRange& a, const EditRange& b) { return a.start_ms < b.start_ms; });
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            const EditRange& r = ranges[k];
            const std::uint64_t length = r.end_ms > r.start_ms ? r.end_ms - r.start_ms : 0;
            const bool overlaps = k > 0 && r.start_ms < ranges[k - 1].end_ms;
            if (r.end_ms > probe->duration_ms || length < kMinKeptRangeMs || overlaps)
                return core::Error{kKeptRangesRefused};
        }
    }

    const auto saved = read_saved_moments(source, probe->file_info);
    std::vector<Moment> moments;
    std::uint64_t kept_ms = 0;
    for (const auto& range : ranges) {
        // The length kept so far is the range's start in the copy. For 1000 to 3000 and 5000 to
        // 6000 the offsets are 0 and 2000, and the total is 3000.
        carry_range_moments(saved, range, kept_ms, moments);
        kept_ms += range.end_ms - range.start_ms;
    }

    const std::string graph = build_edit_filter(ranges, areas);
    const core::Uuid id = core::Uuid::random_v4();
    const auto partial = export_partial_path(clips_folder, id);
    auto done = encode_and_publish_edit(source, *probe, graph, kept_ms, partial, clip_path(clips_folder, id), moments);
    if (!done) {
        std::error_code ignored;
        // The error code overload does not throw, so the caller gets the export's own error even
        // when the removal fails.
        std::filesystem::remove(partial, ignored);
        return done.take_error();
    }
    return id;
}

}  // namespace media
