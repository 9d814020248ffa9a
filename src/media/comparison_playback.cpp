#include "media/comparison_playback.h"

#include "media/comparison_export.h"
#include "media/probe.h"
#include "media/runner.h"
#include "platform/thread.h"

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

void comparison_playback_thread(const std::filesystem::path& left, const std::filesystem::path& right,
                                std::uint64_t left_start_ms, std::uint64_t right_start_ms, std::uint64_t duration_ms,
                                PlaybackShared& shared, core::ChannelSender<PlaybackMessage>& sender) {
    auto played = play_comparison(left, right, left_start_ms, right_start_ms, duration_ms, shared, sender);
    // A stop is silent; a UI that let go of the channel drops the message.
    if (!played && !shared.cancelled.load()) (void)sender.send(playback_message::Failed{played.error().message});
}

}  // namespace

std::uint64_t playback_frame_limit(std::uint64_t duration_ms) { return (duration_ms * kPlaybackFps + 999) / 1000; }

std::uint64_t playback_frame_due_ms(std::uint64_t index) { return index * 1000 / kPlaybackFps; }

core::Result<ComparisonPlayback> start_comparison_playback(const std::filesystem::path& left,
                                                           const std::filesystem::path& right,
                                                           std::uint64_t left_start_ms, std::uint64_t right_start_ms,
                                                           std::uint64_t duration_ms) {
    if (duration_ms < kMinComparisonMs || duration_ms > kMaxComparisonMs) return core::Error{kPlaybackLengthRefused};
    auto [sender, receiver] = core::make_bounded_channel<PlaybackMessage>(kPlaybackChannelCapacity);
    auto shared = std::make_shared<PlaybackShared>();
    // std::function needs a copyable body: the one sender travels in a
    // shared holder that only the worker keeps.
    auto held_sender = std::make_shared<core::ChannelSender<PlaybackMessage>>(std::move(sender));
    auto started = platform::start_named_thread(
        kPlaybackThreadName, [left, right, left_start_ms, right_start_ms, duration_ms, shared, held_sender]() mutable {
            comparison_playback_thread(left, right, left_start_ms, right_start_ms, duration_ms, *shared, *held_sender);
            // The receiver learns the stream is over only once the sender is
            // gone.
            held_sender.reset();
            shared.reset();
        });
    if (!started) return started.take_error();
    return ComparisonPlayback{std::move(receiver), std::nullopt, std::move(shared), 0};
}

PlaybackPoll take_due_playback_frames(ComparisonPlayback& playback, PlaybackInstant now) {
    std::optional<playback_poll::Frame> held;
    for (int step = 0; step < kMaxFramesPerPoll; ++step) {
        if (playback.first_frame_at &&
            now - *playback.first_frame_at < std::chrono::milliseconds(playback_frame_due_ms(playback.frames_taken)))
            break;
        auto message = playback.frames.try_receive();
        if (auto* frame_message = std::get_if<PlaybackMessage>(&message)) {
            if (auto* failed = std::get_if<playback_message::Failed>(frame_message))
                return playback_poll::Failed{std::move(failed->text)};
            auto& frame = std::get<playback_message::Frame>(*frame_message);
            if (!playback.first_frame_at) playback.first_frame_at = now;
            const std::uint64_t index = playback.frames_taken++;
            held = playback_poll::Frame{std::move(frame.png), playback_frame_due_ms(index)};
            continue;
        }
        if (std::holds_alternative<core::SenderGone>(message)) {
            if (held) return std::move(*held);
            return playback_poll::Finished{};
        }
        break;  // nothing waiting yet
    }
    if (held) return std::move(*held);
    return playback_poll::Nothing{};
}

void cancel_comparison_playback(ComparisonPlayback& playback) {
    if (!playback.shared) return;
    playback.shared->cancelled.store(true);
    std::lock_guard lock(playback.shared->lock);
    if (playback.shared->process) playback.shared->process->kill();
}

core::Result<void> play_comparison(const std::filesystem::path& left, const std::filesystem::path& right,
                                   std::uint64_t left_start_ms, std::uint64_t right_start_ms, std::uint64_t duration_ms,
                                   PlaybackShared& shared, core::ChannelSender<PlaybackMessage>& sender) {
    if (shared.cancelled.load()) return core::success();
    if (auto holds = check_clip_holds(left, left_start_ms, duration_ms); !holds) return holds;
    if (shared.cancelled.load()) return core::success();
    if (auto holds = check_clip_holds(right, right_start_ms, duration_ms); !holds) return holds;

    // The inputs are seeked in the file, so the graph cuts both from 0.
    const std::string graph =
        build_comparison_filter(0, 0, duration_ms, kPlaybackFps, kPlaybackSideWidth, kPlaybackSideHeight);
    const std::uint64_t frame_limit = playback_frame_limit(duration_ms);

    auto command = ffmpeg_command();
    if (!command) return command.take_error();
    command->arg("-nostdin");
    command->args_of("-ss", time_text(left_start_ms));
    push_clip_input(*command, left);
    command->args_of("-ss", time_text(right_start_ms));
    push_clip_input(*command, right);
    command->args_of("-filter_complex_threads", "2", "-filter_complex", graph, "-map", "[out]", "-frames:v",
                     std::to_string(frame_limit), "-c:v", "png", "-pix_fmt", "rgb24", "-threads", "1", "-f",
                     "image2pipe", "pipe:1");
    command->std_out = platform::StreamMode::Pipe;
    auto started = start_tool(*command);
    if (!started) return started.take_error();
    platform::ChildProcess& child = *started;

    {
        std::unique_lock lock(shared.lock);
        if (shared.cancelled.load()) {
            child.kill();
            lock.unlock();
            (void)child.wait();
            return core::success();
        }
        shared.process = &child;
    }

    PngStreamReader reader([&child](std::span<std::uint8_t> buffer) { return child.read_stdout(buffer); },
                           kPlaybackFrameLimits);
    // Until the frame limit, the end of the stream, a stop or a receiver that
    // let go, each of them a success; the images go on as they are.
    const auto stop_before_read = [&](std::uint64_t read) { return shared.cancelled.load() || read >= frame_limit; };
    const auto frame_of = [](std::uint64_t, std::string image) -> std::optional<PlaybackMessage> {
        return playback_message::Frame{std::move(image)};
    };
    auto pumped = pump_png_frames<PlaybackMessage>(reader, sender, {stop_before_read, frame_of});
    child.close_stdout();

    bool was_stored = false;
    {
        std::lock_guard lock(shared.lock);
        was_stored = shared.process != nullptr;
        shared.process = nullptr;
    }
    if (!was_stored) return core::Error{kPlaybackEndedUnexpectedly};

    const bool cancelled = shared.cancelled.load();
    if (!pumped || cancelled) child.kill();
    auto code = child.wait();
    if (!code) return code.take_error();
    if (cancelled) return core::success();
    if (!pumped) return pumped.take_error();
    if (*code == 0 && pumped->images_read > 0) return core::success();
    return core::Error{kPlaybackFailed};
}

}  // namespace media
