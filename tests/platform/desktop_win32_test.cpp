// The desktop side of the Windows backend against a stand-in game in a
// process of its own: finding the game by title and image name, its client
// area, the global shortcuts (registration, refusal, key names, a press
// delivered), and the overlay's click-through layer windows.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/game_window.h"
#include "platform/global_hotkeys.h"
#include "platform/overlay_window.h"
#include "platform/windows_text.h"
#include "settings/hotkeys.h"
#include "settings/shortcuts.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using testing_support::wait_until;

HWND as_hwnd(platform::WindowHandle window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
platform::WindowHandle as_handle(HWND window) {
    return static_cast<platform::WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

std::filesystem::path stand_in_program() {
    auto self = platform::current_executable();
    EXPECT_TRUE(self.ok());
    return self->parent_path() / "platform_stand_in_game.exe";
}

// The stand-in game run from a copy named `image` in `folder`, its window
// at `x`,`y` with a client area of 640 × 480; closed at the end.
class StandInGame {
  public:
    StandInGame(const std::filesystem::path& folder, const std::wstring& image, const std::wstring& title, int x, int y)
        : m_log(folder / (platform::utf8_from_wide(image) + ".log")) {
        const auto copy = folder / image;
        EXPECT_TRUE(CopyFileW(stand_in_program().c_str(), copy.c_str(), FALSE)) << GetLastError();
        std::wstring command = L"\"" + copy.wstring() + L"\" --title \"" + title + L"\" --at " + std::to_wstring(x) +
                               L"," + std::to_wstring(y) + L" --log \"" + m_log.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info)) {
            ADD_FAILURE() << "the stand-in game did not start: " << GetLastError();
            return;
        }
        CloseHandle(info.hThread);
        m_process = info.hProcess;
        m_pid = info.dwProcessId;
        EXPECT_TRUE(wait_until([&] { return (m_window = top_level_window_of(m_pid)) != nullptr; },
                               "the stand-in game's window"));
    }
    ~StandInGame() { close(); }
    StandInGame(const StandInGame&) = delete;
    StandInGame& operator=(const StandInGame&) = delete;

    HWND window() const { return m_window; }
    std::uint32_t pid() const { return m_pid; }
    platform::GameWindow game() const { return {as_handle(m_window), m_pid}; }
    std::string log() const { return testing_support::read_text(m_log); }

    void close() {
        if (m_process == nullptr) return;
        if (m_window != nullptr) PostMessageW(m_window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(m_process, 60000) != WAIT_OBJECT_0) TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, INFINITE);
        CloseHandle(m_process);
        m_process = nullptr;
    }

  private:
    static HWND top_level_window_of(DWORD pid) {
        struct Search {
            DWORD pid;
            HWND found;
        } search{pid, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner != s->pid || !IsWindowVisible(window)) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    std::filesystem::path m_log;
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    HWND m_window = nullptr;
};

// Activates `window` until it is the foreground window: under Wine without
// a window manager a request made while the X focus still moves to an
// earlier window can be lost (docs/wine-gaps.md), so it is asked again.
testing::AssertionResult bring_to_front(HWND window) {
    return wait_until(
        [&] {
            if (platform::foreground_window() == as_handle(window)) return true;
            platform::activate_window(as_handle(window));
            return false;
        },
        "the window in front");
}

