#include "settings/shortcut_capture.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/key_places.h"
#include "settings/shortcuts.h"

namespace settings {

namespace {

using platform::NamedKey;

// Keys off the keypad whose code no layout changes, by place (scan codes as
// in KeyInput, 0xE0 in the high byte for the extended ones).
constexpr std::pair<std::uint16_t, std::uint32_t> kFixedPlaces[] = {
    {0xE037, 0x2C},  // Print Screen
    {0x0054, 0x2C},  // Print Screen with Alt held
    {0x0045, 0x13},  // Pause
};

std::uint32_t virtual_key_of(const platform::KeyInput& key) {
    // A key the event loop could not name carries the system's own code.
    if (key.key == NamedKey::Other && key.virtual_key != 0) return key.virtual_key;
    if (key.scan_code == 0) return 0;
    const auto place = static_cast<std::uint16_t>((key.extended ? 0xE000 : 0) | key.scan_code);
    // The keypad's digits and decimal key are navigation keys while Num Lock
    // is off: their code then follows the key the layout made of them.
    if (const platform::KeypadKey* keypad = platform::keypad_key_at(place)) {
        if (keypad->navigates()) {
            if (const std::uint32_t navigation = platform::keypad_navigation_code(key.key)) return navigation;
        }
        return keypad->num_lock_on;
    }
    for (const auto& [fixed, code] : kFixedPlaces) {
        if (fixed == place) return code;
    }
    return platform::virtual_key_from_scan_code(place);
}

}  // namespace

std::optional<Binding> key_event_to_vk(const platform::KeyInput& key, const platform::Modifiers& held) {
    const std::uint32_t vk = virtual_key_of(key);
    if (vk == 0 || !accepted_shortcut_key(vk)) return std::nullopt;
    Binding binding;
    binding.virtual_key = vk;
    if (held.shift) binding.modifiers |= kModShift;
    if (held.ctrl) binding.modifiers |= kModCtrl;
    if (held.alt) binding.modifiers |= kModAlt;
    if (held.super) binding.modifiers |= kModWin;
    return binding;
}

}  // namespace settings
