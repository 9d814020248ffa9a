/*
 * Keeps the local clip list in step with its folder, using generation numbers to tell a current
 * scan from an outdated one.
 */
#include "app/clips.h"

#include <algorithm>
#include <utility>

namespace app {

void ClipLibrary::reload() {
    if (!clips_folder) return;
    // A worker's scan started as 4 comes back when this is 5, so take_scan drops its list.
    listed_generation = ++scan_generation;
    local_clips = media::scan_clip_library(*clips_folder);
}

bool ClipLibrary::take_scan(std::uint64_t generation, std::vector<media::LocalClip> clips) {
    scan_running = false;
    if (generation == scan_generation) {
        local_clips = std::move(clips);
        listed_generation = generation;
    }
    // Answered for a dropped list too; the exchange clears the wish, so it starts only one scan.
    return std::exchange(rescan_wanted, false);
}

void ClipLibrary::forget(const core::Uuid& id) {
    std::erase_if(local_clips, [&](const media::LocalClip& clip) { return clip.id == id; });
}

bool ClipLibrary::has_local_clip(const core::Uuid& id) const {
    return clips_folder && std::any_of(local_clips.begin(), local_clips.end(),
                                       [&](const media::LocalClip& clip) { return clip.id == id; });
}

std::optional<std::filesystem::path> ClipLibrary::local_clip_path(const core::Uuid& id) const {
    if (!has_local_clip(id)) return std::nullopt;
    return *clips_folder / (id.hyphenated() + ".mp4");
}

}  // namespace app
