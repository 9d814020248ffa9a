/*
 * Checks the preferences file and the shortcut rules from outside, by input and result. JSON text
 * goes through parse_settings, or through a file and load_settings, and the outcome is compared
 * with the default settings plus a few named changes, or with a piece of the error text. The write
 * test sends a changed value to disk and back. The shortcut tests query the display text, key and
 * clash rules directly, and also run captures that alter a Settings value, so there the order of
 * steps matters.
 */
#include <gtest/gtest.h>

#include "core/json.h"
#include "settings/settings.h"
#include "settings/shortcuts.h"
#include "testing/temp_dir.h"

using settings::Binding;
using settings::Settings;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Builds an expected value as the defaults plus one edit, so a table row states just what its file
// changes. Fields the edit leaves alone are still compared, which is how a row also proves that
// omitted keys fall back to their defaults. The edit must take its argument by reference, or its
// changes are lost.
Settings with(auto change) {
    Settings s = settings::default_settings();
    change(s);
    return s;
}

}  // namespace

TEST(LoadSettings, AcceptedFilesAndWhatTheyGive) {
    struct Case {
        const char* name;
        std::string_view text;
        Settings expected;
    };
    // Keys are decimal in the JSON and hex in the expected values: 65 is 0x41 (A), 120 is 0x78
    // (F9). Modifiers are added bits, so 6 is Ctrl (2) plus Shift (4). A binding that the file
    // gives but the edit does not mention has to equal the default.
    const Case cases[] = {
        {"empty object", "{}", settings::default_settings()},
        {"one key", R"({"reduced_motion": true})", with([](Settings& s) { s.reduced_motion = true; })},
        {"unknown keys", R"({"future": [1, {"x": 2}], "layout": {"other": 1}})", settings::default_settings()},
        {"retention outside 1/7/30", R"({"recovery_retention_days": 14})", settings::default_settings()},
        {"retention 30", R"({"recovery_retention_days": 30})",
         with([](Settings& s) { s.recovery_retention_days = 30; })},
        {"records as arrays",
         R"([[null, null, null, null, null, null, null, null, null, [0, 65]],
             [false, true, true, true, true, true, true, true, true, true],
             [[[1, 2, true], [3, 4, false], [1000, 1000, true]], 0], false, true, 1])",
         with([](Settings& s) {
             // Records may be arrays, matched to fields by position: the outer six values are
             // bindings, enabled shortcuts, layout, overlay on launch, reduced motion and
             // retention days. Nine nulls clear the default bindings; the tenth entry, [0, 65], is
             // the key A without modifiers.
             s.bindings = {};
             s.bindings[9] = Binding{0, 0x41};
             s.enabled_shortcuts[0] = false;
             // The layout array nests the same way: three [x, y, enabled] widgets, then the
             // opacity. 1000 is the largest coordinate accepted, as 1001 is refused in the next
             // test.
             s.layout.widgets = {settings::StoredPlacement{1, 2, true}, {3, 4, false}, {1000, 1000, true}};
             s.layout.opacity_percent = 0;
             s.overlay_on_launch = false;
             s.reduced_motion = true;
             s.recovery_retention_days = 1;
         })},
        {"null binding and no modifiers",
         R"({"bindings": [null, {"modifiers": 0, "virtual_key": 65}, {"modifiers": 6, "virtual_key": 119},
                          {"modifiers": 6, "virtual_key": 118}, {"modifiers": 6, "virtual_key": 113},
                          {"modifiers": 6, "virtual_key": 114}, {"modifiers": 6, "virtual_key": 115},
                          {"modifiers": 6, "virtual_key": 116}, {"modifiers": 6, "virtual_key": 117},
                          {"modifiers": 6, "virtual_key": 122}]})",
         with([](Settings& s) {
             // A null entry takes the action's keys away, unlike leaving out the whole list, which
             // keeps the defaults.
             s.bindings[0].reset();
             s.bindings[1] = Binding{0, 0x41};
         })},
        {"same keys, one disabled",
         R"({"bindings": [{"modifiers": 6, "virtual_key": 120}, {"modifiers": 6, "virtual_key": 120},
                          {"modifiers": 6, "virtual_key": 119}, {"modifiers": 6, "virtual_key": 118},
                          {"modifiers": 6, "virtual_key": 113}, {"modifiers": 6, "virtual_key": 114},
                          {"modifiers": 6, "virtual_key": 115}, {"modifiers": 6, "virtual_key": 116},
                          {"modifiers": 6, "virtual_key": 117}, {"modifiers": 6, "virtual_key": 122}],
             "enabled_shortcuts": [true, false, true, true, true, true, true, true, true, true]})",
         with([](Settings& s) {
             // Actions 0 and 1 both hold Ctrl + Shift + F9. That loads because action 1 is off;
             // the same pair with both enabled is refused in the next test.
             s.bindings[1] = Binding{6, 0x78};
             s.enabled_shortcuts[1] = false;
         })},
        {"older file with three shortcuts",
         R"({"bindings": [{"modifiers": 6, "virtual_key": 120}, {"modifiers": 6, "virtual_key": 121},
                          {"modifiers": 6, "virtual_key": 118}],
             "enabled_shortcuts": [true, true, false]})",
         with([](Settings& s) {
             // Action 2 keeps its F7 and is off; action 3's default F7 is
             // then free and stays on. Nothing else clashes.
             s.bindings[2] = Binding{6, 0x76};
             s.enabled_shortcuts[2] = false;
         })},
        {"older file whose keys take a newer default",
         R"({"bindings": [{"modifiers": 6, "virtual_key": 120}, {"modifiers": 6, "virtual_key": 113},
                          {"modifiers": 6, "virtual_key": 119}, {"modifiers": 6, "virtual_key": 118}],
             "enabled_shortcuts": [true, true, true, true]})",
         with([](Settings& s) {
             s.bindings[1] = Binding{6, 0x71};  // F2, the default of action 4
             // The four-entry file says nothing of action 4, which therefore gets its default F2,
             // already given to action 1 by the file. The stored choice wins: action 4 keeps its
             // binding but comes up disabled, so no two enabled actions share keys.
             s.enabled_shortcuts[4] = false;
         })},
    };
    for (const auto& c : cases) {
        auto loaded = settings::parse_settings(c.text);
        // Ends the test here on an error, before the next line dereferences a result that holds no
        // settings.
        ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().message;
        EXPECT_EQ(*loaded, c.expected) << c.name;
    }
}

