#pragma once
// The keys of a PC keyboard by their place: the scan code a key sends (set
// 1, with 0xE0 in the high byte for the extended keys, as Windows' key
// messages give them), which no layout moves. Stored shortcuts name keys by
// Windows virtual-key codes, which a layout gives each place.
//
// The keypad's codes follow its places and Num Lock, not the layout: with
// Num Lock off its digits and decimal key are navigation keys (the keypad's
// 7 is Home). Its one table below says, for each place, the code with Num
// Lock on, the code with it off and the key it then is; shortcut capture,
// the X11 event loop and the X11 shortcut grabs all read it.

#include <cstdint>

#include "platform/event_loop.h"

namespace platform {

struct KeypadKey {
    std::uint16_t place;
    std::uint8_t num_lock_on;   // the virtual-key code with Num Lock on
    std::uint8_t num_lock_off;  // and with it off
    // The navigation key it is with Num Lock off, whose code num_lock_off
    // is; Other for a key that stays itself.
    NamedKey named_off;

    constexpr bool navigates() const { return named_off != NamedKey::Other; }
};

inline constexpr KeypadKey kKeypadKeys[] = {
    {0xE045, 0x90, 0x90, NamedKey::Other},       // Num Lock (Pause is plain 0x45)
    {0x0052, 0x60, 0x2D, NamedKey::Insert},      // 0
    {0x004F, 0x61, 0x23, NamedKey::End},         // 1
    {0x0050, 0x62, 0x28, NamedKey::ArrowDown},   // 2
    {0x0051, 0x63, 0x22, NamedKey::PageDown},    // 3
    {0x004B, 0x64, 0x25, NamedKey::ArrowLeft},   // 4
    {0x004C, 0x65, 0x0C, NamedKey::Clear},       // 5
    {0x004D, 0x66, 0x27, NamedKey::ArrowRight},  // 6
    {0x0047, 0x67, 0x24, NamedKey::Home},        // 7
    {0x0048, 0x68, 0x26, NamedKey::ArrowUp},     // 8
    {0x0049, 0x69, 0x21, NamedKey::PageUp},      // 9
    {0x0053, 0x6E, 0x2E, NamedKey::Delete},      // decimal
    {0x0037, 0x6A, 0x6A, NamedKey::Other},       // *
    {0x004A, 0x6D, 0x6D, NamedKey::Other},       // -
    {0x004E, 0x6B, 0x6B, NamedKey::Other},       // +
    {0xE035, 0x6F, 0x6F, NamedKey::Other},       // /
    {0xE01C, 0x0D, 0x0D, NamedKey::Other},       // Enter
    {0x007E, 0x6C, 0x6C, NamedKey::Other},       // comma (separator)
};

// The keypad key at `place`; null for a place off the keypad.
constexpr const KeypadKey* keypad_key_at(std::uint16_t place) {
    for (const KeypadKey& key : kKeypadKeys) {
        if (key.place == place) return &key;
    }
    return nullptr;
}

// The code of the navigation key a keypad key becomes with Num Lock off,
// as the layout named it; 0 for a key none becomes.
constexpr std::uint32_t keypad_navigation_code(NamedKey named) {
    if (named == NamedKey::Other) return 0;
    for (const KeypadKey& key : kKeypadKeys) {
        if (key.named_off == named) return key.num_lock_off;
    }
    return 0;
}

// The virtual-key code the keyboard layout gives the key at `scan_code`, 0
// when none. On Windows the calling thread's layout decides. On Linux it is
// the code of the key's place on a US keyboard, whatever the X layout types
// there: the place the global shortcuts grab for that code, so that a
// shortcut captured from a key fires on that key.
std::uint32_t virtual_key_from_scan_code(std::uint16_t scan_code);

}  // namespace platform
