/*
 * Runs an instant-replay session: captured frames pass through a queue to FFmpeg, which writes
 * numbered segment files, while older segments are deleted along the way. The capture loop feeds
 * the queue, and the queue's own thread prunes and writes to the pipe, so the two sides meet in
 * the shared state through atomics and the segment lock. A session folder must be prepared before
 * a run, and one run at a time may use its state. The rest recognises segment and session names
 * strictly, so that pruning and the start-up clean-up delete just what matches.
 */
#include "recording_tools/replay_buffer.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "capture/capture_loop.h"
#include "capture/frame_writer.h"
#include "capture/window_source.h"
#include "core/system_words.h"
#include "media/replay_commands.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/window_capture.h"
#include "settings/app_data.h"

namespace recording_tools {

namespace {

// As for a recording: a deep pipe lets FFmpeg's reads and our writes
// overlap.
constexpr std::size_t kPipeBytes = 1u << 20;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Clears `running` on every way out of a run that set it.
class RunningMark {
  public:
    explicit RunningMark(std::atomic<bool>& running) : m_running(running) {}
    // Release order pairs with the exchange in run_replay_buffer, so the next run on this state
    // sees what this one wrote.
    ~RunningMark() { m_running.store(false, std::memory_order_release); }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

  private:
    std::atomic<bool>& m_running;
};

// Sets up capture, encoder and queue in that order, runs the capture loop, then takes them down
// and chooses which error to report. The queue's callback refers to `writer`, and that one to
// `ffmpeg`, so both are declared before the queue and outlive it.
core::Result<void> buffer_session(const std::shared_ptr<ReplayShared>& shared, const platform::GameWindow& game,
                                  const std::atomic<bool>& stop, std::atomic<std::uint32_t>& frame_counter) {
    auto capture = TRY(platform::WindowCapture::open(game));
    const platform::FrameSize size = capture->size();
    // Four bytes a pixel: 1920 x 1080 gives 8294400 bytes. The cast comes first so that the
    // product is computed as size_t.
    const std::size_t frame_bytes = static_cast<std::size_t>(size.width) * size.height * 4;
    const std::size_t depth = capture::QueuedFrameWriter::depth_for(frame_bytes);
    // Frames go from the server's read to the pipe without a copy of ours:
    // enough buffers for a full queue, the frame being written and the next
    // read.
    capture->allow_buffers(depth + 2);
    // `capture` is empty after this move, so its size and buffer count had to be settled above.
    auto source = std::make_unique<capture::WindowFrameSource>(std::move(capture));

    media::ToolCommand command =
        TRY(media::replay_segment_command(size.width, size.height, shared->session_dir.path()));
    platform::ChildProcess ffmpeg = TRY(media::start_tool(command));
    if (!ffmpeg.has_stdin()) return core::Error{kNoReplayInput};
    (void)ffmpeg.enlarge_stdin_pipe(kPipeBytes);

    ReplayWriter writer(shared, frame_bytes,
                        [&ffmpeg](std::span<const std::uint8_t> bytes) { return ffmpeg.write_stdin(bytes); });
    // Pruning and the pipe writes run on the queue's thread, so neither
    // holds up the capture clock.
    capture::QueuedFrameWriter queue(frame_bytes, depth, [&writer](std::span<const std::uint8_t> bytes) {
        return write_replay_frame(writer, bytes);
    });

    auto looped = capture::capture_replay_frames(*source, stop, frame_counter, queue, std::nullopt);
    // Three endings: a clean loop still has queued frames to deliver, and failing to do so becomes
    // the session's error. A queue that failed is finished with its result dropped, because
    // `looped` already holds an error. Any other capture error gives up the queued frames.
    if (looped) {
        auto drained = queue.finish();
        if (!drained) looped = drained.take_error();
    } else if (queue.failed()) {
        (void)queue.finish();
    } else {
        // Unblocks a write stuck on a full pipe before the queue goes.
        ffmpeg.kill();
        queue.abandon();
    }
    // End of input: FFmpeg closes the open segment and exits.
    ffmpeg.close_stdin();
    // After a failure the encoder is not left to finish by itself, so the wait below cannot hang
    // on it.
    if (!looped) ffmpeg.kill();
    source.reset();

    auto exit_code = ffmpeg.wait();
    if (!exit_code) return exit_code.take_error();
    // Read after the wait, so a stop raised while FFmpeg was finishing still counts. With a stop,
    // a non-zero exit code alone is not reported as a failure.
    const bool stopped = stop.load();
    if (!looped) {
        if (stopped && frame_counter.load() == 0) return core::success();
        // FFmpeg stopped reading: its own failure is the cause, not the
        // broken pipe the write then met.
        if (writer.input_failed && *exit_code != 0 && !stopped) return core::Error{kReplayEncodeFailed};
        return looped.take_error();
    }
    if (*exit_code != 0 && !stopped) return core::Error{kReplayEncodeFailed};
    return core::success();
}

}  // namespace

std::optional<std::filesystem::path> replay_buffer_dir() {
    auto base = settings::app_data_dir();
    if (!base) return std::nullopt;
    return *base / "Replay buffer";
}

core::Result<std::shared_ptr<ReplayShared>> prepare_replay_session() {
    auto base = replay_buffer_dir();
    if (!base) return core::Error{core::kSystemWords.work_folders_unavailable};
    WorkDir folder = TRY(create_work_dir(*base));
    return std::make_shared<ReplayShared>(std::move(folder));
}

core::Result<void> run_replay_buffer(std::shared_ptr<ReplayShared> shared, const platform::GameWindow& game,
                                     const std::atomic<bool>& stop, std::atomic<std::uint32_t>& frame_counter) {
    // The exchange sets the flag and tells whether it was set before, so of two simultaneous
    // callers one gets through. The mark is made after this test; otherwise the refused caller
    // would clear the flag of the run in progress.
    if (shared->running.exchange(true)) return core::Error{kReplayAlreadyBuffering};
    RunningMark mark(shared->running);
    // A closed pipe must come back as a write error, not end the program.
    platform::ignore_sigpipe();
    try {
        return buffer_session(shared, game, stop, frame_counter);
    } catch (...) {
        // An internal fault (out of memory, most likely): the session ends
        // with the buffer's own sentence rather than ending the program.
        return core::Error{kReplayUnavailable};
    }
}

ReplayWriter::ReplayWriter(std::shared_ptr<ReplayShared> shared_state, std::size_t bytes_per_frame, WriteBytes input)
    : input_pipe(std::move(input)),
      frame_bytes(bytes_per_frame),
      shared(std::move(shared_state)),
      next_prune(std::chrono::steady_clock::now()) {}

// Called on the queue's thread for each piece of data. A failed prune returns before the write and
// leaves `input_failed` unset, so buffer_session reports the deletion error and not an encoding
// failure.
core::Result<void> write_replay_frame(ReplayWriter& writer, std::span<const std::uint8_t> bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= writer.next_prune) {
        core::Result<void> pruned = core::success();
        try {
            pruned = prune_replay_segments(*writer.shared);
        } catch (...) {
            // The lock is poisoned now; this runs on the writer's thread,
            // which an exception must not leave.
            pruned = core::Error{kReplayUnavailable};
        }
        if (!pruned) return pruned;
        // Counted from the time before the prune, and moved on only after success.
        writer.next_prune = now + kPruneInterval;
    }
    if (auto written = writer.input_pipe(bytes); !written) {
        writer.input_failed = true;
        return written.take_error();
    }
    // Pieces need not match frames. With 100-byte frames, two pieces of 60 bytes count no frame
    // and then one, leaving 20 pending. `frame_bytes` must not be zero.
    writer.pending_bytes += bytes.size();
    writer.shared->frames_written.fetch_add(static_cast<std::uint32_t>(writer.pending_bytes / writer.frame_bytes));
    writer.pending_bytes %= writer.frame_bytes;
    return core::success();
}

