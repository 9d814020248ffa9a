#include "capture/recording_job.h"

#include <optional>
#include <string>
#include <system_error>

#include "capture/capture_loop.h"
#include "capture/frame_writer.h"
#include "capture/window_source.h"
#include "media/clip_library.h"
#include "media/probe.h"
#include "media/runner.h"
#include "platform/process.h"

namespace capture {

namespace {

// A deep pipe lets FFmpeg's reads and our writes overlap instead of
// alternating every 64 KiB.
constexpr std::size_t kPipeBytes = 1u << 20;

core::Result<void> record_into(const RecordingJob& job, const core::Uuid& id, const std::filesystem::path& partial,
                               const std::function<void(bool)>& phase) {
    auto capture = TRY(platform::WindowCapture::open(job.game));
    const platform::FrameSize size = capture->size();
    const std::size_t frame_bytes = static_cast<std::size_t>(size.width) * size.height * 4;
    const std::size_t depth = QueuedFrameWriter::depth_for(frame_bytes);
    platform::WindowCapture& session = *capture;
    auto source = std::make_unique<WindowFrameSource>(std::move(capture));

    media::ToolCommand command = TRY(media::ffmpeg_command());
    command.args_of("-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                    std::to_string(size.width) + "x" + std::to_string(size.height), "-framerate", "30", "-i", "pipe:0");
    media::push_clip_encode_args(command, partial);
    command.std_in = platform::StreamMode::Pipe;
    command.std_out = platform::StreamMode::Null;
    command.std_err = platform::StreamMode::Null;

    platform::ChildProcess ffmpeg = TRY(media::start_tool(command));
    if (!ffmpeg.has_stdin()) return core::Error{kNoVideoInput};
    // The default pipe still works, only with more stalls.
    (void)ffmpeg.enlarge_stdin_pipe(kPipeBytes);

    // Frames travel from the server's shared memory into the pipe without a
    // copy of ours: the server reads each into a buffer the writer queues
    // with a hold, and the pipe takes references to its pages. A buffer is
    // reused only once FFmpeg must have read it, a pipe's worth of bytes
    // later; with enough buffers the loop never waits for one.
    const auto capacity = ffmpeg.stdin_pipe_capacity();
    const std::size_t pipe_bytes = capacity ? *capacity : kPipeBytes;
    session.allow_buffers(QueuedFrameWriter::buffers_for(frame_bytes, depth, pipe_bytes));
    QueuedFrameWriter writer(
        frame_bytes, depth, [&ffmpeg](std::span<const std::uint8_t> bytes) { return ffmpeg.splice_stdin(bytes); },
        pipe_bytes);

    auto looped = capture_clip_frames(*source, *job.stop, *job.frame_counter, writer, [&phase] { phase(false); });

    // Whether FFmpeg itself stopped reading: the write error is then only a
    // consequence, and FFmpeg's own exit says what went wrong.
    bool encoder_stopped_reading = false;
    if (looped) {
        auto drained = writer.finish();
        if (!drained) {
            looped = drained.take_error();
            encoder_stopped_reading = true;
        }
    } else {
        encoder_stopped_reading = writer.failed();
        if (encoder_stopped_reading) {
            (void)writer.finish();
        } else {
            // Unblocks a write stuck on a full pipe before the writer goes.
            ffmpeg.kill();
            writer.abandon();
        }
    }
    ffmpeg.close_stdin();
    source.reset();
    phase(true);

    auto exit_code = ffmpeg.wait();
    if (!exit_code) return exit_code.take_error();
    if (!looped) {
        if (encoder_stopped_reading && *exit_code != 0) return core::Error{kEncodeFailed};
        return looped.take_error();
    }
    if (*exit_code != 0) return core::Error{kEncodeFailed};
    auto probe = TRY(media::probe_clip(partial));
    return media::publish_clip(partial, media::clip_path(job.clips_folder, id), probe.duration_ms, {});
}

}  // namespace

core::Result<core::Uuid> record_clip(const RecordingJob& job, const std::function<void(bool)>& phase) {
    // A closed pipe must come back as a write error, not end the program.
    platform::ignore_sigpipe();

    const core::Uuid id = core::Uuid::random_v4();
    const std::filesystem::path partial = job.clips_folder / (id.hyphenated() + ".partial.mp4");
    auto recorded = record_into(job, id, partial, phase);
    if (!recorded) {
        // Whatever FFmpeg left under the partial name goes; the library is
        // unchanged after a failure.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return recorded.take_error();
    }
    return id;
}

void recording_worker(RecordingJob job, RecordingEvents events) {
    auto phase = [&events](bool capture_ended) {
        if (events.phase) events.phase(capture_ended);
    };
    core::Result<core::Uuid> result = record_clip(job, phase);
    if (events.finished) events.finished(std::move(result));
}

}  // namespace capture
