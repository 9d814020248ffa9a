// The Windows program as a user meets it under Wine: the window, its first
// frame, closing it, a second copy, preferences that cannot be read (also
// far too large), and clicks. The frame is checked by reading pixels off the screen
// where the layout puts known colours, not against a stored picture. Input
// is posted to the window as the system delivers it (Wine's SendInput
// delivers nothing under Xvfb); the test build's hit regions and frame
// counts tell where the controls are and when the input was handled.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/windows_text.h"
#include "program_win32.h"
#include "testing/message_box_win32.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace program_win32;
using testing_support::wait_until;

constexpr std::uint32_t kHeaderLine = 0x364653;
constexpr std::uint32_t kErrorBanner = 0x39262d;
constexpr std::uint32_t kNoticeBanner = 0x1d2d3c;

// Inside the signed-out notice strip, above its text.
std::uint32_t banner_pixel(const Picture& picture) { return picture.at(248, 690 - 72); }

TEST(WindowsProgram, OpensItsWindowPaintsTheFirstFrameAndExitsCleanlyOnClose) {
    testing_support::TempDir data;
    Program program(data.path());

    const auto window = painted_main_window(program.id());
    ASSERT_TRUE(window) << "no painted window titled \"Ostrel Companion\"";
    EXPECT_EQ(window->client.right - window->client.left, 1020);
    EXPECT_EQ(window->client.bottom - window->client.top, 690);

    // Header bar, its bottom line, the title text in it, the page below.
    const Picture picture(*window);
    EXPECT_EQ(picture.at(600, 5), kHeader);
    // The title bar's rule, a line through the pixel centres of its last
    // row; Wine's GDI+ strokes it a row lower (docs/wine-gaps.md).
    EXPECT_TRUE(picture.at(600, 47) == kHeaderLine || picture.at(600, 48) == kHeaderLine);
    EXPECT_TRUE(picture.has_light_pixel(54, 14, 100, 20)) << "no title text in the header";
    EXPECT_TRUE(is_dark(picture.at(900, 400)));
    // Nothing failed, so there is no status strip.
    EXPECT_NE(banner_pixel(picture), kErrorBanner);
    EXPECT_NE(banner_pixel(picture), kNoticeBanner);

    EXPECT_TRUE(std::filesystem::exists(data / "Ostrel Companion" / "runtime.lock"));
    EXPECT_TRUE(std::filesystem::is_directory(data / "Ostrel Companion" / "Clips"));

    PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
    EXPECT_FALSE(main_window(program.id()));
}

TEST(WindowsProgram, ASecondCopyReportsTheLockAndLeavesTheFirstRunning) {
    testing_support::TempDir data;
    Program first(data.path());
    const auto window = painted_main_window(first.id());
    ASSERT_TRUE(window);

    Program second(data.path());
    std::optional<Shown> box;
    ASSERT_TRUE(wait_until(
        [&] {
            box = message_box(second.id());
            return box.has_value();
        },
        "the second copy's message box"));
    const std::wstring text = testing_support::box_text(box->hwnd);
    EXPECT_NE(text.find(L"Ostrel Companion could not start."), std::wstring::npos) << platform::utf8_from_wide(text);
    EXPECT_NE(text.find(L"Ostrel Companion is already open or Windows could not take the app lock. lock acquisition "
                        L"failed because the operation would block"),
              std::wstring::npos)
        << platform::utf8_from_wide(text);
    // The second copy opened no window of its own.
    EXPECT_FALSE(main_window(second.id()));

    PostMessageW(box->hwnd, WM_COMMAND, IDOK, 0);
    // A start that failed must not look like success.
    EXPECT_EQ(second.wait_exit(), std::optional<int>(1));

    EXPECT_FALSE(first.wait_exit(std::chrono::milliseconds(0))) << "the first copy ended";
    EXPECT_EQ(Picture(*window).at(600, 20), kHeader);
    PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.wait_exit(), std::optional<int>(0));
}

