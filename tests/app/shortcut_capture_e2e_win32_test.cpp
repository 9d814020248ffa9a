// The Windows program under Wine given a keypad key for "Open command
// palette" on the Settings page: the key is pressed on the X server's
// keyboard (xdotool), which Wine turns into the key messages Windows sends,
// scan code included. settings.json then holds the keypad's own code, not
// the main keyboard's minus, and the hot key registered from it opens the
// palette when that key is pressed again.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "program_win32.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace program_win32;
using testing_support::wait_until;

// The binding settings.json holds for `action`, once the file exists.
std::optional<core::Json> stored_binding(const std::filesystem::path& file, std::size_t action) {
    const auto settings = read_published(file);
    if (!settings || !settings->is_object() || !settings->contains("bindings")) return std::nullopt;
    const core::Json& bindings = (*settings)["bindings"];
    if (!bindings.is_array() || bindings.size() <= action) return std::nullopt;
    return bindings[action];
}

}  // namespace

TEST(WindowsShortcutCapture, AKeypadKeyIsStoredAsItsOwnCodeAndItsHotKeyFiresOnIt) {
    Member member(OSTREL_E2E_BROWSER);
    ASSERT_TRUE(member.start_signed_in());
    Screen& screen = member.screen;
    const Shown& window = *member.window;

    // "Open command palette" is the last shortcut, on the third page of the list.
    ASSERT_TRUE(screen.click("page:Settings"));
    ASSERT_TRUE(screen.click("settings:ShortcutPage:1"));
    ASSERT_TRUE(screen.click("settings:ShortcutPage:2"));
    ASSERT_TRUE(screen.click("settings:CaptureShortcut:9"));
    ASSERT_TRUE(screen.wait_for("settings:CancelShortcutCapture")) << "the capture did not start";

    const unsigned long shown_by = x_window_of(window.hwnd);
    ASSERT_NE(shown_by, 0u) << "Wine names no X window for the program's window";
    // The keys go where the X focus is; Wine makes the window the foreground
    // one when it hears of that focus.
    ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(shown_by)));
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == window.hwnd; }, "the program in front"));
    ASSERT_TRUE(xdotool("key ctrl+shift+KP_Subtract"));
    const auto settings_file = member.data.path() / "Ostrel Companion" / "settings.json";
    const core::Json keypad_minus = {{"modifiers", 6}, {"virtual_key", 0x6D}};
    std::optional<core::Json> stored;
    EXPECT_TRUE(wait_until([&] { return (stored = stored_binding(settings_file, 9)) == std::optional(keypad_minus); },
                           "Ctrl + Shift + Numpad \u2212 in settings.json"))
        << (stored ? stored->dump() : "no binding stored");
    ASSERT_TRUE(screen.wait_for("settings:CaptureShortcut:9")) << "the capture did not end";
    EXPECT_FALSE(screen.find("palette:Close"));

    // The same key again, with the program's window in front (Wine hands a
    // hot key only the keys that reach one of its windows).
    ASSERT_TRUE(xdotool("key ctrl+shift+KP_Subtract"));
    EXPECT_TRUE(screen.wait_for("palette:Close")) << "the hot key did not open the command palette";

    PostMessageW(window.hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}
