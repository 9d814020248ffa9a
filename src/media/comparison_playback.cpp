/*
 * Plays two clips side by side as a timed series of PNG images. Starting a playback hands the
 * player a job whose command probes the clips and builds the FFmpeg call, and whose report turns
 * the end of the run into an error text or none. The owner then polls with the current time, and
 * each poll takes the images that are due and returns the latest. The playback object carries the
 * clock and the frame count from one poll to the next.
 */
#include "media/comparison_playback.h"

#include "media/comparison_export.h"
#include "media/probe.h"
#include "media/runner.h"

namespace media {

namespace {

// A clip must still hold the part the playback was asked for.
core::Result<void> check_clip_holds(const std::filesystem::path& clip, std::uint64_t start_ms,
                                    std::uint64_t duration_ms) {
    auto probe = probe_clip(clip);
    if (!probe) return probe.take_error();
    if (!comparison_fits(start_ms, duration_ms, probe->duration_ms)) return core::Error{kPlaybackClipChanged};
    return core::success();
}

// Probes both clips again, then the joined picture as PNG images, as many
// as the length asks for.
core::Result<ToolCommand> comparison_command(const std::filesystem::path& left, const std::filesystem::path& right,
                                             std::uint64_t left_start_ms, std::uint64_t right_start_ms,
                                             std::uint64_t duration_ms, const std::atomic<bool>& stopped) {
    if (auto holds = check_clip_holds(left, left_start_ms, duration_ms); !holds) return holds.take_error();
    // A stop requested during the first probe spares the second one.
    if (stopped.load()) return core::Error{};
    if (auto holds = check_clip_holds(right, right_start_ms, duration_ms); !holds) return holds.take_error();

    // The inputs are seeked in the file, so the graph cuts both from 0.
    const std::string graph =
        build_comparison_filter(0, 0, duration_ms, kPlaybackFps, kPlaybackSideWidth, kPlaybackSideHeight);
    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    command->arg("-nostdin");
    // Before an input, `-ss` applies to that input alone, hence one for each clip. With the start
    // in the graph as well it would be skipped twice: 5000 would begin near 10000.
    command->args_of("-ss", time_text(left_start_ms));
    push_clip_input(*command, left);
    command->args_of("-ss", time_text(right_start_ms));
    push_clip_input(*command, right);
    command->args_of("-filter_complex_threads", "2", "-filter_complex", graph, "-map", "[out]", "-frames:v",
                     std::to_string(playback_frame_limit(duration_ms)), "-c:v", "png", "-pix_fmt", "rgb24", "-threads",
                     "1", "-f", "image2pipe", "pipe:1");
    return command;
}

// FFmpeg stops by itself after the last frame: anything but a clean exit
// after at least one image is a failure.
std::optional<std::string> comparison_report(PlayerEnd end) {
    // No text means success. Both results are tested for their own errors before line-by-line use
    // of their values, and an exit code of 0 without an image still counts as failed.
    if (auto* not_started = std::get_if<player_end::NotStarted>(&end)) return std::move(not_started->error.message);
    auto& ran = std::get<player_end::Ran>(end);
    if (!ran.exit_code) return ran.exit_code.take_error().message;
    if (!ran.pumped) return ran.pumped.take_error().message;
    if (*ran.exit_code == 0 && ran.pumped->images_read > 0) return std::nullopt;
    return std::string(kPlaybackFailed);
}

}  // namespace

// Rounds up so that a last partial frame is included: at 10 frames per second, 250 ms gives (2500
// + 999) / 1000 = 3.
std::uint64_t playback_frame_limit(std::uint64_t duration_ms) { return (duration_ms * kPlaybackFps + 999) / 1000; }

// Worked out from the index, so rounding does not add up: at 15 frames per second frame 1 is due
// at 66 and frame 3 at 200, not 198.
std::uint64_t playback_frame_due_ms(std::uint64_t index) { return index * 1000 / kPlaybackFps; }

core::Result<ComparisonPlayback> start_comparison_playback(const std::filesystem::path& left,
                                                           const std::filesystem::path& right,
                                                           std::uint64_t left_start_ms, std::uint64_t right_start_ms,
                                                           std::uint64_t duration_ms,
                                                           std::shared_ptr<platform::Workers> threads) {
    if (duration_ms < kMinComparisonMs || duration_ms > kMaxComparisonMs) return core::Error{kPlaybackLengthRefused};
    PlayerJob<std::string> job;
    job.channel_room = kPlaybackChannelCapacity;
    job.limits = kPlaybackFrameLimits;
    job.frame_limit = playback_frame_limit(duration_ms);
    // Captures by value, so the command stays valid however late the player calls it.
    job.command = [left, right, left_start_ms, right_start_ms, duration_ms](const std::atomic<bool>& stopped) {
        return comparison_command(left, right, left_start_ms, right_start_ms, duration_ms, stopped);
    };
    job.report = comparison_report;
    auto player = start_player(std::move(job), std::move(threads));
    if (!player) return player.take_error();
    return ComparisonPlayback{std::move(player).value(), std::nullopt, 0};
}

PlaybackPoll take_due_playback_frames(ComparisonPlayback& playback, PlaybackInstant now) {
    std::optional<playback_poll::Frame> held;
    for (int step = 0; step < kMaxFramesPerPoll; ++step) {
        // Tested before taking, so an early frame stays in the channel. At 10 frames per second, a
        // poll 250 ms after the first frame can take those due at 100 and 200 and leaves the one
        // due at 300. After the last frame this also delays `Finished` until another frame would
        // have been due.
        if (playback.first_frame_at &&
            now - *playback.first_frame_at < std::chrono::milliseconds(playback_frame_due_ms(playback.frames_taken)))
            break;
        auto message = playback.player.take();
        if (auto* taken = std::get_if<ComparisonPlayer::Message>(&message)) {
            if (auto* failed = std::get_if<std::string>(taken)) return playback_poll::Failed{std::move(*failed)};
            auto& frame = std::get<player_message::Frame>(*taken);
            // The clock starts when the first frame is taken, so the time spent on probing and
            // starting FFmpeg does not make frames late.
            if (!playback.first_frame_at) playback.first_frame_at = now;
            const std::uint64_t index = playback.frames_taken++;
            // Overwrites an older image from the same poll: a late caller skips to the newest due
            // frame, while the skipped ones still count in `frames_taken`.
            held = playback_poll::Frame{std::move(frame.png), playback_frame_due_ms(index)};
            continue;
        }
        if (std::holds_alternative<core::SenderGone>(message)) {
            // The held image goes out first; a later poll reports the end.
            if (held) return std::move(*held);
            return playback_poll::Finished{};
        }
        break;  // nothing waiting yet
    }
    if (held) return std::move(*held);
    return playback_poll::Nothing{};
}

}  // namespace media
