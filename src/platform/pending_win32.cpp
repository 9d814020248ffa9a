// The roles whose Windows side is still to come: each reports itself
// unavailable with a sentence the member can read, so the program builds,
// starts and paints on Windows meanwhile. Nothing here pretends to work:
// a search finds nothing, a registration fails, an open returns an error.
// Each part goes when its Windows step lands.

#include <fmt/format.h>

#include "platform/game_window.h"
#include "platform/global_hotkeys.h"
#include "platform/loopback_socket.h"
#include "platform/overlay_window.h"

namespace platform {

namespace {

core::Error not_yet(const char* role) {
    return core::Error{fmt::format("{} is not available in the Windows build yet.", role)};
}

}  // namespace

// --- Finding the game window (until the Windows step lands) ---

struct GameWatcher::State {};

// Until the Windows step lands: no game window is ever found.
std::optional<GameWindow> find_game_window(WindowHandle) { return std::nullopt; }
// Until the Windows step lands.
std::optional<WindowHandle> foreground_window() { return std::nullopt; }
// Until the Windows step lands.
std::optional<GameWindow> locate_game_window() { return std::nullopt; }
// Until the Windows step lands.
GameWatcher::GameWatcher() : m_state(std::make_unique<State>()) {}
GameWatcher::~GameWatcher() = default;
GameWatcher::GameWatcher(GameWatcher&&) noexcept = default;
GameWatcher& GameWatcher::operator=(GameWatcher&&) noexcept = default;
// Until the Windows step lands.
std::optional<GameWindow> GameWatcher::find() { return std::nullopt; }
// Until the Windows step lands.
std::optional<GameWindow> GameWatcher::foreground_game() { return std::nullopt; }
// Until the Windows step lands.
bool GameWatcher::is_usable(const GameWindow&) { return false; }
// Until the Windows step lands.
bool game_window_is_usable(const GameWindow&) { return false; }
// Until the Windows step lands: there is no window to bring forward.
void activate_window(WindowHandle) {}

// --- Global shortcuts (until the Windows step lands) ---

struct GlobalHotkeys::State {};

// Until the Windows step lands: the shortcuts cannot be registered.
core::Result<std::unique_ptr<GlobalHotkeys>> GlobalHotkeys::start(PressedHandler) {
    return not_yet("Global shortcuts are");
}
GlobalHotkeys::GlobalHotkeys(std::unique_ptr<State> state) : m_state(std::move(state)) {}
GlobalHotkeys::~GlobalHotkeys() = default;
// Until the Windows step lands: every registration fails.
bool GlobalHotkeys::register_hotkey(int, std::uint32_t, std::uint32_t) { return false; }
// Until the Windows step lands.
void GlobalHotkeys::unregister_hotkey(int) {}
// Until the Windows step lands: the key names come from the fixed table.
std::optional<std::u32string> key_name_from_keyboard_layout(std::uint32_t) { return std::nullopt; }
// Until the Windows step lands (an X keysym means nothing on Windows).
unsigned long keysym_for_virtual_key(std::uint32_t) { return 0; }

// --- The overlay layer windows (until the Windows step lands) ---

struct OverlayDisplay::State {};

// Until the Windows step lands.
std::optional<ScreenRect> game_client_rect_on_screen(WindowHandle) { return std::nullopt; }
// Until the Windows step lands: the overlay cannot be opened.
core::Result<std::unique_ptr<OverlayDisplay>> OverlayDisplay::open() { return not_yet("The overlay is"); }
OverlayDisplay::OverlayDisplay(std::unique_ptr<State> state) : m_state(std::move(state)) {}
OverlayDisplay::~OverlayDisplay() = default;
// Until the Windows step lands.
core::Result<WindowHandle> OverlayDisplay::create_window() { return not_yet("The overlay is"); }
// Until the Windows step lands.
void OverlayDisplay::destroy_window(WindowHandle) {}
// Until the Windows step lands.
core::Result<void> OverlayDisplay::show(WindowHandle, const PixelView&, std::int32_t, std::int32_t, std::uint8_t) {
    return not_yet("The overlay is");
}
// Until the Windows step lands.
void OverlayDisplay::hide(WindowHandle) {}
// Until the Windows step lands.
std::uint32_t OverlayDisplay::dpi() { return 96; }
// Until the Windows step lands.
std::optional<ScreenRect> OverlayDisplay::game_client_rect_on_screen(WindowHandle) { return std::nullopt; }
// Until the Windows step lands.
bool OverlayDisplay::compositor_running() { return false; }

// --- The loopback relay's sockets (until the Windows step lands) ---

// Until the Windows step lands: no socket is ever open.
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    m_fd = other.m_fd;
    other.m_fd = -1;
    return *this;
}
TcpConnection::~TcpConnection() = default;
// Until the Windows step lands.
void TcpConnection::close() { m_fd = -1; }
// Until the Windows step lands.
core::Result<void> TcpConnection::set_timeouts(std::chrono::milliseconds) { return not_yet("The loopback relay is"); }
// Until the Windows step lands.
core::Result<std::size_t> TcpConnection::receive(std::span<char>) { return not_yet("The loopback relay is"); }
// Until the Windows step lands.
core::Result<void> TcpConnection::send_all(std::string_view) { return not_yet("The loopback relay is"); }
// Until the Windows step lands.
core::Result<void> TcpConnection::set_send_buffer(std::size_t) { return not_yet("The loopback relay is"); }
// Until the Windows step lands.
core::Result<LoopbackListener> LoopbackListener::bind_ephemeral() { return not_yet("The loopback relay is"); }
LoopbackListener::~LoopbackListener() = default;
// Until the Windows step lands.
core::Result<std::optional<AcceptedConnection>> LoopbackListener::try_accept() {
    return not_yet("The loopback relay is");
}
// Until the Windows step lands.
core::Result<TcpConnection> connect_loopback(std::uint16_t) { return not_yet("The loopback relay is"); }
// Until the Windows step lands: nobody's id, so no peer is ever taken for us.
unsigned current_user_id() { return ~0u; }
// Until the Windows step lands.
std::optional<unsigned> socket_owner_in_table(std::string_view, std::uint32_t, std::uint16_t, std::uint16_t) {
    return std::nullopt;
}
// Until the Windows step lands.
std::optional<unsigned> loopback_peer_owner(const AcceptedConnection&, std::uint16_t) { return std::nullopt; }

}  // namespace platform
