#pragma once
// The clips the shell shows: the local clip library, the member's panel
// evidence library, and the private previews opened in this session.

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "api/clip.h"
#include "core/uuid.h"
#include "media/clip_library.h"

namespace app {

struct ClipLibrary {
    // None when the folder could not be created at start-up.
    std::optional<std::filesystem::path> clips_folder;
    std::vector<media::LocalClip> local_clips;
    // The member's panel evidence library, last fetched.
    std::vector<api::Clip> panel_library;
    // Its account limit (0: none given).
    std::uint64_t panel_limit_bytes = 0;
    // Each preview file is deleted with its side file when its entry goes.
    std::vector<media::TemporaryClip> private_previews;

    // Scanning a large library takes seconds, so it runs on a worker
    // (`start_clip_scan`) while the window keeps answering: one scan at a
    // time, and one more when something changed while it ran. Only the
    // newest scan's list is taken.
    std::uint64_t scan_generation = 0;
    // The scan whose list `local_clips` holds.
    std::uint64_t listed_generation = 0;
    bool scan_running = false;
    bool rescan_wanted = false;

    // What a crash left half-written in the clips folder is swept on a
    // worker once the first frame is up (`sweep_clip_leftovers`): the
    // listing grows with the library. Ready once the sweep has ended;
    // invalid until it starts.
    std::shared_future<void> leftovers_swept;

    // Scans the clips folder again on this thread, when there is one, for a
    // caller that needs the list at once; a scan still running is then
    // older and its list is dropped.
    void reload();
    // Takes a worker's list when it is the newest scan; whether to start
    // the one more that was asked for meanwhile.
    bool take_scan(std::uint64_t generation, std::vector<media::LocalClip> clips);
    // Forgets a clip this program removed, until the next scan.
    void forget(const core::Uuid& id);
    // The clip is in the local library (and the folder is known).
    bool has_local_clip(const core::Uuid& id) const;
    // The clip's file, only for a clip of the local library.
    std::optional<std::filesystem::path> local_clip_path(const core::Uuid& id) const;
};

}  // namespace app
