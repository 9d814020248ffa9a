// System-wide shortcuts on Windows: hot keys registered without a window
// belong to the registering thread and arrive in its queue as WM_HOTKEY, so
// one thread of ours registers them all and waits for them, as the X11
// backend's grab thread does; the UI thread hears of a press through the
// handler, never through its own queue.

#include <future>
#include <set>
#include <thread>
#include <utility>

#include "platform/global_hotkeys.h"
#include "platform/per_system.h"
#include "platform/thread.h"
#include "platform/utf8.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// Thread messages of ours, each with its request in lParam.
constexpr UINT kRegisterMessage = WM_APP + 1;
constexpr UINT kUnregisterMessage = WM_APP + 2;

struct Registration {
    int id = 0;
    UINT modifiers = 0;
    UINT virtual_key = 0;
    std::promise<bool> done;
};

}  // namespace

struct GlobalHotkeys::State {
    PressedHandler on_pressed;
    std::thread thread;
    DWORD thread_id = 0;

    void run(std::promise<DWORD> started) {
        MSG message;
        // The thread's queue exists from its first look at it.
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        started.set_value(GetCurrentThreadId());
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd != nullptr) {
                DispatchMessageW(&message);
                continue;
            }
            switch (message.message) {
                case WM_HOTKEY:
                    if (on_pressed) on_pressed(static_cast<int>(message.wParam));
                    break;
                case kRegisterMessage: {
                    auto* request = reinterpret_cast<Registration*>(message.lParam);
                    // Holding the key down presses it once.
                    const bool ok = RegisterHotKey(nullptr, request->id, request->modifiers | MOD_NOREPEAT,
                                                   request->virtual_key) != FALSE;
                    if (ok) registered_ids.insert(request->id);
                    request->done.set_value(ok);
                    break;
                }
                case kUnregisterMessage: {
                    auto* request = reinterpret_cast<Registration*>(message.lParam);
                    if (registered_ids.erase(request->id) > 0) UnregisterHotKey(nullptr, request->id);
                    request->done.set_value(true);
                    break;
                }
                default:
                    break;
            }
        }
        // The combinations are given back before the thread ends, so that
        // a new listener may take them at once.
        for (int id : registered_ids) UnregisterHotKey(nullptr, id);
        registered_ids.clear();
    }

    // Asks the thread and waits for its answer; false when the thread is
    // gone.
    bool ask(UINT kind, Registration& request) {
        auto answer = request.done.get_future();
        if (!PostThreadMessageW(thread_id, kind, 0, reinterpret_cast<LPARAM>(&request))) return false;
        return answer.get();
    }

    // What this thread holds; touched on the thread alone.
    std::set<int> registered_ids;
};

core::Result<std::unique_ptr<GlobalHotkeys>> GlobalHotkeys::start(PressedHandler on_pressed) {
    auto state = std::make_unique<State>();
    state->on_pressed = std::move(on_pressed);
    std::promise<DWORD> started;
    auto thread_id = started.get_future();
    try {
        state->thread = std::thread([s = state.get(), started = std::move(started)]() mutable {
            detail::name_current_thread(fit_thread_name("hotkeys"));
            s->run(std::move(started));
        });
    } catch (const std::system_error& error) {
        return core::Error{std::string("Could not start the shortcut listener (") + error.what() + ")."};
    }
    state->thread_id = thread_id.get();
    return std::unique_ptr<GlobalHotkeys>(new GlobalHotkeys(std::move(state)));
}

GlobalHotkeys::GlobalHotkeys(std::unique_ptr<State> state) : m_state(std::move(state)) {}

GlobalHotkeys::~GlobalHotkeys() {
    if (!m_state || !m_state->thread.joinable()) return;
    // WM_QUIT ends GetMessageW; a full queue cannot refuse it for long, so
    // try until it is taken.
    while (!PostThreadMessageW(m_state->thread_id, WM_QUIT, 0, 0)) {
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) break;
        Sleep(1);
    }
    m_state->thread.join();
}

bool GlobalHotkeys::register_hotkey(int id, std::uint32_t modifiers, std::uint32_t virtual_key) {
    if (id < 1 || id > 0xBFFF || virtual_key == 0 || virtual_key > 0xFE) return false;
    Registration request;
    request.id = id;
    request.modifiers = static_cast<UINT>(modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN));
    request.virtual_key = static_cast<UINT>(virtual_key);
    return m_state->ask(kRegisterMessage, request);
}

void GlobalHotkeys::unregister_hotkey(int id) {
    Registration request;
    request.id = id;
    (void)m_state->ask(kUnregisterMessage, request);
}

std::optional<std::u32string> key_name_from_keyboard_layout(std::uint32_t virtual_key) {
    if (virtual_key == 0 || virtual_key > 0xFF) return std::nullopt;
    HKL layout = GetKeyboardLayout(0);
    // A dead key's mark sits in the high bit; only the low 16 bits name it.
    const auto character = static_cast<char32_t>(MapVirtualKeyExW(virtual_key, MAPVK_VK_TO_CHAR, layout) & 0xFFFF);
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    const bool control = character <= 0x1F || (character >= 0x7F && character <= 0x9F);
    if (character != 0 && !surrogate && !control && character != U' ' && !is_unicode_space(character)) {
        return std::u32string(1, character);
    }
    const UINT scan = MapVirtualKeyExW(virtual_key, MAPVK_VK_TO_VSC_EX, layout);
    if (scan == 0) return std::nullopt;
    LONG parameter = static_cast<LONG>(scan & 0xFF) << 16;
    if (scan > 0xFF) parameter |= 1 << 24;
    wchar_t buffer[64] = {};
    const int count = GetKeyNameTextW(parameter, buffer, static_cast<int>(std::size(buffer)));
    if (count <= 0) return std::nullopt;
    const std::string name = utf8_from_wide(std::wstring_view(buffer, static_cast<std::size_t>(count)));
    std::u32string out;
    for (std::size_t i = 0; i < name.size();) out.push_back(next_utf8_char(name, i));
    return out;
}

}  // namespace platform
