#include "platform/event_loop.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "platform/display_scale.h"
#include "platform/win32_shell_internal.h"
#include "platform/windows_text.h"

namespace platform {
namespace detail {

bool EventChannel::post(std::unique_ptr<ErasedEvent> event) {
    // One wake-up for a burst: the system's queue holds at most 10,000
    // messages, ours has no such limit. Posted under the lock, so a close
    // that has returned never meets a late wake-up for a window it destroyed.
    return m_events.push(std::move(event), [this] {
        if (m_target != nullptr) PostMessageW(m_target, kWakeMessage, 0, 0);
    });
}

bool post_erased(EventChannel& channel, std::unique_ptr<ErasedEvent> event) { return channel.post(std::move(event)); }

void Win32Shell::deliver(std::uint32_t window, WindowEvent event) {
    if (handler == nullptr || exit_requested) return;
    pending.emplace_back(window, std::move(event));
    drain_window_events();
}

void Win32Shell::drain_window_events() {
    if (handler == nullptr || in_handler) return;
    while (!exit_requested && !pending.empty()) {
        // Not a structured binding: clang before 16 cannot capture one.
        auto next = std::move(pending.front());
        pending.pop_front();
        call_handler([&] { handler->window_event(*active, WindowId{next.first}, std::move(next.second)); });
    }
}

void Win32Shell::drain() {
    if (handler == nullptr || in_handler) return;
    drain_window_events();
    std::deque<std::unique_ptr<ErasedEvent>> posted;
    channel->take_all(posted);
    while (!exit_requested && !posted.empty()) {
        auto next = std::move(posted.front());
        posted.pop_front();
        call_handler([&] { handler->user_event(*active, std::move(next)); });
        // A window event its handler caused goes before the next posted one.
        drain_window_events();
    }
}

void Win32Shell::run_redraws() {
    if (handler == nullptr || in_handler) return;
    while (!exit_requested && !redraws.empty()) {
        const std::uint32_t id = *redraws.begin();
        redraws.erase(redraws.begin());
        call_handler([&] { handler->window_event(*active, WindowId{id}, window_event::RedrawRequested{}); });
        drain();
    }
}

namespace {

std::atomic<bool> g_loop_created{false};
constexpr wchar_t kMessageWindowClass[] = L"OstrelCompanionEventLoop";

LRESULT CALLBACK message_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kWakeMessage) {
        // The loop takes posted events at every turn; this only matters
        // inside a modal pump (the system's move or size loop), which would
        // otherwise hold them until the button is released.
        auto* shell = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (shell != nullptr && shell->in_size_move) {
            shell->drain();
            shell->run_redraws();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

LoopState::~LoopState() {
    shell->channel->close();
    if (message_window != nullptr) DestroyWindow(message_window);
}

}  // namespace detail

void ActiveEventLoop::exit() { m_state.shell->exit_requested = true; }
bool ActiveEventLoop::exiting() const { return m_state.shell->exit_requested; }
void ActiveEventLoop::set_wait_until(Instant instant) { m_state.wait_until = instant; }
core::Result<Window> ActiveEventLoop::create_window(const WindowAttributes& attributes) {
    return m_state.create_window(attributes);
}

core::Result<EventLoopCore> EventLoopCore::create() {
    if (detail::g_loop_created.exchange(true)) {
        return core::Error{"The event loop can be created only once in a process."};
    }
    // Sizes in device pixels of each monitor; the window reads its own DPI.
    // Fails when a manifest has set it already, which is as good.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = detail::message_window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = detail::kMessageWindowClass;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return platform::win32_error("The window system could not be started", GetLastError());
    }
    auto state = std::make_unique<detail::LoopState>();
    state->shell->channel = std::make_shared<detail::EventChannel>();
    state->thread_id = GetCurrentThreadId();
    state->message_window =
        CreateWindowExW(0, detail::kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (state->message_window == nullptr) {
        return platform::win32_error("The window system could not be started", GetLastError());
    }
    SetWindowLongPtrW(state->message_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state->shell.get()));
    state->shell->channel->set_target(state->message_window);
    return EventLoopCore(std::move(state));
}

EventLoopCore::EventLoopCore(std::unique_ptr<detail::LoopState> state) : m_state(std::move(state)) {}
EventLoopCore::EventLoopCore(EventLoopCore&&) noexcept = default;
EventLoopCore& EventLoopCore::operator=(EventLoopCore&&) noexcept = default;
EventLoopCore::~EventLoopCore() = default;

std::shared_ptr<detail::EventChannel> EventLoopCore::channel() const { return m_state->shell->channel; }

double EventLoopCore::scale_factor() const { return display_scale_factor(); }

core::Result<void> EventLoopCore::run(ErasedHandler& handler) {
    detail::LoopState& state = *m_state;
    detail::Win32Shell& shell = *state.shell;
    if (state.has_run) return core::Error{"The event loop has already run."};
    if (GetCurrentThreadId() != state.thread_id) {
        return core::Error{"The event loop must run on the thread that created it."};
    }
    state.has_run = true;

    ActiveEventLoop active(state);
    shell.handler = &handler;
    shell.active = &active;
    shell.call_handler([&] { handler.resumed(active); });
    bool first_turn = true;
    while (!shell.exit_requested) {
        if (!first_turn) {
            DWORD timeout = INFINITE;
            if (state.wait_until) {
                const auto left = *state.wait_until - std::chrono::steady_clock::now();
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
                timeout = ms > 0 ? static_cast<DWORD>(std::min<long long>(ms, 1 << 30)) : 0;
            }
            // MWMO_INPUTAVAILABLE: messages already seen but not taken also
            // end the wait, not only new ones.
            MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        first_turn = false;
        // Everything queued now belongs to this turn; the window procedure
        // hands each message's events to the handler.
        MSG message;
        while (!shell.exit_requested && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Not ours to end on: the loop ends when a handler says so.
            if (message.message == WM_QUIT) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Application events; the wake-up message only brought us here.
        shell.drain();
        // Redraws last, so a frame shows every event of the turn.
        shell.run_redraws();
        if (shell.exit_requested) break;
        state.wait_until.reset();
        shell.call_handler([&] { handler.about_to_wait(active); });
    }
    shell.handler = nullptr;
    shell.active = nullptr;
    shell.channel->close();
    shell.pending.clear();
    shell.redraws.clear();
    if (shell.failure) {
        std::exception_ptr failure = std::exchange(shell.failure, nullptr);
        std::rethrow_exception(failure);
    }
    return core::success();
}

}  // namespace platform
