#include "recording_tools/replay_save.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "media/clip_library.h"
#include "media/probe.h"
#include "media/replay_commands.h"
#include "media/runner.h"
#include "platform/fs.h"

namespace recording_tools {

namespace {

// The name of the newest complete segment a save may take.
core::Result<std::string> choose_target(ReplayShared& shared) {
    const std::filesystem::path& folder = shared.session_dir.path();
    if (!shared.running.load(std::memory_order_acquire)) {
        auto names = TRY(list_replay_segments(folder));
        if (names.empty()) return core::Error{kReplayFilling};
        return names.back();
    }
    const std::uint32_t frames = shared.frames_written.load();
    if (frames == 0) return core::Error{kReplayFilling};
    const std::string target = replay_segment_name(replay_target_segment(frames));
    const auto deadline = std::chrono::steady_clock::now() + kTargetWait;
    for (;;) {
        // Read before the listing: a buffer that ended before it has closed
        // its last segment, so the target is then complete once listed.
        const bool ended = !shared.running.load(std::memory_order_acquire);
        auto names = TRY(list_replay_segments(folder));
        // FFmpeg opens a segment only after it has closed the one before.
        if (!names.empty() && names.back() > target) return target;
        if (ended && std::binary_search(names.begin(), names.end(), target)) return target;
        if (std::chrono::steady_clock::now() >= deadline) return core::Error{kReplayTargetLate};
        std::this_thread::sleep_for(kTargetPoll);
    }
}

// A second name for the segment's data: pruning may then delete the
// session's name without touching ours, and nothing is copied. Where the
// file system has no hard links, a plain copy.
core::Result<void> copy_segment(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    if (!ec) return core::success();
    ec.clear();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec);
    if (ec)
        return platform::system_error(
            "Could not copy " + platform::path_to_utf8(from) + " to " + platform::path_to_utf8(to), ec.value());
    return core::success();
}

core::Result<void> write_list(const std::filesystem::path& path, const std::string& text) {
    // The save folder is new, so the list cannot exist yet.
    platform::File file = TRY(platform::create_new_file(path));
    TRY(platform::write_all(file, text, path));
    return file.close();
}

// Copies the last segments up to the target into the save folder and
// writes their list, all under the session's lock.
core::Result<void> copy_segments(ReplayShared& shared, const std::string& target, std::uint64_t seconds,
                                 const std::filesystem::path& save_folder) {
    const std::filesystem::path& folder = shared.session_dir.path();
    return shared.segment_lock.with_lock([&]() -> core::Result<void> {
        auto names = TRY(list_replay_segments(folder));
        // A segment begun while the save waited is newer than the moment
        // asked for.
        names.erase(std::upper_bound(names.begin(), names.end(), target), names.end());
        if (names.empty()) return core::Error{kReplayFilling};
        const std::size_t wanted = static_cast<std::size_t>(seconds - seconds / 2);
        const std::size_t first = names.size() > wanted ? names.size() - wanted : 0;
        std::string list;
        for (std::size_t i = first; i < names.size(); ++i) {
            TRY(copy_segment(folder / names[i], save_folder / names[i]));
            list += "file '" + names[i] + "'\n";
        }
        return write_list(save_folder / media::kReplayListName, list);
    });
}

core::Result<core::Uuid> save(const std::shared_ptr<ReplayShared>& shared, const std::filesystem::path& clips_folder,
                              std::uint64_t seconds) {
    if (seconds != 30 && seconds != 60 && seconds != 90) return core::Error{kReplayLengthRefused};
    const std::string target = TRY(choose_target(*shared));
    // Removed on every way out, whatever the result.
    WorkDir save_folder = TRY(create_work_dir(shared->session_dir.path()));
    TRY(copy_segments(*shared, target, seconds, save_folder.path()));
    return assemble_replay_clip(clips_folder, save_folder.path());
}

}  // namespace

std::uint64_t replay_target_segment(std::uint32_t frames_written) {
    return frames_written == 0 ? 0 : (std::uint64_t{frames_written} - 1) / kSegmentFrames;
}

core::Result<core::Uuid> save_replay(std::shared_ptr<ReplayShared> shared, const std::filesystem::path& clips_folder,
                                     std::uint64_t seconds) {
    try {
        return save(shared, clips_folder, seconds);
    } catch (...) {
        return core::Error{kReplayUnavailable};
    }
}

core::Result<core::Uuid> assemble_replay_clip(const std::filesystem::path& clips_folder,
                                              const std::filesystem::path& save_folder) {
    const core::Uuid id = core::Uuid::random_v4();
    std::error_code ec;
    // FFmpeg runs inside the save folder: the output must not be relative.
    const std::filesystem::path partial =
        std::filesystem::absolute(clips_folder / (id.hyphenated() + ".partial.mp4"), ec);
    if (ec)
        return platform::system_error("Could not resolve the clips folder " + platform::path_to_utf8(clips_folder),
                                      ec.value());

    auto made = [&]() -> core::Result<core::Uuid> {
        media::ToolCommand command = TRY(media::replay_join_command(save_folder, partial));
        const int exit_code = TRY(media::run_silent(std::move(command)));
        if (exit_code != 0) return core::Error{kReplaySaveFailed};
        auto probe = TRY(media::probe_clip(partial));
        TRY(media::publish_clip(partial, media::clip_path(clips_folder, id), probe.duration_ms, {}));
        return id;
    }();
    if (!made) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    }
    return made;
}

}  // namespace recording_tools
