#include "review_tools/frame_decoder.h"

#include <atomic>

#include "media/relay_input.h"
#include "media/runner.h"
#include "platform/process.h"
#include "review_tools/media_relay.h"

namespace review_tools {

bool has_png_signature(std::string_view bytes) {
    constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    return bytes.size() >= signature.size() && bytes.substr(0, signature.size()) == signature;
}

namespace {

core::Result<std::string, ReviewFailure> decode_through(MediaRelay& relay, const std::shared_ptr<ReviewMedia>& media,
                                                        std::uint64_t at_ms, const StillOptions& options) {
    auto command = media::ffmpeg_command();
    if (!command.ok()) return ReviewFailure{command.error().message};
    // One decoding thread: frame threads each hold a frame back, so FFmpeg
    // would read that many frames past the one it needs.
    command->args_of("-threads", "1");
    add_relay_input_args(relay, *command, at_ms, options.relay_read);
    media::push_review_still_output(*command);
    command->std_in = platform::StreamMode::Null;
    command->std_out = platform::StreamMode::Pipe;
    command->std_err = platform::StreamMode::Null;

    // Read no further than the limit: a larger output is a failure anyway.
    std::string output;
    bool too_large = false;
    platform::RunOptions run_options;
    run_options.time_limit = options.run;
    run_options.on_stdout = [&](std::string_view bytes) {
        if (output.size() + bytes.size() > review_frame_limit) {
            too_large = true;
            return false;
        }
        output.append(bytes);
        return true;
    };
    auto run = platform::run_process(command->to_spec(), run_options);
    if (!run.ok()) return ReviewFailure{run.error().message};

    if (auto stored = relay.take_error()) return std::move(*stored);
    if (!media->alive()) return ReviewFailure{std::string(review_closed_text)};
    if (run->end == platform::RunEnd::Exited && run->exit_code == 0 && !too_large) return output;
    return ReviewFailure{std::string(frame_decode_failed_text)};
}

}  // namespace

core::Result<std::string, ReviewFailure> decode_review_frame(const std::shared_ptr<ReviewMedia>& media,
                                                             std::uint64_t at_ms, const StillOptions& options) {
    auto relay = start_media_relay(media, options.peer_owner);
    if (!relay.ok()) return ReviewFailure{relay.error().message};
    auto decoded = decode_through(*relay, media, at_ms, options);
    if (options.relay_end) {
        // It waits its turn when every worker is busy; only a job refused
        // (no thread could be made, or the workers are ending) lets go of the
        // relay here, on this thread, once `start` has let go of its lock.
        (void)options.relay_end->start(
            [held = std::make_shared<MediaRelay>(std::move(relay).value())]() mutable { held.reset(); });
    }
    return decoded;
}

core::Result<std::string, ReviewFailure> decode_review_frame_near(const std::shared_ptr<ReviewMedia>& media,
                                                                  std::uint64_t at_ms, std::uint64_t duration_ms,
                                                                  const StillOptions& options) {
    auto bytes = decode_review_frame(media, at_ms, options);
    if (!bytes.ok()) return bytes;
    if (bytes->empty() && at_ms < duration_ms && duration_ms - at_ms <= review_end_margin_ms) {
        const std::uint64_t retry_at = duration_ms > review_end_margin_ms ? duration_ms - review_end_margin_ms : 0;
        bytes = decode_review_frame(media, retry_at, options);
        if (!bytes.ok()) return bytes;
    }
    if (has_png_signature(*bytes)) return bytes;
    return ReviewFailure{std::string(no_frame_text)};
}

}  // namespace review_tools
