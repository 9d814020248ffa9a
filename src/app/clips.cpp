#include "app/clips.h"

#include <algorithm>

namespace app {

void ClipLibrary::reload() {
    if (clips_folder) local_clips = media::scan_clip_library(*clips_folder);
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
