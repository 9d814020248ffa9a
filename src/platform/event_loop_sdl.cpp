#include "platform/event_loop.h"
#include "platform/utf8.h"

#include <SDL_syswm.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/display_scale.h"
#include "platform/key_places.h"
#include "platform/key_places_x11.h"
#include "platform/sdl_shell_internal.h"
#include "platform/x11_error_trap.h"

namespace platform {
namespace detail {

SdlVideo::~SdlVideo() {
    // Closing a broken connection waits on it for ever.
    if (!connection_was_lost()) SDL_Quit();
}

std::string sdl_error_text() {
    const char* text = SDL_GetError();
    return text && *text ? std::string(text) : std::string("unknown error");
}

bool EventChannel::post(std::unique_ptr<ErasedEvent> event) {
    return m_events.push(std::move(event), [this] {
        // Pushed under the lock: close() waits for it, and SDL is shut down
        // only after close(), so no wake-up ever reaches a dead SDL.
        SDL_Event wake{};
        wake.type = m_wake_type;
        SDL_PushEvent(&wake);
    });
}

bool post_erased(EventChannel& channel, std::unique_ptr<ErasedEvent> event) { return channel.post(std::move(event)); }

namespace {

std::atomic<bool> g_loop_created{false};
std::atomic<bool> g_connection_lost{false};
std::atomic<Uint32> g_wake_type{0};

Modifiers modifiers_of(Uint16 mod) {
    Modifiers m;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.alt = (mod & KMOD_ALT) != 0;
    m.super = (mod & KMOD_GUI) != 0;
    return m;
}

// `x_keycode`: the X event's key code, when SDL handed that event over (it
// does not for the presses an input method takes, such as a dead key's).
KeyInput key_input_of(const SDL_KeyboardEvent& key, std::optional<unsigned> x_keycode) {
    KeyInput input;
    input.state = key.state == SDL_PRESSED ? ButtonState::Pressed : ButtonState::Released;
    input.repeat = key.repeat != 0;
    input.modifiers = modifiers_of(key.keysym.mod);
    const std::uint16_t place =
        x_keycode ? x11::scan_code_from_x_keycode(*x_keycode) : x11::scan_code_from_sdl_scancode(key.keysym.scancode);
    input.scan_code = static_cast<std::uint8_t>(place & 0xFF);
    input.extended = (place & 0xFF00) == 0xE000;
    // With Num Lock off the keypad's digits and its decimal key are
    // navigation keys, as the X layout types them; SDL names them by their
    // place alone.
    if ((key.keysym.mod & KMOD_NUM) == 0) {
        if (const KeypadKey* keypad = keypad_key_at(place); keypad && keypad->navigates()) {
            input.key = keypad->named_off;
            return input;
        }
    }
    const SDL_Keycode code = key.keysym.sym;
    switch (code) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            input.key = NamedKey::Enter;
            break;
        case SDLK_TAB:
            input.key = NamedKey::Tab;
            break;
        case SDLK_SPACE:
            input.key = NamedKey::Space;
            break;
        case SDLK_BACKSPACE:
            input.key = NamedKey::Backspace;
            break;
        case SDLK_DELETE:
            input.key = NamedKey::Delete;
            break;
        case SDLK_ESCAPE:
            input.key = NamedKey::Escape;
            break;
        case SDLK_LEFT:
            input.key = NamedKey::ArrowLeft;
            break;
        case SDLK_RIGHT:
            input.key = NamedKey::ArrowRight;
            break;
        case SDLK_UP:
            input.key = NamedKey::ArrowUp;
            break;
        case SDLK_DOWN:
            input.key = NamedKey::ArrowDown;
            break;
        case SDLK_PAGEUP:
            input.key = NamedKey::PageUp;
            break;
        case SDLK_PAGEDOWN:
            input.key = NamedKey::PageDown;
            break;
        case SDLK_HOME:
            input.key = NamedKey::Home;
            break;
        case SDLK_END:
            input.key = NamedKey::End;
            break;
        case SDLK_INSERT:
            input.key = NamedKey::Insert;
            break;
        case SDLK_CLEAR:
            input.key = NamedKey::Clear;
            break;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            input.key = NamedKey::Shift;
            break;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            input.key = NamedKey::Control;
            break;
        case SDLK_LALT:
        case SDLK_RALT:
            input.key = NamedKey::Alt;
            break;
        case SDLK_LGUI:
        case SDLK_RGUI:
            input.key = NamedKey::Super;
            break;
        default:
            if (code >= SDLK_F1 && code <= SDLK_F12) {
                input.key = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (code - SDLK_F1));
            } else if (code >= SDLK_F13 && code <= SDLK_F24) {
                input.key = static_cast<NamedKey>(static_cast<int>(NamedKey::F13) + (code - SDLK_F13));
            } else if ((code & SDLK_SCANCODE_MASK) == 0 && code >= 0x20 && code != 0x7F) {
                // SDL names a character key by the character it types unshifted.
                input.key = NamedKey::Character;
                if (code < 0xD800 || (code > 0xDFFF && code < 0x110000)) {
                    append_utf8(input.character, static_cast<char32_t>(code));
                }
            } else {
                input.key = NamedKey::Other;
            }
    }
    return input;
}

std::optional<MouseButton> mouse_button_of(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        default:
            return MouseButton::Other;
    }
}

