/*
 * Puts a real window on its own thread and feeds window capture with synthetic frames whose
 * numbers can be read back from a finished clip. The constructor waits for the handle that thread
 * publishes, then installs a factory whose frame sources share the test's script. A source derives
 * each number from the clock and paints it as black and white blocks; the checking side decodes a
 * clip to gray, averages the same blocks and tests the order. Painter and reader share one block
 * layout, so a change to it must suit both.
 */
#include "capture/stand_in_game_win32.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "media/probe.h"
#include "media/runner.h"
#include "platform/process.h"
#include "platform/window_capture_stand_in.h"
#include "testing/wait.h"

namespace capture_testing {

namespace {

// Sixteen blocks of 20 pixels fill 320 pixels, exactly kGameWidth, so a wider block or one more
// bit would run off the frame. The blocks hold numbers up to 65535, about 36 minutes at 30 a
// second.
constexpr int kBits = 16;
constexpr std::uint32_t kBlockWidth = 20;
constexpr std::uint32_t kBlockTop = 100;
constexpr std::uint32_t kBlockHeight = 40;

// The game draws a new frame every 1/30 s while it is not paused.
class GameFrames final : public platform::CaptureStandIn {
  public:
    explicit GameFrames(std::shared_ptr<GameScript> script) : m_script(std::move(script)) {}

    core::Result<platform::FrameSize> item_size() override {
        return platform::FrameSize{m_script->item_width.load(), m_script->item_height.load()};
    }
    core::Result<void> start() override {
        m_started = std::chrono::steady_clock::now();
        return core::success();
    }
    core::Result<std::optional<Frame>> next_frame() override {
        // The clock runs on during a pause, so numbers jump afterwards instead of continuing where
        // they stopped.
        if (m_script->paused.load()) return std::optional<Frame>();
        const auto elapsed = std::chrono::steady_clock::now() - m_started;
        // Whole periods since the start, plus one: 100 ms gives 3 + 1 = 4. A slow caller skips
        // numbers but never sees them go backwards.
        const auto number = static_cast<std::uint32_t>(elapsed / std::chrono::nanoseconds(33'333'333)) + 1;
        if (number == m_last) return std::optional<Frame>();
        m_last = number;
        Frame frame;
        frame.content = platform::FrameSize{m_script->content_width.load(), m_script->content_height.load()};
        frame.row_pitch = std::size_t{frame.content.width} * 4 + m_script->row_padding.load();
        // The fill reaches the padding too, which draw_game_frame leaves alone, so a copy that
        // took padding along would show 0xAB bytes.
        m_bytes.assign(frame.row_pitch * frame.content.height, 0xAB);
        draw_game_frame(number, frame.content.width, frame.content.height, frame.row_pitch, m_bytes.data());
        frame.bytes = m_bytes;
        m_script->frames_drawn.fetch_add(1);
        return std::optional<Frame>(frame);
    }

  private:
    std::shared_ptr<GameScript> m_script;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::uint32_t m_last = 0;
    std::vector<std::uint8_t> m_bytes;
};

LRESULT CALLBACK game_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_CLOSE goes to DefWindowProcW, which destroys the window; the WM_DESTROY that follows
    // posts the quit message that ends the loop in run_window.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND hwnd(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }

}  // namespace

StandInGame::StandInGame() {
    m_thread = std::thread([this] { run_window(); });
    EXPECT_TRUE(testing_support::wait_until([this] { return m_window.load() != 0; }, "the stand-in game's window"));
    // The lambda holds its own reference to the script, so a capture that outlives the game still
    // has one to read. Which window is asked for makes no difference.
    platform::use_capture_stand_in(
        [script = m_script](const platform::GameWindow&) { return std::make_unique<GameFrames>(script); });
}

StandInGame::~StandInGame() {
    platform::use_capture_stand_in(nullptr);
    // A test may have closed the window already. Otherwise the close is posted, because
    // DestroyWindow works only on the thread that owns the window, and the join needs that
    // thread's loop to end.
    if (IsWindow(hwnd(m_window.load()))) PostMessageW(hwnd(m_window.load()), WM_CLOSE, 0, 0);
    m_thread.join();
}

void StandInGame::run_window() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = game_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OstrelStandInGame";
    // A second game in the same process finds the name taken and this call fails; the class from
    // the first registration then serves it.
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, L"OstrelStandInGame", L"Garry's Mod", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                  static_cast<int>(kGameWidth), static_cast<int>(kGameHeight), nullptr, nullptr,
                                  window_class.hInstance, nullptr);
    m_window.store(reinterpret_cast<std::uintptr_t>(window));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

platform::GameWindow StandInGame::window() const {
    return platform::GameWindow{static_cast<platform::WindowHandle>(m_window.load()),
                                static_cast<std::uint32_t>(GetCurrentProcessId())};
}

