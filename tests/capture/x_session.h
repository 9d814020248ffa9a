#pragma once
// A private X server (and, when asked, a window manager) per test, so tests
// that look for "the" game window never see another test's windows, and the
// fake game on it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/game_window.h"
#include "platform/process.h"
#include "testing/wait.h"

namespace capture_testing {

class XSession {
  public:
    enum class Manager { None, Openbox };
    // Starts Xvfb on a free display, points $DISPLAY at it and, with
    // Openbox, waits until the manager has announced itself.
    explicit XSession(Manager manager = Manager::None, std::string screen = "1920x1080x24");
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return m_display; }

  private:
    void start_openbox();

    std::optional<platform::ChildProcess> m_server;
    std::optional<platform::ChildProcess> m_manager;
    std::string m_display;
};

// The fake game on the current $DISPLAY; killed with the object. The
// constructor returns once the game has reported its window, which it does
// only after its first frame is drawn on the server: a capture started
// right away sees the game, never an empty window.
class FakeGame {
  public:
    explicit FakeGame(std::vector<std::string> args = {});
    ~FakeGame();
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;

    platform::WindowHandle window() const { return m_window; }
    std::uint32_t pid() const { return m_pid; }
    platform::GameWindow game() const { return {m_window, pid()}; }
    // Ends the game as a closed window would (SIGTERM) and reaps it.
    void close();

  private:
    std::optional<platform::ChildProcess> m_process;
    platform::WindowHandle m_window = 0;
    std::uint32_t m_pid = 0;
};

// Reads the fake game's frame counter from a picture of its window, given
// as a brightness (0..255) at pixel (x, y) of a picture scaled by `scale`
// from the window. None when the strip is not there (a blank or covered
// picture) or a cell is neither clearly white nor clearly black.
template <class Brightness>
std::optional<std::uint32_t> read_counter(Brightness brightness, double scale) {
    auto cell = [&](int index) -> int {
        int cx = static_cast<int>((28 + 32 * index) * scale + 0.5);
        int cy = static_cast<int>(28 * scale + 0.5);
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) sum += brightness(cx + dx, cy + dy);
        int value = sum / 9;
        return value > 170 ? 1 : value < 85 ? 0 : -1;
    };
    if (cell(0) != 1 || cell(17) != 0) return std::nullopt;
    std::uint32_t counter = 0;
    for (int i = 1; i <= 16; ++i) {
        int bit = cell(i);
        if (bit < 0) return std::nullopt;
        counter = (counter << 1) | static_cast<std::uint32_t>(bit);
    }
    return counter;
}

// Runs a command to its end (xdotool, ffprobe …); its standard output.
std::string run_tool(const std::vector<std::string>& argv);

std::string fake_game_path();
std::string window_text(platform::WindowHandle window);  // "0x..." for xdotool

using testing_support::wait_until;

}  // namespace capture_testing
