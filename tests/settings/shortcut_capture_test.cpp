// Which binding a key press stands for, on both builds: the keypad, Num
// Lock, Print Screen and Pause by place (with Num Lock on and off), every
// other key by the code the keyboard layout gives its place, and the keys
// no shortcut may use. On Windows the layout is the test thread's (US under
// the test's X server); on Linux the places of a US keyboard.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/event_loop.h"
#include "settings/shortcut_capture.h"
#include "testing/dev_panel.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using platform::NamedKey;

// A press of the key at `place` (0xE0 in the high byte when extended), as
// the layout made it.
platform::KeyInput press_at(std::uint16_t place, NamedKey key = NamedKey::Other, std::string character = {}) {
    platform::KeyInput input;
    input.key = key;
    input.character = std::move(character);
    input.scan_code = static_cast<std::uint8_t>(place & 0xFF);
    input.extended = (place & 0xFF00) == 0xE000;
    return input;
}

platform::KeyInput digit(std::uint16_t place, char d) { return press_at(place, NamedKey::Character, {d}); }

struct WineGives {
    std::optional<std::uint32_t> code;
};

struct CaptureCase {
    const char* what;
    platform::KeyInput key;
    std::optional<std::uint32_t> code;  // none: no binding
    // Where Wine's keyboard tables differ from Windows' (docs/wine-gaps.md).
    std::optional<WineGives> under_wine = std::nullopt;
};

}  // namespace