// ShowWindowAsync, like the post in close, returns before the window's thread has acted, so
// callers must wait for the new state before relying on it.
void StandInGame::minimise() { ShowWindowAsync(hwnd(m_window.load()), SW_MINIMIZE); }
void StandInGame::hide() { ShowWindowAsync(hwnd(m_window.load()), SW_HIDE); }
void StandInGame::restore() { ShowWindowAsync(hwnd(m_window.load()), SW_RESTORE); }
void StandInGame::close() { PostMessageW(hwnd(m_window.load()), WM_CLOSE, 0, 0); }

void draw_game_frame(std::uint32_t number, std::uint32_t width, std::uint32_t height, std::size_t row_pitch,
                     std::uint8_t* pixels) {
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + y * row_pitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            // The background stays within 60 to 179 and shifts by three a frame: x = 10, y = 5,
            // number 2 gives 60 + 21 = 81.
            std::uint8_t value = static_cast<std::uint8_t>(60 + (x + y + number * 3) % 120);
            const std::uint32_t bit = x / kBlockWidth;
            // The leftmost block is the highest bit: number 5 turns blocks 13 and 15 white. The
            // limit on bit also keeps the shift from going negative in wider frames.
            if (y >= kBlockTop && y < kBlockTop + kBlockHeight && bit < kBits)
                value = (number >> (kBits - 1 - bit)) & 1u ? 255 : 0;
            row[x * 4 + 0] = value;
            row[x * 4 + 1] = value;
            row[x * 4 + 2] = value;
            row[x * 4 + 3] = 255;
        }
    }
}

std::optional<std::uint32_t> read_frame_number(const std::uint8_t* gray, std::uint32_t width) {
    std::uint32_t number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        unsigned sum = 0;
        unsigned count = 0;
        // Averages only the middle of a block, rows 110 to 129 and 8 columns, which keeps edges
        // blurred by video coding out of the mean.
        for (std::uint32_t y = kBlockTop + 10; y < kBlockTop + kBlockHeight - 10; ++y) {
            for (std::uint32_t x = bit * kBlockWidth + 6; x < (bit + 1) * kBlockWidth - 6; ++x) {
                sum += gray[y * width + x];
                ++count;
            }
        }
        const unsigned mean = sum / count;
        // Far from both: not a frame of the game.
        if (mean > 70 && mean < 185) return std::nullopt;
        number = (number << 1) | (mean >= 128 ? 1u : 0u);
    }
    return number;
}

std::vector<std::uint32_t> clip_frame_numbers(const std::filesystem::path& clip, std::string& error) {
    auto command = media::ffmpeg_command();
    if (!command) {
        error = command.error().message;
        return {};
    }
    // Raw gray output is one byte a pixel without headers, so the frames can be cut apart by size
    // alone, 76800 bytes each.
    command->args_of("-nostdin", "-i", clip, "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1");
    command->std_out = platform::StreamMode::Pipe;
    command->std_err = platform::StreamMode::Pipe;
    platform::RunOptions options;
    options.keep_stderr = true;
    auto run = platform::run_process(command->to_spec(), options);
    if (!run) {
        error = run.error().message;
        return {};
    }
    if (run->exit_code != 0) {
        error = "FFmpeg could not decode the clip: " + run->err;
        return {};
    }
    const std::size_t frame_bytes = std::size_t{kGameWidth} * kGameHeight;
    if (run->out.size() % frame_bytes != 0) {
        error = "the decoded frames are not " + std::to_string(kGameWidth) + "x" + std::to_string(kGameHeight);
        return {};
    }
    std::vector<std::uint32_t> numbers;
    for (std::size_t at = 0; at < run->out.size(); at += frame_bytes) {
        auto number = read_frame_number(reinterpret_cast<const std::uint8_t*>(run->out.data()) + at, kGameWidth);
        if (!number) {
            error = "frame " + std::to_string(numbers.size()) + " carries no frame number";
            return {};
        }
        numbers.push_back(*number);
    }
    return numbers;
}

::testing::AssertionResult clip_holds_game_frames_in_order(const std::filesystem::path& clip, std::uint32_t min_ms,
                                                           std::size_t min_frames) {
    auto probe = media::probe_clip(clip);
    if (!probe) return ::testing::AssertionFailure() << "the probe gate refused the clip: " << probe.error().message;
    if (probe->duration_ms < min_ms)
        return ::testing::AssertionFailure() << "the clip lasts " << probe->duration_ms << " ms";
    std::string error;
    const auto numbers = clip_frame_numbers(clip, error);
    if (numbers.empty()) return ::testing::AssertionFailure() << error;
    if (numbers.size() < min_frames) return ::testing::AssertionFailure() << "only " << numbers.size() << " frames";
    // Equal neighbours pass, as a recording may repeat a frame: 4, 4, 5 is in order. 4, 4, 4 fails
    // because nothing moved.
    if (!std::is_sorted(numbers.begin(), numbers.end()) || numbers.back() == numbers.front()) {
        auto failure = ::testing::AssertionFailure() << "frames out of order:";
        for (auto number : numbers) failure << " " << number;
        return failure;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace capture_testing
