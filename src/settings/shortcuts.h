#pragma once
// The ten shortcut actions, the keys a shortcut may use, how a combination
// is named, and the clash rule between actions. Registration with the
// system lives with the shell.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "settings/settings.h"

namespace settings {

// The ten shortcut actions by index; the hot-key id is the index plus one.
enum class Shortcut : std::uint8_t {
    ToggleRecording = 0,
    ToggleOverlay = 1,
    OpenGameWorkspace = 2,
    MarkMoment = 3,
    OpenCadetTraining = 4,
    OpenTrainingRecords = 5,
    OpenPersonnelActions = 6,
    OpenTrainerMode = 7,
    SaveInstantReplay = 8,
    OpenCommandPalette = 9,
};
static_assert(static_cast<std::size_t>(Shortcut::OpenCommandPalette) + 1 == kShortcutCount);

struct ShortcutAction {
    std::string_view label;
    std::string_view guide_label;  // empty for actions the guide does not list
};

const ShortcutAction& shortcut_action(std::size_t index);

// Whether a virtual-key code may be bound to a shortcut.
bool accepted_shortcut_key(std::uint32_t virtual_key);
bool is_valid_binding(const Binding& binding);

// "Ctrl + Shift + F9".
std::string shortcut_display_text(std::uint32_t modifiers, std::uint32_t virtual_key);
// The name of a key the fixed table does not name. The shell may install a
// lookup that asks the current keyboard layout; without one, or when it has
// no name, the key is shown as "Key 0x0e".
using KeyNameLookup = std::optional<std::string> (*)(std::uint32_t virtual_key);
void set_key_name_lookup(KeyNameLookup lookup);
std::string key_name_from_layout(std::uint32_t virtual_key);

// None, or the message naming the enabled action that already uses the
// combination.
std::optional<std::string> find_shortcut_clash(const Settings& settings, std::size_t action, std::uint32_t modifiers,
                                               std::uint32_t virtual_key);

// Stores a captured binding (or clears it) for `action` in `settings`.
core::Result<void> accept_captured_shortcut(Settings& settings, std::size_t action,
                                            const std::optional<Binding>& binding);

}  // namespace settings