core::Result<void> prune_replay_segments(ReplayShared& shared) {
    const std::filesystem::path& folder = shared.session_dir.path();
    // An error returned from here leaves the lock usable; an exception, such as running out of
    // memory, poisons it for later holders.
    return shared.segment_lock.with_lock([&]() -> core::Result<void> {
        auto names = TRY(list_replay_segments(folder));
        if (names.size() <= kSegmentsKept) return core::success();
        // The list is ascending, so the oldest come first: with 50 segments the excess is 3 and
        // entries 0 to 2 go. A deletion that fails ends the pass, and the remaining files wait for
        // another call.
        const std::size_t excess = names.size() - kSegmentsKept;
        for (std::size_t i = 0; i < excess; ++i) {
            std::error_code ec;
            std::filesystem::remove(folder / names[i], ec);
            if (ec)
                return platform::system_error("Could not delete " + platform::path_to_utf8(folder / names[i]),
                                              ec.value());
        }
        return core::success();
    });
}

bool is_segment_name(std::string_view name) {
    constexpr std::string_view prefix = "segment-";
    constexpr std::string_view suffix = ".mp4";
    // 8 characters of prefix, 8 digits and 4 of suffix make 20. Checking the length first also
    // keeps the iterator offsets below within the name.
    if (name.size() != 20 || !name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    return std::all_of(name.begin() + 8, name.begin() + 16, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> is_segment_file(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    // Looks at the entry itself and does not follow a link, so a link named like a segment is left
    // out.
    auto status = entry.symlink_status(ec);
    if (ec) return std::nullopt;
    if (status.type() == std::filesystem::file_type::directory || status.type() == std::filesystem::file_type::symlink)
        return std::nullopt;
    std::string name = platform::path_to_utf8(entry.path().filename());
    if (!is_segment_name(name)) return std::nullopt;
    return name;
}

core::Result<std::vector<std::string>> list_replay_segments(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return platform::system_error("Could not list " + platform::path_to_utf8(folder), ec.value());
    std::vector<std::string> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return platform::system_error("Could not list " + platform::path_to_utf8(folder), ec.value());
        if (auto name = is_segment_file(*it)) names.push_back(std::move(*name));
    }
    // Directory order is unspecified, and pruning relies on oldest first. The zero padding makes
    // byte order match number order: 00000009 sorts before 00000010.
    std::sort(names.begin(), names.end());
    return names;
}

// Eight digits is a minimum width: numbers up to 99999999 give names that is_segment_name accepts,
// and larger ones grow longer.
std::string replay_segment_name(std::uint64_t number) { return fmt::format("segment-{:08}.mp4", number); }

core::Result<std::vector<std::filesystem::path>> replay_session_dirs(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return platform::system_error("Could not list " + platform::path_to_utf8(folder), ec.value());
    std::vector<std::filesystem::path> dirs;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        auto status = it->symlink_status(entry_ec);
        // A link to a folder reports as a link here, so the clean-up does not enter or remove its
        // target.
        if (entry_ec || status.type() != std::filesystem::file_type::directory) continue;
        const std::string name = platform::path_to_utf8(it->path().filename());
        if (name.size() != 32 || !std::all_of(name.begin(), name.end(), is_hex_digit)) continue;
        dirs.push_back(it->path());
    }
    return dirs;
}

// Nothing here tells a session in use from a leftover one, so it has to run before this start's
// first session is prepared.
void clean_replay_sessions() {
    auto folder = replay_buffer_dir();
    if (!folder || !is_real_directory(*folder)) return;
    auto sessions = replay_session_dirs(*folder);
    if (!sessions) return;
    for (const auto& session : *sessions) {
        // Save folders follow the same naming rule one level down and go before the session that
        // holds them. If they cannot be listed, removing the session is still tried.
        if (auto saves = replay_session_dirs(session)) {
            for (const auto& save : *saves) (void)remove_work_dir(save);
        }
        (void)remove_work_dir(session);
    }
}

}  // namespace recording_tools
