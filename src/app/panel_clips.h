#pragma once
// The member's panel clips: a recording of the panel evidence library
// downloaded either as a copy kept in the local clip library, or as a
// private preview opened in the member's media player.

#include <filesystem>
#include <string>

#include "app/app_event.h"

namespace app {

struct App;

// What a download of a panel clip is for: "Save copy" keeps a copy in the
// clip library, "Preview ↗" opens a private preview.
enum class PanelClipUse : bool { SaveCopy, Preview };

// Starts the download as a panel job. While the cooldown runs its text is
// shown; nothing starts while signed out, without a clips folder, or for a
// clip that is not in the panel library (any more). Callers check that no
// panel job runs.
void download_panel_clip(App& app, const std::string& clip_id, PanelClipUse use);

// The worker's body, blocking. A copy is downloaded under a name the
// library does not list, must pass the probe gate, and is then published
// as "{new id}.mp4" (never over a file); a preview goes to the private
// previews folder and comes back owned. Nothing is left behind on failure.
PanelResult::PreviewDownloaded preview_download_worker(const std::string& access_token, const std::string& clip_id,
                                                       const std::filesystem::path& clips_folder, PanelClipUse use);

}  // namespace app
