#pragma once
// The clips the shell shows: the local clip library, the member's panel
// evidence library, and the private previews opened in this session.

#include <filesystem>
#include <optional>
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
    // Each preview file is deleted with its side file when its entry goes.
    std::vector<media::TemporaryClip> private_previews;

    // Scans the clips folder again, when there is one.
    void reload();
    // The clip is in the local library (and the folder is known).
    bool has_local_clip(const core::Uuid& id) const;
    // The clip's file, only for a clip of the local library.
    std::optional<std::filesystem::path> local_clip_path(const core::Uuid& id) const;
};

}  // namespace app
