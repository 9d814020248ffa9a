#pragma once
// The keys of a PC keyboard by their place, for the X11 backend. A place is
// the scan code its key sends (set 1, with 0xE0 in the high byte for the
// extended keys, as Windows' key messages give them). X servers number the
// keys as the kernel's input layer does, plus 8.
//
// Stored shortcuts name keys by Windows virtual-key codes, which a Windows
// keyboard layout gives each place. Here every place keeps the code a US
// layout gives it, whatever the X layout types there: the capture reads the
// place of the key pressed and the global shortcuts grab that same place, so
// a shortcut fires on the key it was captured from, on any layout.
//
// Internal to platform.

#include <cstdint>
#include <vector>

namespace platform::x11 {

// The place of an X key code; 0 for a key this table does not know.
std::uint16_t scan_code_from_x_keycode(unsigned keycode);
// The place SDL's scancode stands for; 0 for a key this table does not know.
// SDL reads most scancodes from the key code, but names some keys by the
// key symbol they type (a second Print key as Print Screen), so the key code
// is the better witness where there is one.
std::uint16_t scan_code_from_sdl_scancode(int scancode);

// The X key code of a place; 0 for a place this table does not know.
unsigned x_keycode_from_scan_code(std::uint16_t scan_code);

// Keypad keys give another code with Num Lock on than off (Numpad 7, or
// Home), so a shortcut on one of them holds only in that Num Lock state.
enum class NumLockState { Either, On, Off };

struct GrabPlace {
    unsigned keycode = 0;
    NumLockState num_lock = NumLockState::Either;
};

// Every place that gives `virtual_key`, as an X key code: Enter is both
// Enters, Home the Home key and (Num Lock off) the keypad's 7. Empty for
// codes no place of the table gives.
std::vector<GrabPlace> places_of_virtual_key(std::uint32_t virtual_key);

// The place whose name shows `virtual_key`: the one key of its own, not the
// keypad key it shares with Num Lock off. 0 when none.
std::uint16_t named_place_of_virtual_key(std::uint32_t virtual_key);

}  // namespace platform::x11
