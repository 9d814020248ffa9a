/*
 * Builds FFmpeg command lines for previews, cuts and report copies, runs them on the calling
 * thread and checks what came out. preview_frame goes through render_frame_png, a second time if
 * the first run finds no frame near the clip's end. trim_clip encodes into a partial file that
 * publish_clip moves into place, while remux_for_report has FFmpeg write the destination directly.
 * Both copy jobs take the source's file info from a probe before the run and compare it with a new
 * check afterwards.
 */
#include "media/clip_jobs.h"

#include <system_error>

#include "media/clip_library.h"
#include "media/probe.h"
#include "media/runner.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace media {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Only an answer that nothing exists at the path lets a copy job go on: a
// file, a folder, a link (even a dangling one) or an unanswerable question
// all count as taken.
bool path_is_free(const std::filesystem::path& path) {
    auto stat = platform::stat_no_follow(path);
    return !stat && platform::is_not_found(stat.error());
}

}  // namespace

core::Result<std::string> render_frame_png(const std::filesystem::path& clip, std::uint32_t point_ms) {
    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    // The seek stands before the input so FFmpeg seeks in the file instead
    // of decoding from the start.
    command->args_of("-nostdin", "-ss", time_text(point_ms));
    push_clip_input(*command, clip);
    command->args_of("-map", "0:v:0", "-frames:v", "1", "-vf", std::string(kPreviewScaleFilter));
    push_png_to_stdout(*command);

    auto run = run_captured(std::move(command).value());
    if (!run) return run.take_error();
    // Exit code 0 with no output is not treated as an error here: preview_frame needs the empty
    // string to start its fallback.
    if (run->exit_code != 0) return core::Error{kPreviewRenderFailed};
    return std::move(run->stdout_bytes);
}

core::Result<std::string> preview_frame(const std::filesystem::path& clip, std::uint64_t point_ms) {
    auto info = check_clip_file(clip);
    if (!info) return info.take_error();
    // Checked while the value still has 64 bits, so a huge point cannot wrap into a valid one in
    // the cast below.
    if (point_ms > kMaxClipMs) return core::Error{kPreviewPointOutside};

    auto image = render_frame_png(clip, static_cast<std::uint32_t>(point_ms));
    if (!image) return image.take_error();
    if (image->empty()) {
        // FFmpeg finds no frame at the very end of a clip: a point in its
        // last 35 ms gets the frame 34 ms before the end instead.
        auto probe = probe_clip(clip);
        if (!probe) return probe.take_error();
        const std::uint64_t d = probe->duration_ms;
        // The first test keeps the unsigned difference from wrapping. With d = 10000, a point at
        // 9990 is 10 ms from the end and is rendered again at 9966; one at 9965 is 35 ms away and
        // gets no second try.
        if (point_ms <= d && d - point_ms < 35) {
            // A clip shorter than 34 ms falls back to its start.
            image = render_frame_png(clip, static_cast<std::uint32_t>(d < 34 ? 0 : d - 34));
            if (!image) return image.take_error();
        }
    }
    // Catches output that is still empty after the fallback as well as bytes that are not a PNG.
    if (image->size() < kPngSignature.size() || !image->starts_with(kPngSignature)) return core::Error{kNoFrameAtPoint};
    return std::move(image).value();
}

std::vector<Moment> carry_trim_moments(const std::vector<Moment>& moments, std::uint64_t start_ms,
                                       std::uint64_t end_ms) {
    std::vector<Moment> carried;
    for (const auto& m : moments) {
        // A cut from 5000 to 8000 carries a moment at 5000 as 0 and one at 7999 as 2999; one at
        // 8000 is dropped.
        if (m.at_ms >= start_ms && m.at_ms < end_ms) carried.push_back(Moment{m.at_ms - start_ms, m.name});
    }
    return carried;
}

// publish_clip uses only the partial file's name and looks for it in the destination's folder, so
// the two have to share a folder.
std::filesystem::path trim_partial_path(const std::filesystem::path& destination) {
    std::filesystem::path partial = destination;
    partial.replace_extension("partial.mp4");
    return partial;
}

