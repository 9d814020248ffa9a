// The platform module: the one place that calls the operating system and
// the toolkits, so that every layer above reads the same on Linux and
// Windows. Each role has one header here and, where the systems differ, a
// backend file per system beside it (`_linux`, `_x11` or `_sdl`, and
// `_win32`). Only the internal headers (x11_*, *_x11.h, *_internal,
// *_win32.h and windows_text.h, which the Windows files of api and
// installer use too) name a system type; a sentence a backend makes about
// its own system stays in that backend's file.
//
// Rules every backend keeps, because callers rely on them without checking:
// - a failure is a finished sentence naming the step, with the system's
//   cause appended (Win32 errors through windows_text.h);
// - paths and UTF-8 text meet only in path_from_utf8 and path_to_utf8
//   (fs.h);
// - a child process gets an argument vector, never a shell, and no handle
//   of ours beyond its standard streams (process.h);
// - an X error never ends the process: X11 files use x11::ErrorTrap, and
//   nothing of ours calls XSetErrorHandler but that trap's own file.

#pragma once
// The event loop of the UI thread. It makes four kinds of call into the
// application: an event of one of its windows, an application event posted
// from any thread through a proxy, "resumed" (windows may now be created;
// the first turn of the loop) and "about to wait" (the queue is empty; the
// handler chooses when the loop wakes again).
//
// Application events travel in a queue of ours; the toolkit's own queue only
// carries a wake-up (on Windows a WM_APP message to a message-only window),
// so a burst of posts can never overflow it. Once the loop has closed, a
// post is refused and its event dropped on the posting thread.
//
// A handler is never entered twice: window events that a handler's own call
// brings about (a window shown, a message box's pump) are delivered after
// that call has returned.
//
// An exception thrown by a handler stops the loop: run() closes the queue,
// drops what is still queued and throws the exception again to its caller.
//
// An X error never ends the process (any client may destroy our windows);
// a broken X connection ends run() with an error at the loop's next turn,
// so that the caller can finish its work before the process ends.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/result.h"
#include "platform/window.h"

namespace platform {

using Instant = std::chrono::steady_clock::time_point;

// ---- Window events --------------------------------------------------------

enum class MouseButton { Left, Middle, Right, Other };
enum class ButtonState { Pressed, Released };

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    bool operator==(const Modifiers&) const = default;
};

// Keys the program names; every other key arrives as Character (with the
// key's unmodified character) or Other.
enum class NamedKey {
    Character,
    Other,
    Enter,
    Tab,
    Space,
    Backspace,
    Delete,
    Escape,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    PageUp,
    PageDown,
    Home,
    End,
    Insert,
    Clear,  // the keypad's 5 with Num Lock off
    Shift,
    Control,
    Alt,
    Super,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
};

// A key that went down or up: the key as the layout makes it (`key`, with
// `character`) and the key's place on the keyboard, which no layout moves.
struct KeyInput {
    NamedKey key = NamedKey::Other;
    std::string character;  // for Character: the key's own character, without modifiers
    // The place: the scan code a PC keyboard sends for the key (set 1) and
    // whether it comes with the 0xE0 prefix, as Windows' key messages give
    // them (Num Lock as extended 0x45, Pause as plain 0x45). 0 when the
    // system names no place for the key.
    std::uint8_t scan_code = 0;
    bool extended = false;
    // Windows: the virtual-key code the layout gave the key. 0 on Linux.
    std::uint32_t virtual_key = 0;
    ButtonState state = ButtonState::Pressed;
    bool repeat = false;
    Modifiers modifiers;  // held when the key changed
};

namespace window_event {
struct Resized {
    int width = 0;
    int height = 0;
};  // physical pixels
struct CloseRequested {};
struct Focused {
    bool focused = false;
};
struct ModifiersChanged {
    Modifiers modifiers;
};
struct Key {
    KeyInput input;
};
struct TextCommitted {
    std::string text;
};  // UTF-8, from the text input method
struct PointerMoved {
    double x = 0;
    double y = 0;
};  // physical pixels
struct PointerEntered {};
struct PointerLeft {};
// Positive y scrolls away from the user (content moves down).
struct Wheel {
    double dx = 0;
    double dy = 0;
    bool in_lines = true;
};
struct MouseInput {
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Pressed;
    // Where the button changed, in physical pixels of the window; none when
    // the source does not say.
    struct Position {
        double x = 0;
        double y = 0;
    };
    std::optional<Position> position;
};
struct RedrawRequested {};
}  // namespace window_event

using WindowEvent = std::variant<window_event::Resized, window_event::CloseRequested, window_event::Focused,
                                 window_event::ModifiersChanged, window_event::Key, window_event::TextCommitted,
                                 window_event::PointerMoved, window_event::PointerEntered, window_event::PointerLeft,
                                 window_event::Wheel, window_event::MouseInput, window_event::RedrawRequested>;

// ---- The loop as handlers see it -----------------------------------------