TEST(LoadSettings, RefusedFilesAndTheirTexts) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view message_part;
    };
    // Refusals come in two kinds. Text that does not fit the types gets a message about the spot:
    // opacity 300 is outside the field's type, and 4294967296 is one past the largest 32-bit
    // value. Text that fits but breaks a rule gives kInvalidSettings: opacity 101, x 1001, or
    // modifiers 16 when all four bits together make 15. Five bindings are refused although the
    // older lists of three and four above load.
    const Case cases[] = {
        {"five bindings", R"({"bindings": [null, null, null, null, null]})", "invalid length 5"},
        {"modifiers beyond 32 bits",
         R"({"bindings": [{"modifiers": 4294967296, "virtual_key": 65}, null, null, null, null, null, null, null, null, null]})",
         "modifiers"},
        {"opacity out of its type", R"({"layout": {"opacity_percent": 300}})", "opacity_percent"},
        {"opacity over 100", R"({"layout": {"opacity_percent": 101}})", settings::kInvalidSettings},
        {"x over 1000",
         R"({"layout": {"widgets": [{"x": 1001, "y": 0, "enabled": true}, [0, 0, true], [0, 0, true]]}})",
         settings::kInvalidSettings},
        {"placement missing a key", R"({"layout": {"widgets": [{"x": 1, "y": 0}, [0, 0, true], [0, 0, true]]}})",
         "missing field `enabled` in struct StoredPlacement"},
        {"binding array too short", R"({"bindings": [[6], null, null, null, null, null, null, null, null, null]})",
         "struct Binding"},
        {"wrong kind at the top", R"("settings")", "expected struct Settings"},
        {"wrong kind of layout", R"({"layout": 5})", "expected struct OverlayLayout"},
        {"number where a boolean goes", R"({"reduced_motion": 1})", "reduced_motion"},
        {"repeated key", R"({"reduced_motion": true, "reduced_motion": false})", "reduced_motion"},
        {"syntax error", R"({"reduced_motion": tru})", "column"},
        {"too many values in a Settings array", "[null, null, null, true, true, 7, 1]", "invalid length 7"},
        {"a short Settings array takes defaults only for its tail", "[null]", "expected an array"},
        {"two enabled actions with the same keys",
         R"({"bindings": [{"modifiers": 6, "virtual_key": 120}, {"modifiers": 6, "virtual_key": 120},
                          null, null, null, null, null, null, null, null]})",
         settings::kInvalidSettings},
        {"a key that is not accepted",
         R"({"bindings": [{"modifiers": 6, "virtual_key": 16}, null, null, null, null, null, null, null, null, null]})",
         settings::kInvalidSettings},
        {"modifiers over 15",
         R"({"bindings": [{"modifiers": 16, "virtual_key": 65}, null, null, null, null, null, null, null, null, null]})",
         settings::kInvalidSettings},
    };
    for (const auto& c : cases) {
        auto loaded = settings::parse_settings(c.text);
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_NE(loaded.error().message.find(c.message_part), std::string::npos)
            << c.name << ": " << loaded.error().message;
    }
}

