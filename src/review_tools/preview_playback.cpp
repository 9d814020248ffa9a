#include "review_tools/preview_playback.h"

#include <system_error>
#include <utility>

#include "media/relay_input.h"
#include "media/runner.h"
#include "review_tools/frame_decoder.h"
#include "review_tools/media_relay.h"
#include "review_tools/review_rules.h"

namespace review_tools {

namespace {

// FFmpeg's own failure: a refused image, or a stream that ended on an
// error. An early stop (past the end) is none.
std::optional<ReviewFailure> decoder_failure(media::PlayerEnd& end) {
    if (auto* not_started = std::get_if<media::player_end::NotStarted>(&end))
        return std::move(not_started->error.message);
    auto& ran = std::get<media::player_end::Ran>(end);
    if (!ran.pumped) return ran.pumped.take_error().message;
    if (ran.pumped->stream_ended && (!ran.exit_code || *ran.exit_code != 0))
        return std::string(decoder_unfinished_text);
    return std::nullopt;
}

// What the relay fetched beyond the point where the reviewer stops the
// preview is wasted, and a whole chunk is seconds of a light recording; so
// a piece of the preview holds about half a second of the recording at its
// mean rate (a sharp recording's pieces stay whole chunks). The panel is
// then asked about twice a second played: not more often than for a sharp
// recording.
constexpr std::uint64_t preview_piece_ms = 500;

bool access_lost(unsigned status) {
    return status == 401 || status == 403 || status == 404 || status == 410 || status == 428;
}

}  // namespace

core::Result<Playback, std::string> start_review_playback(std::shared_ptr<ReviewMedia> media, std::uint64_t start_ms,
                                                          std::uint64_t duration_ms,
                                                          std::shared_ptr<platform::Workers> threads,
                                                          const PreviewOptions& options) {
    auto command = media::ffmpeg_command();
    if (!command.ok()) return command.error().message;
    const std::uint64_t total = media->total();
    auto started_relay = start_media_relay(std::move(media), options.peer_owner);
    if (!started_relay.ok()) return started_relay.error().message;
    if (duration_ms > 0) started_relay->limit_pieces(total / duration_ms * preview_piece_ms);
    // The run holds the relay: it serves FFmpeg until the run ends.
    auto relay = std::make_shared<MediaRelay>(std::move(started_relay).value());

    media::PlayerJob<ReviewFailure> job;
    job.channel_room = 1;
    job.limits = review_png_limits;
    job.frame_limit = preview_frame_count(start_ms, duration_ms);
    // The relay's input options may ask FFmpeg what it knows first: on the
    // player's thread.
    job.command = [command = std::move(command).value(), relay, start_ms,
                   read_timeout = options.relay_read](const std::atomic<bool>&) mutable {
        add_relay_input_args(*relay, command, start_ms, read_timeout);
        media::push_review_preview_output(command);
        command.std_in = platform::StreamMode::Null;
        command.std_err = platform::StreamMode::Null;
        return core::Result<media::ToolCommand>(std::move(command));
    };
    job.report = [relay](media::PlayerEnd end) -> std::optional<ReviewFailure> {
        auto failure = decoder_failure(end);
        if (auto stored = relay->take_error()) return stored;
        return failure;
    };
    auto player = media::start_player(std::move(job), std::move(threads));
    if (!player.ok()) {
        return std::string("Could not start the review preview (") +
               std::generic_category().message(player.error().system_code) + ").";
    }
    const auto now = std::chrono::steady_clock::now();
    return Playback{std::move(player).value(), now - std::chrono::milliseconds(100), start_ms, now + options.stall,
                    options.stall};
}

bool pump_review_playback(ReviewWorkspace& workspace, std::chrono::steady_clock::time_point now) {
    if (!workspace.view().playback) return false;
    if (now - workspace.view().playback->last_frame_at < preview_frame_gap) return false;
    auto taken = edit(workspace).playback->player.take();
    if (std::holds_alternative<core::ChannelEmpty>(taken)) {
        // A frame waiting in the channel is progress, however late it is
        // taken (the pump may not have run meanwhile); only an empty one
        // counts against the limit.
        if (now < workspace.view().playback->stall_deadline) return false;
        edit(workspace).message = std::string(preview_stalled_text);
        stop_review_playback(workspace);
        return true;
    }
    if (std::holds_alternative<core::SenderGone>(taken)) {
        stop_review_playback(workspace);
        return true;
    }
    auto& message = std::get<PreviewPlayer::Message>(taken);
    if (auto* frame = std::get_if<media::player_message::Frame>(&message)) {
        edit(workspace).playback->last_frame_at = now;
        edit(workspace).playback->stall_deadline = now + workspace.view().playback->stall_limit;
        edit(workspace).position_ms = preview_frame_position(workspace.view().playback->start_ms, frame->index);
        edit(workspace).frame = std::move(frame->png);
        return true;
    }
    auto& failure = std::get<ReviewFailure>(message);
    if (auto* text = std::get_if<std::string>(&failure)) {
        edit(workspace).message = std::move(*text);
        stop_review_playback(workspace);
    } else {
        auto& error = std::get<api::ApiError>(failure);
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

}  // namespace review_tools
