#pragma once
// The instant-replay buffer: while it is on, the game window is encoded
// without pause into two-second MP4 segments in a session folder of its
// own, and only the newest 47 segments stay. A replay save
// (replay_save.h) copies the newest of them out and joins them into a clip.
//
//   <app data>/Replay buffer/<session: 32 hex digits>/
//       segment-00000000.mp4, segment-00000001.mp4, ...
//       <save folder: 32 hex digits>/   while a save runs
//
// A session's state is shared by the shell, the buffer's worker and any
// save; the folder goes when the last of them lets go. Folders left behind
// by a crash are removed at the next start.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/game_window.h"
#include "recording_tools/work_dir.h"

namespace recording_tools {

inline constexpr std::uint32_t kSegmentFrames = 60;  // two seconds at 30 frames a second
// 45 segments make the longest save (90 s); one more is the segment a save
// waits for, and one more is the one FFmpeg is writing.
inline constexpr std::size_t kSegmentsKept = 47;
inline constexpr std::chrono::seconds kPruneInterval{1};

inline constexpr const char* kReplayAlreadyBuffering = "Replay is already buffering.";
inline constexpr const char* kNoReplayInput = "FFmpeg could not open replay input.";
inline constexpr const char* kReplayEncodeFailed = "FFmpeg could not finish replay buffering.";
inline constexpr const char* kReplayUnavailable = "The replay buffer is unavailable.";

// The lock over a session's set of segment files. A holder that leaves by
// an exception may have left the set half-changed, so the lock then stays
// poisoned: every later holder fails with "The replay buffer is
// unavailable." instead of working on a set it cannot trust.
class SegmentLock {
  public:
    // Runs `work` (returning a core::Result) with the lock held.
    template <class Work>
    auto with_lock(Work&& work) -> decltype(work()) {
        std::lock_guard guard(m_mutex);
        if (m_poisoned) return core::Error{kReplayUnavailable};
        try {
            return work();
        } catch (...) {
            m_poisoned = true;
            throw;
        }
    }
    bool poisoned() {
        std::lock_guard guard(m_mutex);
        return m_poisoned;
    }

  private:
    std::mutex m_mutex;
    bool m_poisoned = false;
};

struct ReplayShared {
    explicit ReplayShared(WorkDir folder) : session_dir(std::move(folder)) {}

    // Removed with its segments when the last holder lets go.
    WorkDir session_dir;
    // Whole frames delivered to FFmpeg's input since the session began.
    std::atomic<std::uint32_t> frames_written{0};
    // Pruning holds it while it lists and deletes, a save while it lists
    // and copies.
    SegmentLock segment_lock;
    // True while `run_replay_buffer` runs on this state.
    std::atomic<bool> running{false};
};

// "<app data>/Replay buffer" (not created); none without an application-data
// folder.
std::optional<std::filesystem::path> replay_buffer_dir();

// Creates a new session folder and its shared state, or the error to show.
core::Result<std::shared_ptr<ReplayShared>> prepare_replay_session();

// Runs one buffering session to its end: captures the game window and feeds
// the segment encode until the stop flag is raised or the capture ends (the
// window goes, hides, shrinks to nothing, changes size or shows nothing new
// for 5 s). A stop before any frame is a quiet success. Never throws.
core::Result<void> run_replay_buffer(std::shared_ptr<ReplayShared> shared, const platform::GameWindow& game,
                                     const std::atomic<bool>& stop, std::atomic<std::uint32_t>& frame_counter);

// The frame sink in front of FFmpeg's input: prunes old segments at most
// once a second, then writes the frame and counts it.
struct ReplayWriter {
    using WriteBytes = std::function<core::Result<void>(std::span<const std::uint8_t>)>;

    ReplayWriter(std::shared_ptr<ReplayShared> shared, std::size_t frame_bytes, WriteBytes input);

    WriteBytes input_pipe;  // writes every byte or fails
    std::size_t frame_bytes;
    std::size_t pending_bytes = 0;  // of a frame not yet whole
    std::shared_ptr<ReplayShared> shared;
    std::chrono::steady_clock::time_point next_prune;
    // Set when writing to the pipe failed, that is FFmpeg stopped reading
    // (as opposed to pruning failing).
    bool input_failed = false;
};
core::Result<void> write_replay_frame(ReplayWriter& writer, std::span<const std::uint8_t> bytes);

// Deletes all but the newest 47 segments of the session, under its lock.
core::Result<void> prune_replay_segments(ReplayShared& shared);

// "segment-" + 8 digits + ".mp4": exactly what the segment encode writes.
bool is_segment_name(std::string_view name);
// The entry's name when it is a segment file (not a folder, not a link).
std::optional<std::string> is_segment_file(const std::filesystem::directory_entry& entry);
// The segment files of the folder, ascending (by bytes, which is by number).
core::Result<std::vector<std::string>> list_replay_segments(const std::filesystem::path& folder);
std::string replay_segment_name(std::uint64_t number);

// The real folders (no links) of the folder whose names are 32 hexadecimal
// digits, either case: session folders in the replay folder, save folders
// in a session folder. Unreadable entries are skipped.
core::Result<std::vector<std::filesystem::path>> replay_session_dirs(const std::filesystem::path& folder);

// Removes every leftover session folder with its save folders. Only those:
// anything else in the replay folder stays, and nothing is done when the
// replay folder is a link. Reports nothing; what cannot go stays until the
// next start.
void clean_replay_sessions();

}  // namespace recording_tools