// What the system reads from the program's manifest when it starts it: the
// message boxes' common controls, the DPI awareness the event loop also
// asks for, the systems it is built for, and no elevation (a program named
// "... Setup" would otherwise be taken for an installer).
TEST(WindowsProgram, CarriesItsApplicationManifest) {
    const HMODULE image =
        LoadLibraryExW(program_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << GetLastError();
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr) << "no manifest resource";
    const HGLOBAL loaded = LoadResource(image, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(bytes, SizeofResource(image, found));
    FreeLibrary(image);

    const char* const wanted[] = {
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(publicKeyToken="6595b64144ccf1df")",
        ">PerMonitorV2</dpiAwareness>",
        ">true/pm</dpiAware>",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
    };
    for (const char* text : wanted) EXPECT_NE(manifest.find(text), std::string::npos) << text;
}

TEST(WindowsProgram, UnreadablePreferencesStartWithTheErrorInTheStatusLine) {
    testing_support::TempDir data;
    std::filesystem::create_directories(data / "Ostrel Companion");
    testing_support::write_text(data / "Ostrel Companion" / "settings.json", "{\"reduced_motion\": tru");
    Program program(data.path());

    const auto window = painted_main_window(program.id());
    ASSERT_TRUE(window);
    EXPECT_EQ(banner_pixel(Picture(*window)), kErrorBanner);
    // The file is left as the member wrote it.
    EXPECT_EQ(testing_support::read_text(data / "Ostrel Companion" / "settings.json"), "{\"reduced_motion\": tru");

    PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}

// A settings.json that is far too large or no file at all: refused without
// reading it whole, and the program starts with the defaults and the error.
TEST(WindowsProgram, PreferencesFarTooLargeOrNoFileStartWithTheErrorInTheStatusLine) {
    struct Case {
        const char* what;
        void (*plant)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"a 1 GiB file",
         [](const std::filesystem::path& file) {
             testing_support::write_text(file, "");
             std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
         }},
        {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directories(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir data;
        std::filesystem::create_directories(data / "Ostrel Companion");
        c.plant(data / "Ostrel Companion" / "settings.json");
        Program program(data.path());
        const auto window = painted_main_window(program.id());
        ASSERT_TRUE(window);
        EXPECT_EQ(banner_pixel(Picture(*window)), kErrorBanner);
        PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
    }
}

#ifdef OSTREL_TEST_HOOKS
// Signed out, the landing page's controls are the title bar's: a click is
// handled where the published region says, maximises and restores the
// window, and closes it.
TEST(WindowsProgram, ClicksOnTheTitleBarMaximiseRestoreAndClose) {
    testing_support::TempDir data;
    testing_support::TempDir published;
    Screen screen(published.path());
    Program program(data.path(), screen.environment());
    const auto window = painted_main_window(program.id());
    ASSERT_TRUE(window);
    screen.set_window(*window);
    EXPECT_TRUE(screen.wait_for("action:SignIn"));

    ASSERT_TRUE(screen.click("action:ToggleMaximize"));
    EXPECT_TRUE(wait_until([&] { return IsZoomed(window->hwnd) != FALSE; }, "the window to be maximised"));
    EXPECT_TRUE(wait_until([&] { return client_size(window->hwnd).first > 1020; }, "the maximised window's size"));
    // The frame follows the new size: the close button moved to the right edge.
    EXPECT_TRUE(wait_until(
        [&] {
            const auto close = screen.find("action:CloseWindow");
            return close && close->x > 1020;
        },
        "the frame laid out at the maximised size"));

    ASSERT_TRUE(screen.click("action:ToggleMaximize"));
    EXPECT_TRUE(wait_until([&] { return IsZoomed(window->hwnd) == FALSE; }, "the window to be restored"));
    EXPECT_TRUE(wait_until(
        [&] {
            return client_size(window->hwnd) == std::pair<LONG, LONG>{1020, 690};
        },
        "the window's own size again"));

    ASSERT_TRUE(screen.click("action:CloseWindow", true));
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}
#endif

}  // namespace