TEST(LoadSettings, AHugeTokenGivesAShortText) {
    // The text goes to the status line after "Could not load preferences.
    // Default settings are in use. ": a number tens of kilobytes long (two
    // of them still under the file's size cap) must not come along whole.
    TempDir tmp;
    const std::string number(30'000, '9');
    // The last case holds the number twice plus 14 characters of JSON, 60,014 bytes in all. Over
    // the cap, a file could be refused for its size and the shortening of long tokens would go
    // untested.
    static_assert(2 * 30'000 + 16 < settings::kMaxSettingsFileBytes);
    struct Case {
        std::string text;
        bool quotes_it;  // the text names the token, cut short
    } cases[] = {
        {R"({"recovery_retention_days": )" + number + "}", true},  // beyond a double's range
        {R"({"recovery_retention_days": 0)" + number + "}", false},
        {R"({"layout": {"opacity_percent": -)" + number + "}}", false},
        {R"({")" + number + R"(": 1, ")" + number + R"(": 2})", true},
    };
    for (const auto& c : cases) {
        write_text(tmp / "settings.json", c.text);
        auto loaded = settings::load_settings(tmp / "settings.json");
        ASSERT_FALSE(loaded.ok());
        const std::string& message = loaded.error().message;
        // Counts bytes, so the ellipsis takes three of them. A message that fails the check is
        // itself printed cut to 300.
        EXPECT_LT(message.size(), 200u) << message.substr(0, 300);
        if (c.quotes_it) {
            // Nines directly before the ellipsis show that the token was cut, not dropped.
            EXPECT_NE(message.find("99999\u2026"), std::string::npos) << message;
        }
    }
}

TEST(LoadSettings, MissingFileGivesDefaultsAndCreatesNothing) {
    TempDir tmp;
    auto loaded = settings::load_settings(tmp / "settings.json");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded, settings::default_settings());
    EXPECT_FALSE(std::filesystem::exists(tmp / "settings.json"));

    // A torn file is refused and left as it is for the member to see.
    write_text(tmp / "settings.json", R"({"bindings": [{"modifiers": 6, "virt)");
    EXPECT_FALSE(settings::load_settings(tmp / "settings.json").ok());
    EXPECT_EQ(read_text(tmp / "settings.json"), R"({"bindings": [{"modifiers": 6, "virt)");

    // A folder at the path exists but cannot be read as a file, so it has to fail and not pass for
    // a missing file, which would yield defaults.
    std::filesystem::create_directory(tmp / "folder.json");
    EXPECT_FALSE(settings::load_settings(tmp / "folder.json").ok());
}

TEST(WriteSettings, RoundTripsInDeclaredKeyOrder) {
    TempDir tmp;
    Settings s = with([](Settings& x) {
        x.bindings[3].reset();
        // Alt (1) plus Win (8) with Z, in the last of the ten places.
        x.bindings[9] = Binding{1 | 8, 0x5A};
        x.enabled_shortcuts[2] = false;
        x.layout.opacity_percent = 35;
        x.layout.widgets[2] = {12, 999, true};
        x.reduced_motion = true;
        // Has to be 1, 7 or 30: another number would be replaced by the default on loading.
        x.recovery_retention_days = 30;
    });
    ASSERT_TRUE(settings::write_settings_file(s, tmp / "settings.json").ok());
    std::string text = read_text(tmp / "settings.json");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LT(text.find("\"bindings\""), text.find("\"enabled_shortcuts\""));
    EXPECT_LT(text.find("\"enabled_shortcuts\""), text.find("\"layout\""));
    EXPECT_LT(text.find("\"widgets\""), text.find("\"opacity_percent\""));
    EXPECT_LT(text.find("\"reduced_motion\""), text.find("\"recovery_retention_days\""));
    // The cleared binding of action 3 is written as an explicit null on its own line. Leaving it
    // out would shift the later entries, since actions are matched by position.
    EXPECT_NE(text.find("    null,\n"), std::string::npos);
    auto loaded = settings::load_settings(tmp / "settings.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(*loaded, s);
}

TEST(Shortcuts, DisplayTextNamesEachKey) {
    struct Case {
        std::uint32_t modifiers, key;
        std::string_view text;
    };
    // Modifier names come in the order Ctrl, Alt, Shift, Win, whatever the values of their bits:
    // 15 lists all four. Function keys count up from 0x70 for F1, so 0x78 is F9 and 0x87 is F24.
    // 0x0E has no name and falls back to its hex code.
    const Case cases[] = {
        {6, 0x78, "Ctrl + Shift + F9"},
        {15, 0x41, "Ctrl + Alt + Shift + Win + A"},
        {0, 0x30, "0"},
        {2, 0x1B, "Ctrl + Esc"},
        {0, 0x65, "Numpad 5"},
        {0, 0x87, "F24"},
        {0, 0x6D, "Numpad \u2212"},
        {4, 0x0E, "Shift + Key 0x0e"},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::shortcut_display_text(c.modifiers, c.key), c.text);
}

TEST(Shortcuts, AcceptedKeysAndCaptureRules) {
    // Mouse buttons, modifier keys in general and sided forms, the Windows keys, and codes from
    // 0xFF up. Some sit right beside an accepted code: 0x02 and 0x03, 0x5C and 0x5D, 0xFF and
    // 0xFE.
    for (std::uint32_t refused : {0x01u, 0x02u, 0x10u, 0x11u, 0x12u, 0x5Bu, 0x5Cu, 0xA0u, 0xA5u, 0xFFu, 0x100u}) {
        EXPECT_FALSE(settings::accepted_shortcut_key(refused)) << refused;
    }
    for (std::uint32_t accepted : {0x03u, 0x0Du, 0x1Bu, 0x41u, 0x5Du, 0x87u, 0x90u, 0xBAu, 0xE2u, 0xFEu}) {
        EXPECT_TRUE(settings::accepted_shortcut_key(accepted)) << accepted;
    }

    // The captures below share this value: clearing action 3 is what makes it unassigned for the
    // last step.
    Settings s = settings::default_settings();
    // Action 3 asks for Ctrl + Shift + F10, which action 1 holds by default; the message names
    // that holder.
    auto clash = settings::accept_captured_shortcut(s, 3, Binding{6, 0x79});
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(
        clash.error().message,
        "Ctrl + Shift + F10 is already in use by \u201cToggle the in-game overlay\u201d. Disable that shortcut or "
        "choose another key.");
#if defined(_WIN32)
    // 0x10 is Shift itself, one of the keys refused above, so this error is about the key and not
    // about a clash.
    EXPECT_EQ(settings::accept_captured_shortcut(s, 3, Binding{6, 0x10}).error().message,
              "Windows could not recognize that shortcut.");
#else
    EXPECT_EQ(settings::accept_captured_shortcut(s, 3, Binding{6, 0x10}).error().message,
              "Ostrel Companion could not recognize that shortcut.");
#endif

    ASSERT_TRUE(settings::accept_captured_shortcut(s, 3, std::nullopt).ok());
    // Clearing removes the keys but leaves the switch on, so an action can be enabled and
    // unassigned.
    EXPECT_FALSE(s.bindings[3]);
    EXPECT_TRUE(s.enabled_shortcuts[3]);

    // A disabled action keeps keys that an enabled one uses; a new binding
    // for an unassigned action turns it on.
    s.enabled_shortcuts[5] = false;
    // Action 0 holds Ctrl + Shift + F9, yet there is no clash because action 5 is off. It already
    // had a binding, so the capture does not switch it on.
    ASSERT_TRUE(settings::accept_captured_shortcut(s, 5, Binding{6, 0x78}).ok());
    EXPECT_FALSE(s.enabled_shortcuts[5]);
    // Switched off by hand, since clearing left it on; otherwise the last check would hold without
    // the capture doing anything. The new binding is K with no modifiers, which is accepted.
    s.enabled_shortcuts[3] = false;
    ASSERT_TRUE(settings::accept_captured_shortcut(s, 3, Binding{0, 0x4B}).ok());
    EXPECT_TRUE(s.enabled_shortcuts[3]);
}

// Only the very same key with the very same modifiers clashes: the overlay's
// Ctrl + Shift + F10 leaves F10 with any other modifiers, and other keys
// with Ctrl + Shift, free for another action.
TEST(Shortcuts, AKeyReusedWithOtherModifiersIsNoClash) {
    using settings::kModAlt;
    using settings::kModCtrl;
    using settings::kModShift;
    using settings::kModWin;
    const Settings s = settings::default_settings();
    struct Case {
        std::uint32_t modifiers;
        std::uint32_t key;
        bool clash;
    } cases[] = {
        {kModCtrl | kModShift, 0x79, true},
        {kModCtrl, 0x79, false},
        {kModShift, 0x79, false},
        {kModAlt, 0x79, false},
        {kModCtrl | kModShift | kModAlt, 0x79, false},
        {kModCtrl | kModShift | kModWin, 0x79, false},
        {kModCtrl | kModShift, 0x4B, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(settings::shortcut_display_text(c.modifiers, c.key));
        // Adding Alt or Win to Ctrl + Shift + F10 frees the combination, so modifiers are compared
        // for equality; finding the overlay's two among them is not enough.
        EXPECT_EQ(settings::find_shortcut_clash(s, 3, c.modifiers, c.key).has_value(), c.clash);
        // A successful capture changes its argument, so each row gets a fresh copy and a binding
        // accepted in one row cannot affect the next.
        Settings copy = s;
        EXPECT_EQ(settings::accept_captured_shortcut(copy, 3, Binding{c.modifiers, c.key}).ok(), !c.clash);
    }
}
