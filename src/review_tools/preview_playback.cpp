#include "review_tools/preview_playback.h"

#include <atomic>
#include <thread>
#include <utility>

#include "media/relay_input.h"
#include "media/runner.h"
#include "platform/process.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/media_relay.h"
#include "review_tools/review_rules.h"

namespace review_tools {

namespace {

std::atomic<int> g_decoders{0};

struct DecoderInput {
    MediaRelay relay;
    media::ToolCommand command;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    core::ChannelSender<PlaybackMessage> frames;
};

void review_preview_decoder(DecoderInput input) {
    struct Counted {
        Counted() { g_decoders.fetch_add(1); }
        ~Counted() { g_decoders.fetch_sub(1); }
    } counted;

    add_relay_input_args(input.relay, input.command, input.start_ms);
    media::push_review_preview_output(input.command);
    input.command.std_in = platform::StreamMode::Null;
    input.command.std_out = platform::StreamMode::Pipe;
    input.command.std_err = platform::StreamMode::Null;

    std::optional<std::string> outcome;
    auto child = media::start_tool(input.command);
    if (!child.ok()) {
        outcome = child.error().message;
    } else {
        media::PngStreamReader reader([&](std::span<std::uint8_t> buffer) { return child->read_stdout(buffer); },
                                      review_png_limits);
        // Each frame goes with its position, until one lies past the end or
        // the screen let go.
        const auto frame_of = [&](std::uint64_t n, std::string image) -> std::optional<PlaybackMessage> {
            const std::uint64_t at = preview_frame_position(input.start_ms, n);
            if (at >= input.end_ms) return std::nullopt;
            return PlaybackFrame{at, std::vector<std::uint8_t>(image.begin(), image.end())};
        };
        auto pumped = media::pump_png_frames<PlaybackMessage>(reader, input.frames, {nullptr, frame_of});
        if (!pumped.ok()) outcome = pumped.error().message;
        const bool stream_ended = pumped.ok() && pumped->stream_ended;
        child->close_stdout();
        if (!stream_ended) child->kill();
        auto code = child->wait();
        if (stream_ended && (!code.ok() || *code != 0)) outcome = std::string(decoder_unfinished_text);
    }

    if (auto stored = input.relay.take_error()) {
        std::visit([&](auto& error) { (void)input.frames.send(PlaybackMessage{std::move(error)}); }, *stored);
    } else if (outcome) {
        (void)input.frames.send(PlaybackMessage{std::move(*outcome)});
    }
    // The relay and the sender go here: its threads stop, the channel closes.
}

bool access_lost(unsigned status) {
    return status == 401 || status == 403 || status == 404 || status == 410 || status == 428;
}

}  // namespace

core::Result<Playback, std::string> start_review_playback(std::shared_ptr<ReviewMedia> media, std::uint64_t start_ms,
                                                          std::uint64_t duration_ms) {
    auto command = media::ffmpeg_command();
    if (!command.ok()) return command.error().message;
    auto relay = start_media_relay(std::move(media));
    if (!relay.ok()) return relay.error().message;
    auto [sender, receiver] = core::make_bounded_channel<PlaybackMessage>(1);
    Playback playback{std::move(receiver), std::chrono::steady_clock::now() - std::chrono::milliseconds(100),
                      relay->running()};
    try {
        std::thread(review_preview_decoder, DecoderInput{std::move(relay).value(), std::move(command).value(), start_ms,
                                                         duration_ms, std::move(sender)})
            .detach();
    } catch (const std::system_error& error) {
        return std::string("Could not start the review preview (") + error.what() + ").";
    }
    return playback;
}

bool pump_review_playback(ReviewWorkspace& workspace, std::chrono::steady_clock::time_point now) {
    if (!workspace.view().playback) return false;
    if (now - workspace.view().playback->last_frame_at < preview_frame_gap) return false;
    auto taken = edit(workspace).playback->frames.try_receive();
    if (std::holds_alternative<core::ChannelEmpty>(taken)) return false;
    if (std::holds_alternative<core::SenderGone>(taken)) {
        stop_review_playback(workspace);
        return true;
    }
    auto& message = std::get<PlaybackMessage>(taken);
    if (auto* frame = std::get_if<PlaybackFrame>(&message)) {
        edit(workspace).playback->last_frame_at = now;
        edit(workspace).position_ms = frame->at_ms;
        edit(workspace).frame = std::move(frame->png);
    } else if (auto* text = std::get_if<std::string>(&message)) {
        edit(workspace).message = std::move(*text);
        stop_review_playback(workspace);
    } else {
        auto& error = std::get<api::ApiError>(message);
        if (access_lost(error.status)) {
            renew_session_flag(workspace);
            edit(workspace).clip_media.reset();
            edit(workspace).frame.reset();
            edit(workspace).snapshot.reset();
            edit(workspace).draft.reset();
            edit(workspace).draft_text_active = false;
        }
        edit(workspace).message = error.message;
        edit(workspace).media_error = std::move(error);
        stop_review_playback(workspace);
    }
    return true;
}

int preview_decoders_running() { return g_decoders.load(); }

}  // namespace review_tools