TEST(KeyEventToVk, KeysGiveTheCodeOfTheirPlace) {
    const CaptureCase cases[] = {
        // Fixed by place: the keypad with Num Lock on.
        {"Num Lock", press_at(0xE045), 0x90},
        {"keypad 0", digit(0x52, '0'), 0x60},
        {"keypad 1", digit(0x4F, '1'), 0x61},
        {"keypad 2", digit(0x50, '2'), 0x62},
        {"keypad 3", digit(0x51, '3'), 0x63},
        {"keypad 4", digit(0x4B, '4'), 0x64},
        {"keypad 5", digit(0x4C, '5'), 0x65},
        {"keypad 6", digit(0x4D, '6'), 0x66},
        {"keypad 7", digit(0x47, '7'), 0x67},
        {"keypad 8", digit(0x48, '8'), 0x68},
        {"keypad 9", digit(0x49, '9'), 0x69},
        {"keypad 1 the system names no character", press_at(0x4F), 0x61},
        {"keypad decimal", press_at(0x53, NamedKey::Character, "."), 0x6E},
        {"keypad +", press_at(0x4E, NamedKey::Character, "+"), 0x6B},
        {"keypad comma", press_at(0x7E, NamedKey::Character, ","), 0x6C},
        {"keypad /", press_at(0xE035, NamedKey::Character, "/"), 0x6F},
        {"keypad *", press_at(0x37, NamedKey::Character, "*"), 0x6A},
        {"keypad -", press_at(0x4A, NamedKey::Character, "-"), 0x6D},
        {"keypad Enter", press_at(0xE01C, NamedKey::Enter), 0x0D},
        {"Print Screen", press_at(0xE037), 0x2C},
        {"Print Screen with Alt", press_at(0x54), 0x2C},
        {"Pause", press_at(0x45), 0x13},
        // The keypad with Num Lock off: the navigation key the layout made.
        {"keypad 0, Num Lock off", press_at(0x52, NamedKey::Insert), 0x2D},
        {"keypad 1, Num Lock off", press_at(0x4F, NamedKey::End), 0x23},
        {"keypad 2, Num Lock off", press_at(0x50, NamedKey::ArrowDown), 0x28},
        {"keypad 3, Num Lock off", press_at(0x51, NamedKey::PageDown), 0x22},
        {"keypad 4, Num Lock off", press_at(0x4B, NamedKey::ArrowLeft), 0x25},
        {"keypad 5, Num Lock off", press_at(0x4C, NamedKey::Clear), 0x0C},
        {"keypad 6, Num Lock off", press_at(0x4D, NamedKey::ArrowRight), 0x27},
        {"keypad 7, Num Lock off", press_at(0x47, NamedKey::Home), 0x24},
        {"keypad 8, Num Lock off", press_at(0x48, NamedKey::ArrowUp), 0x26},
        {"keypad 9, Num Lock off", press_at(0x49, NamedKey::PageUp), 0x21},
        {"keypad decimal, Num Lock off", press_at(0x53, NamedKey::Delete), 0x2E},
        // Keys the layout moves are taken by place, whatever character they type.
        {"letter A", press_at(0x1E, NamedKey::Character, "a"), 0x41},
        {"letter Y", press_at(0x15, NamedKey::Character, "y"), 0x59},
        {"letter Z", press_at(0x2C, NamedKey::Character, "z"), 0x5A},
        {"digit 1", press_at(0x02, NamedKey::Character, "1"), 0x31},
        {"digit 0", press_at(0x0B, NamedKey::Character, "0"), 0x30},
        {"main -", press_at(0x0C, NamedKey::Character, "-"), 0xBD},
        {"main /", press_at(0x35, NamedKey::Character, "/"), 0xBF},
        {";", press_at(0x27, NamedKey::Character, ";"), 0xBA},
        {"`", press_at(0x29, NamedKey::Character, "`"), 0xC0},
        {"the ISO key beside left Shift", press_at(0x56, NamedKey::Character, "<"), 0xE2},
        {"F1", press_at(0x3B, NamedKey::F1), 0x70},
        {"F12", press_at(0x58, NamedKey::F12), 0x7B},
        {"F13", press_at(0x64, NamedKey::F13), 0x7C, WineGives{0x92}},
        {"F24", press_at(0x76, NamedKey::F24), 0x87, WineGives{std::nullopt}},
        {"main Enter", press_at(0x1C, NamedKey::Enter), 0x0D},
        {"Escape", press_at(0x01, NamedKey::Escape), 0x1B},
        {"Space", press_at(0x39, NamedKey::Space), 0x20},
        {"Tab", press_at(0x0F, NamedKey::Tab), 0x09},
        {"Backspace", press_at(0x0E, NamedKey::Backspace), 0x08},
        {"Home", press_at(0xE047, NamedKey::Home), 0x24},
        {"Right", press_at(0xE04D, NamedKey::ArrowRight), 0x27},
        {"Page Up", press_at(0xE049, NamedKey::PageUp), 0x21},
        {"Delete", press_at(0xE053, NamedKey::Delete), 0x2E},
        {"Insert", press_at(0xE052, NamedKey::Insert), 0x2D},
        {"Menu", press_at(0xE05D), 0x5D},
        {"Caps Lock", press_at(0x3A), 0x14},
        {"Scroll Lock", press_at(0x46), 0x91},
        {"volume mute", press_at(0xE020), 0xAD, WineGives{0x44}},
        {"browser back", press_at(0xE06A), 0xA6, WineGives{0xEC}},
        // A key the event loop has no name for keeps the system's own code.
        {"unnamed key with the system's code",
         [] {
             platform::KeyInput k = press_at(0);
             k.virtual_key = 0xB3;
             return k;
         }(),
         0xB3},
        {"unnamed key with a code no shortcut may use",
         [] {
             platform::KeyInput k = press_at(0);
             k.virtual_key = 0xE5;
             return k;
         }(),
         std::nullopt},
        {"a named key goes by its place, not the system's code",
         [] {
             platform::KeyInput k = press_at(0x58, NamedKey::F12);
             k.virtual_key = 0x70;
             return k;
         }(),
         0x7B},
        // None: bare modifiers, the Windows keys, keys without a place.
        {"left Shift", press_at(0x2A, NamedKey::Shift), std::nullopt},
        {"right Shift", press_at(0x36, NamedKey::Shift), std::nullopt},
        {"left Ctrl", press_at(0x1D, NamedKey::Control), std::nullopt},
        {"right Ctrl", press_at(0xE01D, NamedKey::Control), std::nullopt},
        {"left Alt", press_at(0x38, NamedKey::Alt), std::nullopt},
        {"left Windows key", press_at(0xE05B, NamedKey::Super), std::nullopt},
        {"right Windows key", press_at(0xE05C, NamedKey::Super), std::nullopt},
        {"a character without a place", press_at(0, NamedKey::Character, "\u00e9"), std::nullopt},
        {"an F key without a place", press_at(0, NamedKey::F5), std::nullopt},
    };
    for (const CaptureCase& c : cases) {
        const std::optional<std::uint32_t> want =
            testing_support::running_under_wine() && c.under_wine ? c.under_wine->code : c.code;
        const auto got = settings::key_event_to_vk(c.key, {});
        EXPECT_EQ(got.has_value(), want.has_value()) << c.what;
        if (got && want) {
            EXPECT_EQ(got->virtual_key, *want) << c.what;
            EXPECT_EQ(got->modifiers, 0u) << c.what;
        }
    }
}

