/*
 * Translates between the different numberings of one physical key: scan code, X keycode, SDL
 * scancode and virtual-key code. A constant table with one row per key drives it, and each lookup
 * walks that table and gives 0 or an empty list when nothing fits. Keypad rows hold no virtual-key
 * code of their own but defer to kKeypadKeys, since their code depends on Num Lock. The scan code
 * is the common link: input is turned into it first, and virtual-key codes or keycodes are derived
 * from it.
 */
#include <SDL_scancode.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/key_places.h"
#include "platform/key_places_x11.h"

namespace platform {

namespace {

// One physical key. The row for A holds scan code 0x1E, kernel code 30 and virtual-key code 0x41,
// and its X keycode is 38.
struct Place {
    std::uint16_t scan;        // set 1, 0xE0 in the high byte when extended
    std::uint16_t input_code;  // the kernel's key code; the X key code is 8 more
    int sdl;                   // SDL's scancode of the key
    std::uint8_t vk;           // what a US layout gives the place; kKeypad: the keypad's table says
};

// The keypad's codes are those of kKeypadKeys (key_places.h).
constexpr std::uint8_t kKeypad = 0;

// Num Lock and Pause as Windows' key messages give them: Num Lock extended,
// Pause plain 0x45.
constexpr Place kPlaces[] = {
    {0x0001, 1, SDL_SCANCODE_ESCAPE, 0x1B},
    {0x0002, 2, SDL_SCANCODE_1, 0x31},
    {0x0003, 3, SDL_SCANCODE_2, 0x32},
    {0x0004, 4, SDL_SCANCODE_3, 0x33},
    {0x0005, 5, SDL_SCANCODE_4, 0x34},
    {0x0006, 6, SDL_SCANCODE_5, 0x35},
    {0x0007, 7, SDL_SCANCODE_6, 0x36},
    {0x0008, 8, SDL_SCANCODE_7, 0x37},
    {0x0009, 9, SDL_SCANCODE_8, 0x38},
    {0x000A, 10, SDL_SCANCODE_9, 0x39},
    {0x000B, 11, SDL_SCANCODE_0, 0x30},
    {0x000C, 12, SDL_SCANCODE_MINUS, 0xBD},
    {0x000D, 13, SDL_SCANCODE_EQUALS, 0xBB},
    {0x000E, 14, SDL_SCANCODE_BACKSPACE, 0x08},
    {0x000F, 15, SDL_SCANCODE_TAB, 0x09},
    {0x0010, 16, SDL_SCANCODE_Q, 0x51},
    {0x0011, 17, SDL_SCANCODE_W, 0x57},
    {0x0012, 18, SDL_SCANCODE_E, 0x45},
    {0x0013, 19, SDL_SCANCODE_R, 0x52},
    {0x0014, 20, SDL_SCANCODE_T, 0x54},
    {0x0015, 21, SDL_SCANCODE_Y, 0x59},
    {0x0016, 22, SDL_SCANCODE_U, 0x55},
    {0x0017, 23, SDL_SCANCODE_I, 0x49},
    {0x0018, 24, SDL_SCANCODE_O, 0x4F},
    {0x0019, 25, SDL_SCANCODE_P, 0x50},
    {0x001A, 26, SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {0x001B, 27, SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {0x001C, 28, SDL_SCANCODE_RETURN, 0x0D},
    {0x001D, 29, SDL_SCANCODE_LCTRL, 0xA2},
    {0x001E, 30, SDL_SCANCODE_A, 0x41},
    {0x001F, 31, SDL_SCANCODE_S, 0x53},
    {0x0020, 32, SDL_SCANCODE_D, 0x44},
    {0x0021, 33, SDL_SCANCODE_F, 0x46},
    {0x0022, 34, SDL_SCANCODE_G, 0x47},
    {0x0023, 35, SDL_SCANCODE_H, 0x48},
    {0x0024, 36, SDL_SCANCODE_J, 0x4A},
    {0x0025, 37, SDL_SCANCODE_K, 0x4B},
    {0x0026, 38, SDL_SCANCODE_L, 0x4C},
    {0x0027, 39, SDL_SCANCODE_SEMICOLON, 0xBA},
    {0x0028, 40, SDL_SCANCODE_APOSTROPHE, 0xDE},
    {0x0029, 41, SDL_SCANCODE_GRAVE, 0xC0},
    {0x002A, 42, SDL_SCANCODE_LSHIFT, 0xA0},
    {0x002B, 43, SDL_SCANCODE_BACKSLASH, 0xDC},
    {0x002C, 44, SDL_SCANCODE_Z, 0x5A},
    {0x002D, 45, SDL_SCANCODE_X, 0x58},
    {0x002E, 46, SDL_SCANCODE_C, 0x43},
    {0x002F, 47, SDL_SCANCODE_V, 0x56},
    {0x0030, 48, SDL_SCANCODE_B, 0x42},
    {0x0031, 49, SDL_SCANCODE_N, 0x4E},
    {0x0032, 50, SDL_SCANCODE_M, 0x4D},
    {0x0033, 51, SDL_SCANCODE_COMMA, 0xBC},
    {0x0034, 52, SDL_SCANCODE_PERIOD, 0xBE},
    {0x0035, 53, SDL_SCANCODE_SLASH, 0xBF},
    {0x0036, 54, SDL_SCANCODE_RSHIFT, 0xA1},
    {0x0037, 55, SDL_SCANCODE_KP_MULTIPLY, kKeypad},
    {0x0038, 56, SDL_SCANCODE_LALT, 0xA4},
    {0x0039, 57, SDL_SCANCODE_SPACE, 0x20},
    {0x003A, 58, SDL_SCANCODE_CAPSLOCK, 0x14},
    {0x003B, 59, SDL_SCANCODE_F1, 0x70},
    {0x003C, 60, SDL_SCANCODE_F2, 0x71},
    {0x003D, 61, SDL_SCANCODE_F3, 0x72},
    {0x003E, 62, SDL_SCANCODE_F4, 0x73},
    {0x003F, 63, SDL_SCANCODE_F5, 0x74},
    {0x0040, 64, SDL_SCANCODE_F6, 0x75},
    {0x0041, 65, SDL_SCANCODE_F7, 0x76},
    {0x0042, 66, SDL_SCANCODE_F8, 0x77},
    {0x0043, 67, SDL_SCANCODE_F9, 0x78},
    {0x0044, 68, SDL_SCANCODE_F10, 0x79},
    {0xE045, 69, SDL_SCANCODE_NUMLOCKCLEAR, kKeypad},
    {0x0046, 70, SDL_SCANCODE_SCROLLLOCK, 0x91},
    {0x0047, 71, SDL_SCANCODE_KP_7, kKeypad},
    {0x0048, 72, SDL_SCANCODE_KP_8, kKeypad},
    {0x0049, 73, SDL_SCANCODE_KP_9, kKeypad},
    {0x004A, 74, SDL_SCANCODE_KP_MINUS, kKeypad},
    {0x004B, 75, SDL_SCANCODE_KP_4, kKeypad},
    {0x004C, 76, SDL_SCANCODE_KP_5, kKeypad},
    {0x004D, 77, SDL_SCANCODE_KP_6, kKeypad},
    {0x004E, 78, SDL_SCANCODE_KP_PLUS, kKeypad},
    {0x004F, 79, SDL_SCANCODE_KP_1, kKeypad},
    {0x0050, 80, SDL_SCANCODE_KP_2, kKeypad},
    {0x0051, 81, SDL_SCANCODE_KP_3, kKeypad},
    {0x0052, 82, SDL_SCANCODE_KP_0, kKeypad},
    {0x0053, 83, SDL_SCANCODE_KP_PERIOD, kKeypad},
    {0x0056, 86, SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {0x0057, 87, SDL_SCANCODE_F11, 0x7A},
    {0x0058, 88, SDL_SCANCODE_F12, 0x7B},
    {0x0064, 183, SDL_SCANCODE_F13, 0x7C},
    {0x0065, 184, SDL_SCANCODE_F14, 0x7D},
    {0x0066, 185, SDL_SCANCODE_F15, 0x7E},
    {0x0067, 186, SDL_SCANCODE_F16, 0x7F},
    {0x0068, 187, SDL_SCANCODE_F17, 0x80},
    {0x0069, 188, SDL_SCANCODE_F18, 0x81},
    {0x006A, 189, SDL_SCANCODE_F19, 0x82},
    {0x006B, 190, SDL_SCANCODE_F20, 0x83},
    {0x006C, 191, SDL_SCANCODE_F21, 0x84},
    {0x006D, 192, SDL_SCANCODE_F22, 0x85},
    {0x006E, 193, SDL_SCANCODE_F23, 0x86},
    {0x0076, 194, SDL_SCANCODE_F24, 0x87},
    {0x0079, 92, SDL_SCANCODE_INTERNATIONAL4, 0x1C},  // Henkan: convert
    {0x007B, 94, SDL_SCANCODE_INTERNATIONAL5, 0x1D},  // Muhenkan: non-convert
    {0x007E, 121, SDL_SCANCODE_KP_COMMA, kKeypad},
    {0xE010, 165, SDL_SCANCODE_AUDIOPREV, 0xB1},
    {0xE019, 163, SDL_SCANCODE_AUDIONEXT, 0xB0},
    {0xE01C, 96, SDL_SCANCODE_KP_ENTER, kKeypad},
    {0xE01D, 97, SDL_SCANCODE_RCTRL, 0xA3},
    {0xE020, 113, SDL_SCANCODE_MUTE, 0xAD},
    {0xE021, 140, SDL_SCANCODE_CALCULATOR, 0xB7},
    {0xE022, 164, SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {0xE024, 166, SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {0xE02E, 114, SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {0xE030, 115, SDL_SCANCODE_VOLUMEUP, 0xAF},
    {0xE032, 172, SDL_SCANCODE_AC_HOME, 0xAC},
    {0xE035, 98, SDL_SCANCODE_KP_DIVIDE, kKeypad},
    {0xE037, 99, SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {0xE038, 100, SDL_SCANCODE_RALT, 0xA5},
    {0x0045, 119, SDL_SCANCODE_PAUSE, 0x13},
    {0xE047, 102, SDL_SCANCODE_HOME, 0x24},
    {0xE048, 103, SDL_SCANCODE_UP, 0x26},
    {0xE049, 104, SDL_SCANCODE_PAGEUP, 0x21},
    {0xE04B, 105, SDL_SCANCODE_LEFT, 0x25},
    {0xE04D, 106, SDL_SCANCODE_RIGHT, 0x27},
    {0xE04F, 107, SDL_SCANCODE_END, 0x23},
    {0xE050, 108, SDL_SCANCODE_DOWN, 0x28},
    {0xE051, 109, SDL_SCANCODE_PAGEDOWN, 0x22},
    {0xE052, 110, SDL_SCANCODE_INSERT, 0x2D},
    {0xE053, 111, SDL_SCANCODE_DELETE, 0x2E},
    {0xE05B, 125, SDL_SCANCODE_LGUI, 0x5B},
    {0xE05C, 126, SDL_SCANCODE_RGUI, 0x5C},
    {0xE05D, 127, SDL_SCANCODE_APPLICATION, 0x5D},
    {0xE05F, 142, SDL_SCANCODE_SLEEP, 0x5F},
    {0xE065, 217, SDL_SCANCODE_AC_SEARCH, 0xAA},
    {0xE066, 156, SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {0xE067, 173, SDL_SCANCODE_AC_REFRESH, 0xA8},
    {0xE068, 128, SDL_SCANCODE_AC_STOP, 0xA9},
    {0xE069, 159, SDL_SCANCODE_AC_FORWARD, 0xA7},
    {0xE06A, 158, SDL_SCANCODE_AC_BACK, 0xA6},
    {0xE06B, 157, SDL_SCANCODE_COMPUTER, 0xB6},
    {0xE06C, 155, SDL_SCANCODE_MAIL, 0xB4},
    {0xE06D, 226, SDL_SCANCODE_MEDIASELECT, 0xB5},
};

// Every keypad place is in both tables, and no other place reads the
// keypad's.
constexpr bool keypad_places_agree() {
    // Each row marked kKeypad must be listed in kKeypadKeys, and the number of such rows must
    // equal that table's size. With no place repeated, the two together mean that neither table
    // has a keypad key the other lacks.
    std::size_t keypad_rows = 0;
    for (const Place& place : kPlaces) {
        if (place.vk != kKeypad) continue;
        bool listed = false;
        for (const KeypadKey& key : kKeypadKeys) listed = listed || key.place == place.scan;
        if (!listed) return false;
        ++keypad_rows;
    }
    return keypad_rows == std::size(kKeypadKeys);
}
// Adding a keypad key to only one of the tables stops the build here. codes_of() relies on this
// when it uses its lookup result without a null check.
static_assert(keypad_places_agree());

// Points into the constant table, so the result stays valid for the whole run. Null means the
// place is not listed, which includes scan code 0.
const Place* place_at(std::uint16_t scan_code) {
    for (const Place& place : kPlaces) {
        if (place.scan == scan_code) return &place;
    }
    return nullptr;
}

// What a place gives: with Num Lock off (a US layout's code for the other
// places), and with it on where that differs (0 where it does not).
struct PlaceCodes {
    std::uint32_t off;
    std::uint32_t on_instead;
};
// Scan code 0x47, the keypad's 7, gives {0x24, 0x67}: Home with Num Lock off, the digit with it
// on. Keypad Enter gives {0x0D, 0} because it stays itself, as does a key off the keypad such as A
// with {0x41, 0}.
PlaceCodes codes_of(const Place& place) {
    if (place.vk != kKeypad) return {place.vk, 0};
    // Not null for a kKeypad row, as the static_assert above guarantees.
    const KeypadKey* keypad = keypad_key_at(place.scan);
    return {keypad->num_lock_off, keypad->navigates() ? keypad->num_lock_on : 0u};
}

}  // namespace

// Uses the Num Lock off code whatever the lock's real state: the keypad's 7 gives 0x24, not 0x67.
// A caller that needs the digit has to consult the keypad's table itself.
std::uint32_t virtual_key_from_scan_code(std::uint16_t scan_code) {
    const Place* place = place_at(scan_code);
    return place ? codes_of(*place).off : 0;
}

namespace x11 {

// The 8 is added to the table's side rather than taken from the argument, so an unsigned keycode
// below 8 can't wrap around; it simply matches nothing.
std::uint16_t scan_code_from_x_keycode(unsigned keycode) {
    for (const Place& place : kPlaces) {
        if (place.input_code + 8u == keycode) return place.scan;
    }
    return 0;
}

// Keys SDL reports but the table lacks give 0, which the other lookups here treat as no place.
std::uint16_t scan_code_from_sdl_scancode(int scancode) {
    for (const Place& place : kPlaces) {
        if (place.sdl == scancode) return place.scan;
    }
    return 0;
}

// The reverse of scan_code_from_x_keycode(). X keycodes start at 8, so 0 can't be mistaken for a
// key, and key_name_from_keyboard_layout() uses it as the sign to try the key symbol instead.
unsigned x_keycode_from_scan_code(std::uint16_t scan_code) {
    const Place* place = place_at(scan_code);
    return place ? place->input_code + 8u : 0;
}

// One code can belong to several keys, and all are returned so that a shortcut works on each. 0x0D
// gives keycodes 36 and 104, the two Enter keys, in either lock state. 0x24 gives 79 (keypad 7)
// with Num Lock off and 110 (Home) in either state, while 0x67 gives only 79 with Num Lock on.
std::vector<GrabPlace> places_of_virtual_key(std::uint32_t virtual_key) {
    std::vector<GrabPlace> places;
    // 0 marks "no separate code" in on_instead, so without this check nearly every key would match
    // it.
    if (virtual_key == 0) return places;
    for (const Place& place : kPlaces) {
        const unsigned keycode = place.input_code + 8u;
        const PlaceCodes codes = codes_of(place);
        if (codes.on_instead == virtual_key) places.push_back({keycode, NumLockState::On});
        // A key with a different code under Num Lock holds this one only while the lock is off; a
        // key without one holds it in both states.
        if (codes.off == virtual_key)
            places.push_back({keycode, codes.on_instead != 0 ? NumLockState::Off : NumLockState::Either});
    }
    return places;
}

// Picks the single key that stands for a code when it is shown to the user. Where several qualify
// the first row wins, so 0x0D names the main Enter (0x1C) and not the keypad's; reordering the
// table could change that.
std::uint16_t named_place_of_virtual_key(std::uint32_t virtual_key) {
    if (virtual_key == 0) return 0;
    for (const Place& place : kPlaces) {
        const PlaceCodes codes = codes_of(place);
        // Keys whose code changes with Num Lock are passed over: 0x24 names the Home key at
        // 0xE047, not the keypad's 7. Codes found only on such keys, like 0x67 or 0x0C, give 0.
        if (codes.off == virtual_key && codes.on_instead == 0) return place.scan;
    }
    return 0;
}

}  // namespace x11

}  // namespace platform