namespace detail {
class LoopState;
class EventChannel;

struct ErasedEvent {
    virtual ~ErasedEvent() = default;
};

template <class T>
struct HeldEvent final : ErasedEvent {
    explicit HeldEvent(T&& e) : event(std::move(e)) {}
    T event;
};

// False when the loop has closed; the event is then destroyed here.
bool post_erased(EventChannel& channel, std::unique_ptr<ErasedEvent> event);
}  // namespace detail

// Handed to every handler call; valid only during that call.
class ActiveEventLoop {
  public:
    explicit ActiveEventLoop(detail::LoopState& state) : m_state(state) {}

    // Ends the loop after the current call returns.
    void exit();
    bool exiting() const;
    // The loop sleeps until this instant unless an event arrives first.
    // Set anew by every about-to-wait call; without one the loop sleeps until
    // the next event.
    void set_wait_until(Instant instant);

    core::Result<Window> create_window(const WindowAttributes& attributes);

  private:
    detail::LoopState& m_state;
};

template <class T>
class ApplicationHandler {
  public:
    virtual void resumed(ActiveEventLoop& loop) = 0;
    virtual void window_event(ActiveEventLoop& loop, WindowId window, WindowEvent event) = 0;
    virtual void user_event(ActiveEventLoop& loop, T event) = 0;
    virtual void about_to_wait(ActiveEventLoop& loop) = 0;

  protected:
    ~ApplicationHandler() = default;
};

// Posts application events to the loop from any thread. Clones share one
// queue; a proxy may outlive the loop (its posts are then refused).
template <class T>
class EventLoopProxy {
  public:
    explicit EventLoopProxy(std::shared_ptr<detail::EventChannel> channel) : m_channel(std::move(channel)) {}

    // False when the loop has closed: the event was dropped.
    bool post(T event) const {
        return detail::post_erased(*m_channel, std::make_unique<detail::HeldEvent<T>>(std::move(event)));
    }
    EventLoopProxy clone() const { return *this; }

  private:
    std::shared_ptr<detail::EventChannel> m_channel;
};

// The non-template core of EventLoop<T>.
class EventLoopCore {
  public:
    // The toolkit is set up on the calling thread, which becomes the UI
    // thread. A process can build one loop only; a second attempt fails.
    static core::Result<EventLoopCore> create();

    EventLoopCore(EventLoopCore&&) noexcept;
    EventLoopCore& operator=(EventLoopCore&&) noexcept;
    ~EventLoopCore();

    std::shared_ptr<detail::EventChannel> channel() const;
    double scale_factor() const;

    class ErasedHandler {
      public:
        virtual void resumed(ActiveEventLoop& loop) = 0;
        virtual void window_event(ActiveEventLoop& loop, WindowId window, WindowEvent event) = 0;
        virtual void user_event(ActiveEventLoop& loop, std::unique_ptr<detail::ErasedEvent> event) = 0;
        virtual void about_to_wait(ActiveEventLoop& loop) = 0;

      protected:
        ~ErasedHandler() = default;
    };
    // Runs until a handler calls exit(). Runs once per loop.
    core::Result<void> run(ErasedHandler& handler);

  private:
    explicit EventLoopCore(std::unique_ptr<detail::LoopState> state);
    std::unique_ptr<detail::LoopState> m_state;
};

template <class T>
class EventLoop {
  public:
    static core::Result<EventLoop> create() {
        auto core = EventLoopCore::create();
        if (!core.ok()) return core.take_error();
        return EventLoop(std::move(core).value());
    }

    EventLoopProxy<T> create_proxy() const { return EventLoopProxy<T>(m_core.channel()); }
    // The scale factor a window opens at: the display's. A Windows window
    // reads its own monitor's, which this guesses as the primary one's.
    double scale_factor() const { return m_core.scale_factor(); }

    // Rethrows an exception that a handler threw, after the loop has closed.
    core::Result<void> run(ApplicationHandler<T>& handler) {
        Adapter adapter(handler);
        return m_core.run(adapter);
    }

  private:
    explicit EventLoop(EventLoopCore core) : m_core(std::move(core)) {}

    class Adapter final : public EventLoopCore::ErasedHandler {
      public:
        explicit Adapter(ApplicationHandler<T>& handler) : m_handler(handler) {}
        void resumed(ActiveEventLoop& loop) override { m_handler.resumed(loop); }
        void window_event(ActiveEventLoop& loop, WindowId window, WindowEvent event) override {
            m_handler.window_event(loop, window, std::move(event));
        }
        void user_event(ActiveEventLoop& loop, std::unique_ptr<detail::ErasedEvent> event) override {
            m_handler.user_event(loop, std::move(static_cast<detail::HeldEvent<T>&>(*event).event));
        }
        void about_to_wait(ActiveEventLoop& loop) override { m_handler.about_to_wait(loop); }

      private:
        ApplicationHandler<T>& m_handler;
    };

    EventLoopCore m_core;
};

}  // namespace platform