TEST(KeyEventToVk, HeldModifiersBecomeTheirBits) {
    struct Case {
        platform::Modifiers held;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {{true, false, false, false}, 4}, {{false, true, false, false}, 2}, {{false, false, true, false}, 1},
        {{false, false, false, true}, 8}, {{true, true, false, false}, 6},  {{true, true, true, true}, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings::key_event_to_vk(press_at(0x4A, NamedKey::Character, "-"), c.held),
                  (settings::Binding{c.bits, 0x6D}))
            << c.bits;
    }
    // Escape with Ctrl held is a combination like any other.
    EXPECT_EQ(settings::key_event_to_vk(press_at(0x01, NamedKey::Escape), {false, true, false, false}),
              (settings::Binding{2, 0x1B}));
}

#ifdef _WIN32
// A German layout moves letters and punctuation: the code of a place is the
// one the capturing thread's layout gives it. Wine offers no second layout
// (LoadKeyboardLayoutW gives back the US one, docs/wine-gaps.md): there the
// places keep their US codes.
TEST(KeyEventToVk, TheCapturingThreadsLayoutNamesEachPlace) {
    struct Case {
        const char* what;
        std::uint16_t place;
        std::uint32_t german;
        std::uint32_t us;
    };
    const Case cases[] = {
        {"Z of QWERTZ", 0x15, 0x5A, 0x59},
        {"Y of QWERTZ", 0x2C, 0x59, 0x5A},
        {"\u00f6", 0x27, 0xC0, 0xBA},
        {"\u00fc", 0x1A, 0xBA, 0xDB},
        {"\u00df", 0x0C, 0xDB, 0xBD},
        {"-", 0x35, 0xBD, 0xBF},
        {"keypad -, whatever the layout", 0x4A, 0x6D, 0x6D},
    };
    const HKL before = GetKeyboardLayout(0);
    const HKL german = LoadKeyboardLayoutW(L"00000407", KLF_NOTELLSHELL);
    const bool loaded = german != nullptr && LOWORD(reinterpret_cast<UINT_PTR>(german)) == 0x0407;
    if (testing_support::running_under_wine()) {
        EXPECT_FALSE(loaded) << "Wine now offers a German layout: take its gap off docs/wine-gaps.md";
    } else {
        ASSERT_TRUE(loaded);
        ASSERT_NE(ActivateKeyboardLayout(german, 0), nullptr);
    }
    for (const Case& c : cases) {
        const auto got = settings::key_event_to_vk(press_at(c.place, NamedKey::Character), {});
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got->virtual_key, loaded ? c.german : c.us) << c.what;
    }
    if (loaded) {
        ActivateKeyboardLayout(before, 0);
        if (german != before) UnloadKeyboardLayout(german);
    }
}
#endif