TEST(Win32GameWindow, FoundByTitleAndImageNameWhileShown) {
    testing_support::TempDir folder;
    EXPECT_FALSE(platform::locate_game_window().has_value());

    StandInGame wrong_image(folder.path(), L"garrysmod.exe", L"Garry's Mod", 40, 40);
    StandInGame wrong_title(folder.path(), L"gmod.exe", L"Half-Life 2", 60, 60);
    ASSERT_NE(wrong_image.window(), nullptr);
    ASSERT_NE(wrong_title.window(), nullptr);
    EXPECT_FALSE(platform::find_game_window(as_handle(wrong_image.window())).has_value());
    EXPECT_FALSE(platform::find_game_window(as_handle(wrong_title.window())).has_value());
    EXPECT_FALSE(platform::locate_game_window().has_value());

    std::filesystem::create_directory(folder / "second");
    StandInGame game(folder.path(), L"HL2.EXE", L"  Garry's Mod (x64) \u2713", 80, 80);
    StandInGame other_game(folder / "second", L"gmod.exe", L"GARRY'S MOD", 120, 120);
    ASSERT_NE(game.window(), nullptr);
    ASSERT_NE(other_game.window(), nullptr);
    EXPECT_EQ(platform::find_game_window(as_handle(game.window())), game.game());
    EXPECT_TRUE(platform::game_window_is_usable(game.game()));
    EXPECT_FALSE(platform::game_window_is_usable({game.game().window, game.pid() + 4}));

    // The foreground game wins over any other; activation puts it there.
    // Without a window manager a focus change still in flight can take the
    // front back from the wanted game between two questions, so the three
    // answers are asked together until they are taken with it in front.
    platform::GameWatcher watcher;
    for (const StandInGame* wanted : {&game, &other_game}) {
        EXPECT_TRUE(wait_until(
            [&] {
                if (!bring_to_front(wanted->window())) return false;
                const bool agree = platform::locate_game_window() == wanted->game() &&
                                   watcher.foreground_game() == wanted->game() && watcher.find() == wanted->game();
                return agree && platform::foreground_window() == as_handle(wanted->window());
            },
            "every search naming the game in front"));
    }
    // With something else in front, one of the games.
    ASSERT_TRUE(bring_to_front(wrong_image.window()));
    const auto any = platform::locate_game_window();
    ASSERT_TRUE(any.has_value());
    EXPECT_TRUE(*any == game.game() || *any == other_game.game());

    // The client area on the screen, and none while minimised.
    const auto client = platform::game_client_rect_on_screen(as_handle(game.window()));
    ASSERT_TRUE(client.has_value());
    POINT origin{0, 0};
    ClientToScreen(game.window(), &origin);
    EXPECT_EQ(*client, (platform::ScreenRect{origin.x, origin.y, origin.x + 640, origin.y + 480}));
    ShowWindow(game.window(), SW_MINIMIZE);
    ASSERT_TRUE(wait_until([&] { return IsIconic(game.window()) != FALSE; }, "the game minimised"));
    EXPECT_FALSE(platform::game_client_rect_on_screen(as_handle(game.window())).has_value());
    EXPECT_FALSE(platform::find_game_window(as_handle(game.window())).has_value());
    EXPECT_FALSE(platform::game_window_is_usable(game.game()));
    ShowWindow(game.window(), SW_RESTORE);
    ASSERT_TRUE(wait_until([&] { return platform::game_window_is_usable(game.game()); }, "the game restored"));

    // A closed game is gone; the other is found alone.
    game.close();
    EXPECT_FALSE(platform::game_window_is_usable(game.game()));
    EXPECT_FALSE(platform::find_game_window(game.game().window).has_value());
    EXPECT_FALSE(platform::game_client_rect_on_screen(game.game().window).has_value());
    EXPECT_EQ(platform::locate_game_window(), other_game.game());
}

struct Presses {
    std::mutex mutex;
    std::vector<int> ids;
    void add(int id) {
        std::lock_guard lock(mutex);
        ids.push_back(id);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return ids.size();
    }
};