// One SDL event turned into the calls of the handler.
void dispatch_sdl_event(LoopState& state, ActiveEventLoop& active, EventLoopCore::ErasedHandler& handler,
                        const SDL_Event& event) {
    auto send = [&](std::uint32_t window, WindowEvent e) {
        handler.window_event(active, WindowId{window}, std::move(e));
    };
    // Only the key event right after its X event is paired with it.
    const std::optional<unsigned> x_keycode = std::exchange(state.x_keycode, std::nullopt);
    switch (event.type) {
        case SDL_SYSWMEVENT: {
            const SDL_SysWMmsg* message = event.syswm.msg;
            if (message != nullptr && message->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = message->msg.x11.event;
                if (x.type == KeyPress || x.type == KeyRelease) state.x_keycode = x.xkey.keycode;
            }
            break;
        }
        case SDL_WINDOWEVENT: {
            const auto& w = event.window;
            switch (w.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    send(w.windowID, window_event::Resized{w.data1, w.data2});
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    send(w.windowID, window_event::CloseRequested{});
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    send(w.windowID, window_event::Focused{true});
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    send(w.windowID, window_event::Focused{false});
                    break;
                case SDL_WINDOWEVENT_ENTER:
                    send(w.windowID, window_event::PointerEntered{});
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    send(w.windowID, window_event::PointerLeft{});
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    state.redraws->insert(w.windowID);
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyInput input = key_input_of(event.key, x_keycode);
            if (input.modifiers != state.modifiers) {
                state.modifiers = input.modifiers;
                send(event.key.windowID, window_event::ModifiersChanged{input.modifiers});
                if (state.exit_requested) return;
            }
            send(event.key.windowID, window_event::Key{std::move(input)});
            break;
        }
        case SDL_TEXTINPUT:
            send(event.text.windowID, window_event::TextCommitted{event.text.text});
            break;
        case SDL_MOUSEMOTION:
            send(event.motion.windowID, window_event::PointerMoved{double(event.motion.x), double(event.motion.y)});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            send(event.button.windowID,
                 window_event::MouseInput{
                     *mouse_button_of(event.button.button),
                     event.button.state == SDL_PRESSED ? ButtonState::Pressed : ButtonState::Released,
                     window_event::MouseInput::Position{double(event.button.x), double(event.button.y)}});
            break;
        case SDL_MOUSEWHEEL: {
            const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
            send(event.wheel.windowID,
                 window_event::Wheel{flip * event.wheel.preciseX, flip * event.wheel.preciseY, true});
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool connection_was_lost() { return g_connection_lost.load(); }

void connection_lost() {
    g_connection_lost.store(true);
    // A loop waiting for events would otherwise never come round to see it.
    if (const Uint32 type = g_wake_type.load(); type != 0) {
        SDL_Event wake{};
        wake.type = type;
        SDL_PushEvent(&wake);
    }
}

}  // namespace detail

void ActiveEventLoop::exit() { m_state.exit_requested = true; }
bool ActiveEventLoop::exiting() const { return m_state.exit_requested; }
void ActiveEventLoop::set_wait_until(Instant instant) { m_state.wait_until = instant; }
core::Result<Window> ActiveEventLoop::create_window(const WindowAttributes& attributes) {
    return m_state.create_window(attributes);
}

core::Result<EventLoopCore> EventLoopCore::create() {
    if (detail::g_loop_created.exchange(true)) {
        return core::Error{"The event loop can be created only once in a process."};
    }
    // The X11 driver is the one this build supports; a Wayland session runs
    // us through XWayland. SDL must not take SIGINT/SIGTERM: a signal ends the
    // program the ordinary way, and the instance lock goes with the process.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A click that brings the window to the front (the game had the focus)
    // is also the click on the control under it; SDL would drop a press
    // that arrives with the focus.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Frames reach the window through X's own shared-memory images. Left
    // to itself SDL backs the window surface with an OpenGL context, which
    // on a machine without a GPU means starting a software rasteriser and
    // its compiler: slower to start, and no faster to present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL's own X error handler ends in the one it found at start, and SDL
    // puts that one back at shut-down, when it closes a connection that may
    // still hold errors (the wake-ups it sent to a window another program
    // destroyed): ours goes first so that it is the one found, and Xlib's,
    // which exits the process, never returns.
    x11::install_error_handler();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return core::Error{"The window system could not be started (" + detail::sdl_error_text() + ")."};
    }
    // Any client can destroy our window, and the next request on it would
    // end whatever work was under way: ours replaces SDL's for every
    // connection.
    x11::reinstall_error_handler();
    // The X events themselves, for the key code of each key: SDL's own
    // scancode names a few keys by what they type instead.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    auto state = std::make_unique<detail::LoopState>();
    state->video = std::make_shared<detail::SdlVideo>();
    const Uint32 wake_type = SDL_RegisterEvents(1);
    if (wake_type == static_cast<Uint32>(-1)) {
        return core::Error{"The window system has no room for the program's events."};
    }
    state->channel = std::make_shared<detail::EventChannel>(wake_type);
    detail::g_wake_type.store(wake_type);
    state->scale = display_scale_factor();
    return EventLoopCore(std::move(state));
}

EventLoopCore::EventLoopCore(std::unique_ptr<detail::LoopState> state) : m_state(std::move(state)) {}
EventLoopCore::EventLoopCore(EventLoopCore&&) noexcept = default;
EventLoopCore& EventLoopCore::operator=(EventLoopCore&&) noexcept = default;
EventLoopCore::~EventLoopCore() {
    if (m_state && m_state->channel) m_state->channel->close();
}

std::shared_ptr<detail::EventChannel> EventLoopCore::channel() const { return m_state->channel; }

double EventLoopCore::scale_factor() const { return m_state->scale; }

core::Result<void> EventLoopCore::run(ErasedHandler& handler) {
    detail::LoopState& state = *m_state;
    if (state.has_run) return core::Error{"The event loop has already run."};
    state.has_run = true;

    ActiveEventLoop active(state);
    std::deque<std::unique_ptr<detail::ErasedEvent>> posted;
    std::exception_ptr failure;
    bool lost = false;
    try {
        handler.resumed(active);
        bool first_turn = true;
        while (!state.exit_requested) {
            SDL_Event event;
            bool have_event = false;
            if (!first_turn) {
                if (state.wait_until) {
                    const auto left = *state.wait_until - std::chrono::steady_clock::now();
                    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
                    have_event = SDL_WaitEventTimeout(
                                     &event, ms > 0 ? static_cast<int>(std::min<long long>(ms, 1 << 30)) : 0) != 0;
                } else {
                    have_event = SDL_WaitEvent(&event) != 0;
                }
            }
            // A wait that ran out has just found the queue empty; polling
            // again would only ask the X server once more on every idle turn.
            // Whatever arrives now opens the next wait at once.
            const bool drain = first_turn || have_event;
            first_turn = false;
            // Everything queued now belongs to this turn.
            while (!state.exit_requested && (have_event || (drain && SDL_PollEvent(&event)))) {
                have_event = false;
                detail::dispatch_sdl_event(state, active, handler, event);
            }
            // Application events; the SDL wake-ups only brought us here.
            state.channel->take_all(posted);
            while (!state.exit_requested && !posted.empty()) {
                auto next = std::move(posted.front());
                posted.pop_front();
                handler.user_event(active, std::move(next));
            }
            posted.clear();
            // Redraws last, so a frame shows every event of the turn.
            while (!state.exit_requested && !state.redraws->empty()) {
                const std::uint32_t id = *state.redraws->begin();
                state.redraws->erase(state.redraws->begin());
                handler.window_event(active, WindowId{id}, window_event::RedrawRequested{});
            }
            if (state.exit_requested) break;
            if (detail::g_connection_lost.load()) {
                lost = true;
                break;
            }
            state.wait_until.reset();
            handler.about_to_wait(active);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    state.channel->close();
    posted.clear();
    state.redraws->clear();
    if (failure) std::rethrow_exception(failure);
    if (lost) return core::Error{"The connection to the X server was lost."};
    return core::success();
}

}  // namespace platform
