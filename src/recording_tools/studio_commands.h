#pragma once
// Carries out the studio's commands: the rules of what each does to the
// studio state and the instant replay, and what it leaves to the shell
// (workers to start, the clip list to read again). The shell decides
// whether a command is accepted at all.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <variant>

#include "core/uuid.h"
#include "media/clip_library.h"
#include "recording_tools/replay_session.h"
#include "recording_tools/studio_command.h"
#include "recording_tools/studio_state.h"

namespace recording_tools {

// The local clip library as the commands read it.
struct StudioLibrary {
    // None when the folder could not be made.
    std::optional<std::filesystem::path> folder;
    std::span<const media::LocalClip> clips;
    // Waits until what a crash left half-written in the folder is swept:
    // nothing is written there before.
    std::function<void()> wait_for_sweep;

    // The clip's file, only for a clip of the library.
    std::optional<std::filesystem::path> clip_path(const core::Uuid& id) const;
};

// What the shell does after a command.
namespace studio_effect {
struct None {
    bool operator==(const None&) const = default;
};
// Renders the stills again (a preview job).
struct RenderPreview {
    bool operator==(const RenderPreview&) const = default;
};
// Exports the edited copy of the selected clip, or the comparison.
struct Export {
    bool comparison = false;
    bool operator==(const Export&) const = default;
};
// A side file changed: the clip list is read again.
struct RescanClips {
    bool operator==(const RescanClips&) const = default;
};
struct StartReplay {
    bool operator==(const StartReplay&) const = default;
};
struct SaveReplay {
    bool operator==(const SaveReplay&) const = default;
};
}  // namespace studio_effect

using StudioEffect = std::variant<studio_effect::None, studio_effect::RenderPreview, studio_effect::Export,
                                  studio_effect::RescanClips, studio_effect::StartReplay, studio_effect::SaveReplay>;

StudioEffect handle_studio_command(StudioState& studio, InstantReplay& replay, const StudioLibrary& library,
                                   const StudioCommand& command);

}  // namespace recording_tools