TEST(Win32GlobalHotkeys, RegistrationRefusalAndKeyNames) {
    Presses first_presses;
    auto first = platform::GlobalHotkeys::start([&](int id) { first_presses.add(id); });
    ASSERT_TRUE(first.ok()) << first.error().message;
    auto second = platform::GlobalHotkeys::start([](int) {});
    ASSERT_TRUE(second.ok()) << second.error().message;

    // Ctrl+Shift+F9 is held by the first registrar: the second is refused
    // until the first lets it go.
    ASSERT_TRUE((*first)->register_hotkey(1, 6, 0x78));
    EXPECT_FALSE((*second)->register_hotkey(1, 6, 0x78));
    EXPECT_FALSE((*second)->register_hotkey(7, 6, 0x78));
    EXPECT_TRUE((*second)->register_hotkey(2, 6, 0x79));
    (*first)->unregister_hotkey(1);
    EXPECT_TRUE((*second)->register_hotkey(1, 6, 0x78));
    // What a listener holds is given back when it goes.
    second->reset();
    EXPECT_TRUE((*first)->register_hotkey(1, 6, 0x78));
    EXPECT_TRUE((*first)->register_hotkey(2, 6, 0x79));
    EXPECT_FALSE((*first)->register_hotkey(3, 6, 0));

    // Through the settings: the refusal's message and the names a layout
    // gives keys without a fixed one (US under Wine's default).
    auto hotkeys = settings::SystemHotkeys::start([](std::size_t) {});
    ASSERT_TRUE(hotkeys.ok()) << hotkeys.error().message;
    settings::RegisteredHotkeys registered{};
    settings::Settings moved = settings::default_settings();
    moved.bindings[0] = settings::Binding{6, 0x78};
    auto refused = settings::reregister_hotkeys(registered, **hotkeys, settings::Settings{}, moved, 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "Windows couldn\u2019t register Ctrl + Shift + F9 for \u201cStart or stop recording\u201d. The "
              "combination may be reserved or in use by another app.");
    EXPECT_EQ(settings::shortcut_display_text(2, 0xBA), "Ctrl + ;");
    EXPECT_EQ(settings::shortcut_display_text(4, 0xDE), "Shift + '");
    EXPECT_EQ(settings::shortcut_display_text(0, 0xC1), "Key 0xc1");
    const auto insert = platform::key_name_from_keyboard_layout(0x2D);
    ASSERT_TRUE(insert.has_value());
    EXPECT_FALSE(insert->empty());
}

