/*
 * Decides which keys a shortcut may use, names combinations for display and keeps two enabled
 * actions from sharing one. `accept_captured_shortcut` checks a new binding with
 * `is_valid_binding` and `find_shortcut_clash` before it changes the settings, and the clash
 * message takes its key text from `shortcut_display_text`. Names come from fixed tables and ranges
 * first, then from the lookup installed by `set_key_name_lookup`, the one piece of state shared
 * here. Saving and registering are left to the caller.
 */
#include "settings/shortcuts.h"

#include <array>
#include <fmt/format.h>

#include "core/system_words.h"

namespace settings {

namespace {

// The position is the action's index, so the order must match the `Shortcut` enum and the bindings
// stored by index.
constexpr std::array<ShortcutAction, kShortcutCount> kActions = {{
    {"Start or stop recording", "Record"},
    {"Toggle the in-game overlay", "Overlay"},
    {"Open game workspace", "Workspace"},
    {"Mark a recording moment", "Mark"},
    {"Open Cadet Training", ""},
    {"Open Training Records", ""},
    {"Open Personnel Actions", ""},
    {"Open Trainer Mode", ""},
    {"Save instant replay", ""},
    {"Open command palette", ""},
}};

// Null until a lookup is installed, and installing null brings the built-in fallback names back.
KeyNameLookup g_key_name_lookup = nullptr;

// Names for keys that are called the same on any layout; the views point at string literals, so
// they stay valid after the return.
std::optional<std::string_view> fixed_key_name(std::uint32_t vk) {
    switch (vk) {
        case 0x08:
            return "Backspace";
        case 0x09:
            return "Tab";
        case 0x0C:
            return "Clear";
        case 0x0D:
            return "Enter";
        case 0x13:
            return "Pause";
        case 0x14:
            return "Caps Lock";
        case 0x1B:
            return "Esc";
        case 0x20:
            return "Space";
        case 0x21:
            return "Page Up";
        case 0x22:
            return "Page Down";
        case 0x23:
            return "End";
        case 0x24:
            return "Home";
        case 0x25:
            return "Left";
        case 0x26:
            return "Up";
        case 0x27:
            return "Right";
        case 0x28:
            return "Down";
        case 0x2C:
            return "Print Screen";
        case 0x2D:
            return "Insert";
        case 0x2E:
            return "Delete";
        case 0x5D:
            return "Menu";
        case 0x6A:
            return "Numpad *";
        case 0x6B:
            return "Numpad +";
        case 0x6C:
            return "Numpad separator";
        case 0x6D:
            return "Numpad \u2212";
        case 0x6E:
            return "Numpad decimal";
        case 0x6F:
            return "Numpad /";
        case 0x90:
            return "Num Lock";
        case 0x91:
            return "Scroll Lock";
        default:
            return std::nullopt;
    }
}

// A letter's code names the key by the Latin letter the layout types there
// on Windows; on Linux it names the key's place on a US keyboard, where a
// QWERTZ or AZERTY layout may type another letter. The key is shown with
// the letter the layout types when that is a Latin letter (the one on its
// cap), else with the code's own.
std::string letter_key_name(std::uint32_t vk) {
    if (g_key_name_lookup != nullptr) {
        // A name longer than one byte, or a single character outside A to Z, falls through to the
        // code's own letter.
        if (const auto name = g_key_name_lookup(vk); name && name->size() == 1) {
            const char c = (*name)[0];
            if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
            if (c >= 'A' && c <= 'Z') return *name;
        }
    }
    // The codes 0x41 to 0x5A equal the ASCII capitals, so 0x51 gives "Q"; the caller has checked
    // the range.
    return std::string(1, static_cast<char>(vk));
}

}  // namespace

// An index past the table throws std::out_of_range.
const ShortcutAction& shortcut_action(std::size_t index) { return kActions.at(index); }

// The ranges include both ends. The gaps keep out the modifier keys themselves: 0x10 to 0x12
// (Shift, Ctrl, Alt), 0x5B and 0x5C (Win) and 0xA0 to 0xA5 (the left and right ones). Zero is
// refused too, so a default-made `Binding` is not valid.
bool accepted_shortcut_key(std::uint32_t vk) {
    auto in = [vk](std::uint32_t lo, std::uint32_t hi) { return vk >= lo && vk <= hi; };
    return vk == 0x03 || vk == 0x08 || vk == 0x09 || vk == 0x0C || vk == 0x0D || in(0x13, 0x15) || in(0x17, 0x19) ||
           in(0x1B, 0x39) || in(0x41, 0x5A) || vk == 0x5D || in(0x5F, 0x87) || in(0x90, 0x96) || in(0xA6, 0xB7) ||
           in(0xBA, 0xC2) || in(0xDB, 0xE2) || in(0xE9, 0xFE);
}

// 15 is the four modifier bits together (1 + 2 + 4 + 8). No modifier at all also passes, so a bare
// F9 may be bound.
bool is_valid_binding(const Binding& binding) {
    return binding.modifiers <= 15 && accepted_shortcut_key(binding.virtual_key);
}

void set_key_name_lookup(KeyNameLookup lookup) { g_key_name_lookup = lookup; }

std::string key_name_from_layout(std::uint32_t vk) {
    if (g_key_name_lookup != nullptr) {
        if (auto name = g_key_name_lookup(vk); name && !name->empty()) return *name;
    }
    return fmt::format("Key 0x{:02x}", vk);
}

// Modifiers appear in a fixed order, not in that of their bits. Modifiers 6 with key 0x78 gives
// "Ctrl + Shift + F9": 6 is 2 (Ctrl) plus 4 (Shift), and 0x78 − 0x6F is 9.
std::string shortcut_display_text(std::uint32_t modifiers, std::uint32_t vk) {
    std::string text;
    auto add = [&text](std::string_view part) {
        if (!text.empty()) text += " + ";
        text += part;
    };
    if (modifiers & kModCtrl) add("Ctrl");
    if (modifiers & kModAlt) add("Alt");
    if (modifiers & kModShift) add("Shift");
    if (modifiers & kModWin) add("Win");
    if (auto name = fixed_key_name(vk)) {
        add(*name);
    } else if (vk >= 0x41 && vk <= 0x5A) {
        add(letter_key_name(vk));
    } else if (vk >= 0x30 && vk <= 0x39) {
        add(std::string(1, static_cast<char>(vk)));
    } else if (vk >= 0x60 && vk <= 0x69) {
        add(fmt::format("Numpad {}", vk - 0x60));
    } else if (vk >= 0x70 && vk <= 0x87) {
        add(fmt::format("F{}", vk - 0x6F));
    } else {
        add(key_name_from_layout(vk));
    }
    return text;
}

// Looks for another enabled action with exactly the same modifiers and key; Ctrl + F9 and Ctrl +
// Shift + F9 do not clash. The first match by index is the one named.
std::optional<std::string> find_shortcut_clash(const Settings& settings, std::size_t action, std::uint32_t modifiers,
                                               std::uint32_t virtual_key) {
    for (std::size_t j = 0; j < kShortcutCount; ++j) {
        // Skipping the action itself lets it be given the keys it already has.
        if (j == action || !settings.enabled_shortcuts[j]) continue;
        const auto& other = settings.bindings[j];
        if (other && other->modifiers == modifiers && other->virtual_key == virtual_key) {
            return fmt::format("{} is already in use by \u201c{}\u201d. Disable that shortcut or choose another key.",
                               shortcut_display_text(modifiers, virtual_key), kActions[j].label);
        }
    }
    return std::nullopt;
}

// Changes `settings` only on success. `action` is not checked here and must be below
// kShortcutCount.
core::Result<void> accept_captured_shortcut(Settings& settings, std::size_t action,
                                            const std::optional<Binding>& binding) {
    if (!binding) {
        settings.bindings[action].reset();
        // With no key the switch has no effect on clashes, which need a binding.
        settings.enabled_shortcuts[action] = true;
        return core::success();
    }
    // An action without a key becomes enabled with its first one, while one that has a key and was
    // switched off stays off when its key is replaced.
    bool enabled = settings.enabled_shortcuts[action] || !settings.bindings[action];
    if (!is_valid_binding(*binding)) return core::Error{core::kSystemWords.shortcut_unrecognised};
    // A disabled action may take keys that are in use; the clash is looked for again when it is
    // switched on.
    if (enabled) {
        if (auto clash = find_shortcut_clash(settings, action, binding->modifiers, binding->virtual_key)) {
            return core::Error{*clash};
        }
    }
    settings.bindings[action] = *binding;
    settings.enabled_shortcuts[action] = enabled;
    return core::success();
}

}  // namespace settings
