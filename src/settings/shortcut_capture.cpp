#include "settings/shortcut_capture.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/global_hotkeys.h"
#include "settings/shortcuts.h"

namespace settings {

namespace {

using platform::NamedKey;

// Keys whose code no layout changes, by place (scan codes as in KeyInput,
// 0xE0 in the high byte for the extended ones). The keypad's digits and
// decimal key are navigation keys while Num Lock is off: their code then
// follows the key the layout made of them.
struct FixedPlace {
    std::uint16_t scan;
    std::uint32_t vk;
    bool navigation_without_num_lock;
};

constexpr FixedPlace kFixedPlaces[] = {
    {0xE045, 0x90, false},  // Num Lock
    {0x0052, 0x60, true},   // keypad 0
    {0x004F, 0x61, true},   // keypad 1
    {0x0050, 0x62, true},   // keypad 2
    {0x0051, 0x63, true},   // keypad 3
    {0x004B, 0x64, true},   // keypad 4
    {0x004C, 0x65, true},   // keypad 5
    {0x004D, 0x66, true},   // keypad 6
    {0x0047, 0x67, true},   // keypad 7
    {0x0048, 0x68, true},   // keypad 8
    {0x0049, 0x69, true},   // keypad 9
    {0x004E, 0x6B, false},  // keypad +
    {0x007E, 0x6C, false},  // keypad comma
    {0x0053, 0x6E, true},   // keypad decimal
    {0xE035, 0x6F, false},  // keypad /
    {0xE01C, 0x0D, false},  // keypad Enter
    {0x0037, 0x6A, false},  // keypad *
    {0x004A, 0x6D, false},  // keypad -
    {0xE037, 0x2C, false},  // Print Screen
    {0x0054, 0x2C, false},  // Print Screen with Alt held
    {0x0045, 0x13, false},  // Pause
};

// The codes of the keypad's navigation keys (Num Lock off).
constexpr std::pair<NamedKey, std::uint32_t> kNavigationCodes[] = {
    {NamedKey::ArrowDown, 0x28}, {NamedKey::ArrowLeft, 0x25}, {NamedKey::ArrowRight, 0x27}, {NamedKey::ArrowUp, 0x26},
    {NamedKey::End, 0x23},       {NamedKey::Home, 0x24},      {NamedKey::PageDown, 0x22},   {NamedKey::PageUp, 0x21},
    {NamedKey::Clear, 0x0C},     {NamedKey::Delete, 0x2E},    {NamedKey::Insert, 0x2D},
};

std::optional<std::uint32_t> navigation_code(NamedKey key) {
    for (const auto& [named, code] : kNavigationCodes) {
        if (named == key) return code;
    }
    return std::nullopt;
}

std::uint32_t virtual_key_of(const platform::KeyInput& key) {
    // A key the event loop could not name carries the system's own code.
    if (key.key == NamedKey::Other && key.virtual_key != 0) return key.virtual_key;
    if (key.scan_code == 0) return 0;
    const auto place = static_cast<std::uint16_t>((key.extended ? 0xE000 : 0) | key.scan_code);
    for (const FixedPlace& fixed : kFixedPlaces) {
        if (fixed.scan != place) continue;
        if (fixed.navigation_without_num_lock) {
            if (const auto navigation = navigation_code(key.key)) return *navigation;
        }
        return fixed.vk;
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
