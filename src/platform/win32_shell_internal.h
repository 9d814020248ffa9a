#pragma once
// Shared between the Win32 event loop and its windows; not a role header.
// Only `*_win32.cpp` files of src/platform include it.

#include <windows.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/event_loop.h"
#include "platform/posted_events.h"
#include "platform/window.h"

namespace platform::detail {

// The wake-up the proxy posts to the loop's message-only window.
inline constexpr UINT kWakeMessage = WM_APP;

class EventChannel {
  public:
    bool post(std::unique_ptr<ErasedEvent> event);
    void take_all(std::deque<std::unique_ptr<ErasedEvent>>& into) { m_events.take_all(into); }
    // Refuses later posts and drops what is queued.
    void close() {
        m_events.close([this] { m_target = nullptr; });
    }
    // The window that takes the wake-ups; set once, before any post.
    void set_target(HWND target) { m_target = target; }

  private:
    PostedEvents m_events;
    HWND m_target = nullptr;
};

// What the window procedures and the loop share. Windows hold it too, so
// a window that outlives the loop finds no handler instead of a dead loop.
struct Win32Shell {
    // Set while run() runs; window messages outside it are dropped.
    EventLoopCore::ErasedHandler* handler = nullptr;
    ActiveEventLoop* active = nullptr;
    std::shared_ptr<EventChannel> channel;
    bool exit_requested = false;
    std::exception_ptr failure;
    // A handler's call can bring more window messages (showing a window
    // sends its size, a message box pumps messages): those wait here until
    // the call has returned, so no handler is ever entered twice.
    bool in_handler = false;
    std::deque<std::pair<std::uint32_t, WindowEvent>> pending;
    std::set<std::uint32_t> redraws;
    Modifiers modifiers;
    std::uint32_t next_window_id = 1;
    // Inside the system's move or size loop, which runs its own pump.
    bool in_size_move = false;

    void deliver(std::uint32_t window, WindowEvent event);
    void drain_window_events();
    // Delivers what waits in `pending` and the posted events.
    void drain();
    // Sends RedrawRequested for every window that asked for one.
    void run_redraws();
    // Runs one handler call, keeping its exception for run() to rethrow.
    template <class Call>
    void call_handler(Call&& call) {
        in_handler = true;
        try {
            call();
        } catch (...) {
            if (!failure) failure = std::current_exception();
            exit_requested = true;
        }
        in_handler = false;
    }
};

struct WindowImpl {
    std::shared_ptr<Win32Shell> shell;
    HWND hwnd = nullptr;
    std::uint32_t id = 0;
    bool decorations = true;
    PhysicalSize min_size;  // device pixels of the client area; 0: none
    PhysicalSize last_size;
    HCURSOR cursor = nullptr;
    HICON icon = nullptr;
    bool pointer_inside = false;
    bool ime_allowed = true;
    wchar_t high_surrogate = 0;
    unsigned buttons_down = 0;

    ~WindowImpl();
};

class LoopState {
  public:
    std::shared_ptr<Win32Shell> shell = std::make_shared<Win32Shell>();
    HWND message_window = nullptr;
    DWORD thread_id = 0;
    bool has_run = false;
    std::optional<Instant> wait_until;

    ~LoopState();
    core::Result<Window> create_window(const WindowAttributes& attributes);
};

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform::detail
