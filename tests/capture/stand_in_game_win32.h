#pragma once
// The stand-in game of the Windows tests: a real window titled as the game,
// owned by a thread of the test, and the frames the game "draws" handed to
// window capture through its stand-in (the system's capture cannot run
// under Wine). Each frame carries its number in a row of black and white
// blocks, so a clip made from them shows whether its frames are in order.

#include <atomic>
#include <cstdint>
#include <filesystem>

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/game_window.h"
#include "platform/window_capture.h"

namespace capture_testing {

inline constexpr std::uint32_t kGameWidth = 320;
inline constexpr std::uint32_t kGameHeight = 240;

// What the stand-in's frames look like, changed by the test at any moment.
struct GameScript {
    std::atomic<bool> paused{false};  // no new frame while set
    std::atomic<std::uint32_t> content_width{kGameWidth};
    std::atomic<std::uint32_t> content_height{kGameHeight};
    std::atomic<std::uint32_t> item_width{kGameWidth};
    std::atomic<std::uint32_t> item_height{kGameHeight};
    std::atomic<std::uint32_t> row_padding{0};  // bytes after each row
    std::atomic<std::uint32_t> frames_drawn{0};
};

class StandInGame {
  public:
    // Opens the window and makes every capture from now on take this
    // game's frames, 30 a second while not paused.
    StandInGame();
    ~StandInGame();
    StandInGame(const StandInGame&) = delete;
    StandInGame& operator=(const StandInGame&) = delete;

    platform::GameWindow window() const;
    GameScript& script() { return *m_script; }

    void minimise();
    void hide();
    void close();  // the window is destroyed
    void restore();

  private:
    void run_window();

    std::shared_ptr<GameScript> m_script = std::make_shared<GameScript>();
    std::atomic<std::uintptr_t> m_window{0};
    std::thread m_thread;
};

// The frame number drawn into a frame of the game's size (BGRA bytes), and
// read back from a gray picture of it.
void draw_game_frame(std::uint32_t number, std::uint32_t width, std::uint32_t height, std::size_t row_pitch,
                     std::uint8_t* pixels);
std::optional<std::uint32_t> read_frame_number(const std::uint8_t* gray, std::uint32_t width);

// The numbers of a clip's frames, decoded with FFmpeg; an explanation in
// `error` when that fails.
std::vector<std::uint32_t> clip_frame_numbers(const std::filesystem::path& clip, std::string& error);

// The clip passes the probe gate, lasts at least `min_ms` and holds at least
// `min_frames` of the game's frames, in the order the game drew them.
::testing::AssertionResult clip_holds_game_frames_in_order(const std::filesystem::path& clip, std::uint32_t min_ms,
                                                           std::size_t min_frames);

}  // namespace capture_testing