void send_keys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> inputs;
    for (const auto& [key, down] : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A press while the game has the keyboard reaches the listener, not the
// game; the listener's thread hears it without any window of ours.
TEST(Win32GlobalHotkeys, APressWhileTheGameHasTheKeyboardReachesTheListener) {
    testing_support::TempDir folder;
    StandInGame game(folder.path(), L"hl2.exe", L"Garry's Mod", 100, 100);
    ASSERT_NE(game.window(), nullptr);
    ASSERT_TRUE(bring_to_front(game.window()));

    Presses presses;
    auto hotkeys = platform::GlobalHotkeys::start([&](int id) { presses.add(id); });
    ASSERT_TRUE(hotkeys.ok()) << hotkeys.error().message;
    ASSERT_TRUE((*hotkeys)->register_hotkey(4, 6, 0x76));  // Ctrl+Shift+F7

    // A plain key goes to the game, as a check that input reaches it.
    send_keys({{'Q', true}, {'Q', false}});
    ASSERT_TRUE(wait_until([&] { return game.log().find("key 81") != std::string::npos; }, "Q in the game",
                           std::chrono::seconds(60)));
    send_keys(
        {{VK_CONTROL, true}, {VK_SHIFT, true}, {VK_F7, true}, {VK_F7, false}, {VK_SHIFT, false}, {VK_CONTROL, false}});
    ASSERT_TRUE(wait_until([&] { return presses.count() >= 1; }, "the shortcut's press"));
    EXPECT_EQ(presses.ids, std::vector<int>{4});
    EXPECT_EQ(game.log().find("key 118"), std::string::npos) << "the game saw the shortcut's key";
    // Unregistered, the same keys reach the game instead.
    (*hotkeys)->unregister_hotkey(4);
    send_keys(
        {{VK_CONTROL, true}, {VK_SHIFT, true}, {VK_F7, true}, {VK_F7, false}, {VK_SHIFT, false}, {VK_CONTROL, false}});
    ASSERT_TRUE(wait_until([&] { return game.log().find("key 118") != std::string::npos; }, "F7 in the game"));
    EXPECT_EQ(presses.count(), 1u);
}

TEST(Win32Overlay, LayersFloatOverTheGameWithoutTakingItsInput) {
    testing_support::TempDir folder;
    StandInGame game(folder.path(), L"hl2.exe", L"Garry's Mod", 100, 100);
    ASSERT_NE(game.window(), nullptr);
    ASSERT_TRUE(bring_to_front(game.window()));

    auto display = platform::OverlayDisplay::open();
    ASSERT_TRUE(display.ok()) << display.error().message;
    auto again = platform::OverlayDisplay::open();  // the class is reused
    ASSERT_TRUE(again.ok()) << again.error().message;
    auto layer = (*display)->create_window();
    ASSERT_TRUE(layer.ok()) << layer.error().message;
    HWND window = as_hwnd(*layer);
    const LONG_PTR wanted = WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & wanted, wanted);
    wchar_t text[64] = {};
    GetClassNameW(window, text, 64);
    EXPECT_EQ(std::wstring(text), L"OstrelCompanionOverlay");
    GetWindowTextW(window, text, 64);
    EXPECT_EQ(std::wstring(text), L"Ostrel Overlay");
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ((*display)->dpi(*layer), 96u);  // Wine's one DPI

    const auto client = (*display)->game_client_rect_on_screen(as_handle(game.window()));
    ASSERT_TRUE(client.has_value());
    // An opaque picture in rows with padding after each.
    constexpr int kWidth = 60, kHeight = 40, kStride = kWidth * 4 + 8;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kStride * kHeight), 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &bytes[static_cast<std::size_t>(y * kStride + x * 4)];
            p[0] = 0x20, p[1] = 0x40, p[2] = 0xE0, p[3] = 0xFF;
        }
    }
    const platform::PixelView pixels{bytes.data(), kWidth, kHeight, kStride};
    const int x = client->left + 20, y = client->top + 30;
    ASSERT_TRUE((*display)->show(*layer, pixels, x, y, 255).ok());
    EXPECT_TRUE(IsWindowVisible(window));
    RECT placed{};
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, x);
    EXPECT_EQ(placed.top, y);
    EXPECT_EQ(placed.right - placed.left, kWidth);
    EXPECT_EQ(placed.bottom - placed.top, kHeight);
    // Shown without taking the foreground, and click-through.
    EXPECT_EQ(GetForegroundWindow(), game.window());
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x + 5, y + 5)), HTTRANSPARENT);
    EXPECT_EQ(SendMessageW(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(game.window()), 0), MA_NOACTIVATE);
    EXPECT_EQ(WindowFromPoint(POINT{x + 5, y + 5}), game.window());

    // A click on the layer lands in the game, at the game's own point.
    SetCursorPos(x + 5, y + 5);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
    EXPECT_TRUE(
        wait_until([&] { return game.log().find("click 25 35") != std::string::npos; }, "the click in the game"));
    EXPECT_EQ(GetForegroundWindow(), game.window());

    // Hidden and shown again elsewhere; a bad picture or a gone window is
    // refused.
    (*display)->hide(*layer);
    EXPECT_FALSE(IsWindowVisible(window));
    ASSERT_TRUE((*display)->show(*layer, pixels, x + 7, y, 128).ok());
    EXPECT_TRUE(IsWindowVisible(window));
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, x + 7);
    EXPECT_FALSE(
        (*display)->show(*layer, platform::PixelView{bytes.data(), kWidth, kHeight, kWidth * 4 - 1}, x, y, 255).ok());
    (*display)->destroy_window(*layer);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE((*display)->show(*layer, pixels, x, y, 255).ok());
    EXPECT_TRUE((*display)->compositor_running());
}

}  // namespace
