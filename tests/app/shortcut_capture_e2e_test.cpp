// A member gives "Open command palette" a key of the numeric keypad through
// the Settings page, as a person would: signs in through the browser, asks
// for a new key and presses Ctrl + Shift + keypad minus. settings.json then
// holds the keypad's own code (not the main keyboard's minus), and the
// shortcut grabbed from it opens the palette when that key is pressed again.

#include <gtest/gtest.h>

#include <optional>

#include "core/json.h"
#include "member_desktop.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "testing/wait.h"
#include "x_probe.h"

namespace {

using member_desktop::ProgramScreen;

// The binding settings.json holds for `action`, once the file exists.
std::optional<core::Json> stored_binding(const std::filesystem::path& file, std::size_t action) {
    const auto settings = member_desktop::read_json_file(file);
    if (!settings || !settings->is_object() || !settings->contains("bindings")) return std::nullopt;
    const core::Json& bindings = (*settings)["bindings"];
    if (!bindings.is_array() || bindings.size() <= action) return std::nullopt;
    return bindings[action];
}

}  // namespace

TEST(ShortcutCapture, AKeypadKeyIsStoredAsItsOwnCodeAndItsShortcutFiresOnIt) {
    member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
    ASSERT_TRUE(member.start_signed_in());
    const ProgramScreen& screen = *member.screen;

    // "Open command palette" is the last shortcut, on the third page of the list.
    ASSERT_TRUE(screen.click("page:Settings"));
    ASSERT_TRUE(screen.click("settings:ShortcutPage:1"));
    ASSERT_TRUE(screen.click("settings:ShortcutPage:2"));
    ASSERT_TRUE(screen.click("settings:CaptureShortcut:9"));
    ASSERT_TRUE(screen.wait_for("settings:CancelShortcutCapture")) << "the capture did not start";

    ProgramScreen::xdo("key ctrl+shift+KP_Subtract");
    const auto settings_file = member.desktop.data.path() / "Ostrel Companion" / "settings.json";
    const core::Json keypad_minus = {{"modifiers", 6}, {"virtual_key", 0x6D}};
    std::optional<core::Json> stored;
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return (stored = stored_binding(settings_file, 9)) == std::optional(keypad_minus); },
        "Ctrl + Shift + Numpad \u2212 in settings.json"))
        << (stored ? stored->dump() : "no binding stored");
    ASSERT_TRUE(screen.wait_for("settings:CaptureShortcut:9")) << "the capture did not end";
    EXPECT_FALSE(screen.find("palette:Close"));

    // The same key again: the global shortcut opens the palette.
    ProgramScreen::xdo("key ctrl+shift+KP_Subtract");
    EXPECT_TRUE(screen.wait_for("palette:Close")) << "the shortcut did not open the command palette";

    member.x.request_close(screen.window().id);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}