namespace {

// Steps from FFmpeg on; the caller removes the partial file on failure.
core::Result<void> encode_and_publish_trim(const std::filesystem::path& source,
                                           const std::filesystem::path& destination,
                                           const std::filesystem::path& partial, const ClipProbe& probe,
                                           const std::vector<Moment>& moments, std::uint64_t start_ms,
                                           std::uint64_t end_ms) {
    const std::uint64_t length = end_ms - start_ms;
    // Frames at 30 per second, rounded up so that a part of a frame counts: 1000 ms gives 30 and
    // 1001 ms gives 31.
    const std::uint64_t frames = (length * 30 + 999) / 1000;

    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    command->args_of("-nostdin", "-ss", time_text(start_ms));
    push_clip_input(*command, source);
    command->args_of("-t", time_text(length), "-frames:v", std::to_string(frames));
    push_clip_encode_args(*command, partial);

    auto code = run_silent(std::move(command).value());
    if (!code) return code.take_error();
    if (*code != 0) return core::Error{kTrimFailed};

    // If the source's file info differs from the probe before the run, FFmpeg may have read a mix
    // of old and new content, so the copy is not published.
    auto after = check_clip_file(source);
    if (!after) return after.take_error();
    if (!(*after == probe.file_info)) return core::Error{kTrimSourceChanged};

    // The duration saved with the copy is measured from the encoded file, as whole frames need not
    // add up to the requested length.
    auto made = probe_clip(partial);
    if (!made) return made.take_error();
    return publish_clip(partial, destination, made->duration_ms, moments);
}

}  // namespace

core::Result<void> trim_clip(const std::filesystem::path& source, const std::filesystem::path& destination,
                             std::uint64_t start_ms, std::uint64_t end_ms) {
    // Also refuses an empty range. The later unsigned subtractions rely on start_ms being below
    // end_ms.
    if (!(start_ms < end_ms && end_ms <= kMaxClipMs)) return core::Error{kTrimRangeInvalid};
    // An early refusal that saves the encode. A file that appears here later is not overwritten
    // either, since publish_clip renames without replacing.
    if (!path_is_free(destination)) return core::Error{kTrimDestinationTaken};

    auto probe = probe_clip(source);
    if (!probe) return probe.take_error();
    if (probe->duration_ms < end_ms) return core::Error{kTrimEndAfterClip};

    auto moments = carry_trim_moments(read_saved_moments(source, probe->file_info), start_ms, end_ms);
    const auto partial = trim_partial_path(destination);
    auto result = encode_and_publish_trim(source, destination, partial, *probe, moments, start_ms, end_ms);
    if (!result) {
        std::error_code ignored;
        // A failed removal is ignored so that the caller gets the error that stopped the job.
        std::filesystem::remove(partial, ignored);
    }
    return result;
}

core::Result<void> remux_for_report(const std::filesystem::path& source, const std::filesystem::path& destination) {
    if (!path_is_free(destination)) return core::Error{kRemuxDestinationTaken};
    auto probe = probe_clip(source);
    if (!probe) return probe.take_error();

    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    command->arg("-nostdin");
    push_clip_input(*command, source);
    // Only the first video stream, copied as it is: no sound, subtitles,
    // data, metadata or chapters; the index at the front of the file.
    command->args_of("-map", "0:v:0", "-c:v", "copy", "-an", "-sn", "-dn", "-map_metadata", "-1", "-map_metadata:s:v",
                     "-1", "-map_chapters", "-1", "-movflags", "+faststart", "-f", "mp4", destination);
    auto code = run_silent(std::move(command).value());
    if (!code) return code.take_error();
    if (*code != 0) return core::Error{kRemuxFailed};

    auto after = check_clip_file(source);
    if (!after) return after.take_error();
    auto made = probe_clip(destination);
    if (!made) return made.take_error();
    // The stream is copied, not encoded, so its duration has to match the source's to the
    // millisecond.
    if (!(*after == probe->file_info) || made->duration_ms != probe->duration_ms) return core::Error{kRemuxMismatch};
    return core::success();
}

}  // namespace media
