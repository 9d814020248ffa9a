// Finding the game window on Windows: the foreground window, else the
// top-level windows in EnumWindows order; the owner from the window's
// thread, the executable from the process's image name.

#include <string>

#include "platform/game_window.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

HWND as_hwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
WindowHandle as_handle(HWND window) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window)); }

// The file name of a process's image, none when the process cannot be
// opened or named (another user's, or gone).
std::optional<std::string> process_image_name(DWORD pid) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.is_open()) return std::nullopt;
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return std::nullopt;
    path.resize(size);
    const auto slash = path.find_last_of(L"\\/");
    return utf8_from_wide(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

bool shown(HWND window) { return IsWindow(window) && IsWindowVisible(window) && !IsIconic(window); }

std::optional<GameWindow> test_window(HWND window) {
    if (window == nullptr || !shown(window)) return std::nullopt;
    // A title longer than the rule reads is cut by bounded_title; 520 units
    // hold that much whatever the pairs.
    wchar_t buffer[520] = {};
    const int length = GetWindowTextW(window, buffer, static_cast<int>(std::size(buffer)));
    if (length <= 0) return std::nullopt;
    const std::string title =
        bounded_title(utf8_from_wide(std::wstring_view(buffer, static_cast<std::size_t>(length))));
    if (!title_is_game(title)) return std::nullopt;
    DWORD pid = 0;
    if (GetWindowThreadProcessId(window, &pid) == 0 || pid == 0) return std::nullopt;
    const auto image = process_image_name(pid);
    if (!image || !exe_is_game(title, *image)) return std::nullopt;
    return GameWindow{as_handle(window), static_cast<std::uint32_t>(pid)};
}

BOOL CALLBACK test_each(HWND window, LPARAM found) {
    if (auto game = test_window(window)) {
        *reinterpret_cast<std::optional<GameWindow>*>(found) = game;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::optional<GameWindow> find_game_window(WindowHandle window) { return test_window(as_hwnd(window)); }

std::optional<WindowHandle> foreground_window() {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    return as_handle(window);
}

std::optional<GameWindow> locate_game_window() {
    if (auto game = test_window(GetForegroundWindow())) return game;
    std::optional<GameWindow> found;
    EnumWindows(test_each, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct GameWatcher::State {};

GameWatcher::GameWatcher() : m_state(std::make_unique<State>()) {}
GameWatcher::~GameWatcher() = default;
GameWatcher::GameWatcher(GameWatcher&&) noexcept = default;
GameWatcher& GameWatcher::operator=(GameWatcher&&) noexcept = default;

std::optional<GameWindow> GameWatcher::find() { return locate_game_window(); }

std::optional<GameWindow> GameWatcher::foreground_game() { return test_window(GetForegroundWindow()); }

bool GameWatcher::is_usable(const GameWindow& game) { return game_window_is_usable(game); }

bool game_window_is_usable(const GameWindow& game) {
    HWND window = as_hwnd(game.window);
    if (window == nullptr || !shown(window)) return false;
    DWORD pid = 0;
    return GetWindowThreadProcessId(window, &pid) != 0 && pid == game.pid;
}

void activate_window(WindowHandle window) {
    HWND hwnd = as_hwnd(window);
    if (hwnd == nullptr || !IsWindow(hwnd)) return;
    SetForegroundWindow(hwnd);
}

}  // namespace platform
