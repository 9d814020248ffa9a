#pragma once
// Shared between the SDL event loop and its windows; not a role header.
// Only files of src/platform include it.

#include <SDL.h>

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/event_loop.h"
#include "platform/posted_events.h"
#include "platform/window.h"

namespace platform::detail {

// SDL's video subsystem for the life of the loop and every window made by
// it: the last holder shuts SDL down, so no window outlives it.
struct SdlVideo {
    SdlVideo() = default;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    ~SdlVideo();
};

std::string sdl_error_text();

// Window ids with a redraw requested on this turn; UI thread only.
using RedrawSet = std::set<std::uint32_t>;

class EventChannel {
  public:
    explicit EventChannel(std::uint32_t wake_type) : m_wake_type(wake_type) {}

    bool post(std::unique_ptr<ErasedEvent> event);
    void take_all(std::deque<std::unique_ptr<ErasedEvent>>& into) { m_events.take_all(into); }
    // Refuses later posts and drops what is queued.
    void close() {
        m_events.close([] {});
    }

    std::uint32_t wake_type() const { return m_wake_type; }

  private:
    PostedEvents m_events;
    std::uint32_t m_wake_type;
};

struct WindowImpl {
    std::shared_ptr<SdlVideo> video;
    std::shared_ptr<RedrawSet> redraws;
    SDL_Window* window = nullptr;
    double scale = 1.0;
    // The frame buffer whose pages were last made resident: SDL makes a new
    // one when the window's size changes.
    const void* resident_frame_buffer = nullptr;
    std::size_t resident_frame_bytes = 0;

    ~WindowImpl();
};

// Called by Xlib when the X connection breaks: the loop ends with an error
// at its next turn instead of the process exiting.
void connection_lost();
// Once it has broken, nothing may wait on the connection again.
bool connection_was_lost();

class LoopState {
  public:
    std::shared_ptr<SdlVideo> video;
    std::shared_ptr<EventChannel> channel;
    std::shared_ptr<RedrawSet> redraws = std::make_shared<RedrawSet>();
    double scale = 1.0;
    bool exit_requested = false;
    bool has_run = false;
    std::optional<Instant> wait_until;
    Modifiers modifiers;
    // The key code of the X key event SDL handed over just now: SDL passes
    // each X event on before the key event it makes of it.
    std::optional<unsigned> x_keycode;

    core::Result<Window> create_window(const WindowAttributes& attributes);
};

}  // namespace platform::detail
