// The overlay layers on a real X server over the fake game: where they
// appear, that clicks go through them to the game, that they follow the
// game and hide when it closes; with and without a compositing manager.

#include <gtest/gtest.h>

#include <signal.h>
#include "paint/paint_test_support.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config_ui/overlay_layers.h"
#include "paint/graphics_resources.h"
#include "platform/overlay_window.h"
#include "platform/process.h"
#include "settings/settings.h"
#include "testing/wait.h"

namespace config_ui {
namespace {

using platform::ScreenRect;
using namespace std::chrono_literals;

using testing_support::wait_until;

std::filesystem::path on_path(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (std::filesystem::exists(p)) return p;
    }
    return name;
}

std::string run_tool(const std::vector<std::string>& argv) {
    platform::ProcessSpec setup;
    setup.program = on_path(argv.at(0));
    setup.args.assign(argv.begin() + 1, argv.end());
    setup.std_out = platform::StreamMode::Pipe;
    platform::RunOptions options;
    options.time_limit = testing_support::kWaitLimit;
    auto run = platform::run_process(setup, options);
    EXPECT_TRUE(run.ok()) << argv[0] << ": " << (run.ok() ? "" : run.error().message);
    if (run.ok()) {
        EXPECT_EQ(run->exit_code, 0) << argv[0];
    }
    return run.ok() ? run->out : std::string();
}

std::string hex(platform::WindowHandle window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

// A child whose standard output is read line by line on a thread of its
// own, so the test can wait for a line without blocking on the pipe.
class LineReader {
  public:
    LineReader(const std::filesystem::path& program, std::vector<std::string> args) {
        platform::ProcessSpec setup;
        setup.program = program;
        setup.args = std::move(args);
        setup.std_out = platform::StreamMode::Pipe;
        auto started = platform::ChildProcess::start(setup);
        if (!started) {
            ADD_FAILURE() << program << ": " << started.error().message;
            return;
        }
        m_child.emplace(std::move(started).value());
        m_reader = std::thread([this] {
            std::string line;
            std::array<std::uint8_t, 256> buffer{};
            for (;;) {
                auto got = m_child->read_stdout(buffer);
                if (!got || *got == 0) break;
                for (std::size_t i = 0; i < *got; ++i) {
                    if (buffer[i] == '\n') {
                        std::lock_guard lock(m_mutex);
                        m_lines.push_back(std::move(line));
                        line.clear();
                    } else {
                        line += static_cast<char>(buffer[i]);
                    }
                }
            }
        });
    }
    ~LineReader() { stop(); }
    void stop() {
        if (!m_child) return;
        ::kill(m_child->id(), SIGTERM);
        (void)m_child->wait();
        if (m_reader.joinable()) m_reader.join();
        m_child.reset();
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // The limit only ends a run whose child never writes the line; a loaded
    // machine can take long to start the game under a window manager.
    std::optional<std::string> wait_for_line(std::string_view prefix, std::size_t from = 0) {
        std::optional<std::string> found;
        wait_until(
            [&] {
                auto all = lines();
                for (std::size_t i = from; i < all.size(); ++i) {
                    if (all[i].rfind(prefix, 0) == 0) {
                        found = all[i];
                        return true;
                    }
                }
                return false;
            },
            "the fake game's line " + std::string(prefix));
        return found;
    }

  private:
    std::optional<platform::ChildProcess> m_child;
    std::thread m_reader;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The whole screen as 8-bit RGB.
struct Screenshot {
    int width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};
constexpr int kScreenWidth = 1280, kScreenHeight = 800;

Screenshot screenshot() {
    Screenshot shot{kScreenWidth, kScreenHeight, run_tool({"import", "-window", "root", "-depth", "8", "rgb:-"})};
    EXPECT_EQ(shot.rgb.size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3));
    if (shot.rgb.size() != static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3)) {
        shot.rgb.assign(static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3), '\0');
    }
    return shot;
}

int brightest(std::array<int, 3> rgb) { return std::max({rgb[0], rgb[1], rgb[2]}); }
int distance(std::array<int, 3> a, std::array<int, 3> b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

using paint_test::shared_resources;

const ScreenRect kGameClient{100, 80, 900, 680};

class OverlayOnX : public testing::Test {
  protected:
    void SetUp() override {
        platform::ProcessSpec server;
        server.program = on_path("Xvfb");
        // Without a display number and with -displayfd, Xvfb takes the first
        // free one and writes it back once it accepts clients: a fixed number
        // would collide with another run of this test on the same machine.
        // -noreset: a server left to reset when its last client goes drops the
        // connections that arrive meanwhile (scripts/with-x-server.sh).
        server.args = {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset", "-dpi", "96"};
        server.std_out = platform::StreamMode::Pipe;
        auto started = platform::ChildProcess::start(server);
        ASSERT_TRUE(started.ok()) << started.error().message;
        m_server.emplace(std::move(started).value());
        std::string number;
        std::uint8_t byte = 0;
        for (;;) {
            auto got = m_server->read_stdout(std::span<std::uint8_t>(&byte, 1));
            if (!got.ok() || *got == 0 || byte == '\n') break;
            number += static_cast<char>(byte);
        }
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override {
        drop_overlay_windows(windows);
        game.reset();
        if (m_manager) {
            ::kill(m_manager->id(), SIGTERM);
            (void)m_manager->wait();
        }
        if (m_compositor) {
            ::kill(m_compositor->id(), SIGTERM);
            (void)m_compositor->wait();
        }
        if (m_server) {
            ::kill(m_server->id(), SIGTERM);
            (void)m_server->wait();
        }
    }

    void start_compositor() {
        platform::ProcessSpec setup;
        setup.program = on_path("xcompmgr");
        auto started = platform::ChildProcess::start(setup);
        ASSERT_TRUE(started.ok()) << started.error().message;
        m_compositor.emplace(std::move(started).value());
        auto display = platform::OverlayDisplay::open();
        ASSERT_TRUE(display.ok()) << display.error().message;
        ASSERT_TRUE(wait_until([&] { return (*display)->compositor_running(); }, "xcompmgr's start"));
    }

    void start_window_manager() {
        platform::ProcessSpec setup;
        setup.program = on_path("openbox");
        setup.args = {"--sm-disable"};
        auto started = platform::ChildProcess::start(setup);
        ASSERT_TRUE(started.ok()) << started.error().message;
        m_manager.emplace(std::move(started).value());
        ASSERT_TRUE(wait_until(
            [] {
                return run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
            },
            "openbox's start"));
    }

    void start_game() {
        const char* binary_dir = std::getenv("OSTREL_BINARY_DIR");
        game.emplace(
            std::filesystem::path(binary_dir ? binary_dir : ".") / "tools/fake-game/ostrel-fake-game",
            std::vector<std::string>{"--report-clicks", "--still", "--position", "100,80", "--size", "800x600"});
        auto line = game->wait_for_line("0x");
        ASSERT_TRUE(line.has_value()) << "the fake game did not report its window";
        game_window = std::strtoull(line->c_str(), nullptr, 16);
        if (!m_manager) {
            ASSERT_TRUE(wait_until([&] { return platform::game_client_rect_on_screen(game_window) == kGameClient; },
                                   "the game's window in place"));
        } else {
            // The manager places the frame; the client area is wherever
            // that puts it, once its frame moved it and it stays put.
            int unchanged = 0;
            ASSERT_TRUE(wait_until(
                [&] {
                    const auto placed = platform::game_client_rect_on_screen(game_window);
                    unchanged = placed && *placed == client ? unchanged + 1 : 0;
                    if (placed) client = *placed;
                    return client != kGameClient && unchanged >= 5;
                },
                "the game's window settled in its frame"));
            EXPECT_EQ(std::make_pair(client.width(), client.height()), std::make_pair(800, 600));
        }
        // The first frame is drawn after the map: the counter's grey panel
        // is on the screen.
        ASSERT_TRUE(wait_until(
            [&] {
                return distance(screenshot().at(client.left + 10, client.top + 10), {64, 64, 64}) <= 8;
            },
            "the game's first frame on the screen"));
    }

    void create_layers() {
        auto made = create_overlay_windows();
        ASSERT_TRUE(made.ok()) << made.error().message;
        windows = std::move(made).value();
    }

    // The application's items from the stored placements: the defaults,
    // with the guide switched on.
    std::vector<OverlayItem> items_from_layout() {
        layout = settings::default_overlay_layout();
        layout.widgets[2].enabled = true;
        const char* texts[] = {"Ostrel", "REC  00:07", "Record    Ctrl+Shift+F9\nOverlay    Ctrl+Shift+F10"};
        std::vector<OverlayItem> items;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& placement = layout.widgets[i];
            items.push_back({texts[i], placement.x / 1000.0f, placement.y / 1000.0f, placement.enabled,
                             static_cast<OverlayWidget>(i), i == 1});
        }
        return items;
    }

    void turn(const std::vector<OverlayItem>& items, std::uint8_t opacity = 100, bool present = true) {
        update_overlay_layers(windows, shared_resources(), present, game_window, items, true, opacity);
    }

    // Where layer i must be over a client area, by the placement rule.
    ScreenRect expected_rect(std::size_t i, const ScreenRect& client) const {
        const WidgetSize base = overlay_widget_base_size(static_cast<OverlayWidget>(i));
        const auto w = static_cast<std::int32_t>(base.width), h = static_cast<std::int32_t>(base.height);
        const auto x =
            client.left + static_cast<std::int32_t>(std::lround((client.width() - w) * (layout.widgets[i].x / 1000.0)));
        const auto y =
            client.top + static_cast<std::int32_t>(std::lround((client.height() - h) * (layout.widgets[i].y / 1000.0)));
        return {x, y, x + w, y + h};
    }

    void expect_layers_at(const ScreenRect& client) {
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(platform::game_client_rect_on_screen(windows.layers[i].window), expected_rect(i, client))
                << "layer " << i;
        }
    }

    void expect_click_reaches_game(int x, int y) {
        const std::size_t before = game->lines().size();
        run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        auto click = game->wait_for_line("click ", before);
        ASSERT_TRUE(click.has_value()) << "the click at " << x << "," << y << " did not reach the game";
        EXPECT_EQ(*click, "click 1 " + std::to_string(x - client.left) + " " + std::to_string(y - client.top));
    }

    std::optional<platform::ChildProcess> m_server;
    std::optional<platform::ChildProcess> m_compositor;
    std::optional<platform::ChildProcess> m_manager;
    ScreenRect client = kGameClient;
    std::optional<LineReader> game;
    platform::WindowHandle game_window = 0;
    OverlayWindows windows;
    settings::OverlayLayout layout;
};

TEST_F(OverlayOnX, WithoutCompositorTheLayersAreCutToTheWidgets) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    const Screenshot bare = screenshot();
    ASSERT_NO_FATAL_FAILURE(create_layers());
    const auto items = items_from_layout();
    turn(items);
    expect_layers_at(kGameClient);

    const Screenshot shot = screenshot();
    const ScreenRect main = expected_rect(0, kGameClient);
    // Inside the card, right of its texts: the card's dark body, not the game.
    const auto body = shot.at(main.right - 4, main.top + 23);
    EXPECT_LT(brightest(body), 90);
    EXPECT_GE(distance(body, bare.at(main.right - 4, main.top + 23)), 60);
    // The rounded corner is cut away: the game shows there, not black.
    EXPECT_EQ(shot.at(main.left, main.top), bare.at(main.left, main.top));
    EXPECT_GE(brightest(bare.at(main.left, main.top)), 150) << "the game should be bright here";

    expect_click_reaches_game(main.left + 90, main.top + 23);
    const ScreenRect timer = expected_rect(1, kGameClient);
    expect_click_reaches_game(timer.left + 18, timer.top + 21);
}

TEST_F(OverlayOnX, FollowsTheGameAndHidesWhenItCloses) {
    ASSERT_NO_FATAL_FAILURE(start_game());
    ASSERT_NO_FATAL_FAILURE(create_layers());
    const auto items = items_from_layout();
    turn(items);
    expect_layers_at(kGameClient);

    run_tool({"xdotool", "windowmove", hex(game_window), "300", "150"});
    const ScreenRect moved{300, 150, 1100, 750};
    ASSERT_TRUE(wait_until([&] { return platform::game_client_rect_on_screen(game_window) == moved; },
                           "the game's window moved"));
    turn(items);
    expect_layers_at(moved);

    // Opacity 0 hides every layer; the next turn with opacity brings them back.
    turn(items, 0);
    for (const auto& layer : windows.layers) EXPECT_FALSE(platform::game_client_rect_on_screen(layer.window));
    turn(items);
    expect_layers_at(moved);

    game->stop();
    ASSERT_TRUE(
        wait_until([&] { return !platform::game_client_rect_on_screen(game_window); }, "the game's window gone"));
    turn(items);
    for (const auto& layer : windows.layers) {
        EXPECT_FALSE(platform::game_client_rect_on_screen(layer.window)) << "a layer stayed after the game closed";
        EXPECT_FALSE(layer.last_text.has_value());
    }
}

TEST_F(OverlayOnX, UnderACompositorTheLayersBlendWithTheGame) {
    ASSERT_NO_FATAL_FAILURE(start_compositor());
    ASSERT_NO_FATAL_FAILURE(start_game());
    const Screenshot bare = screenshot();
    ASSERT_NO_FATAL_FAILURE(create_layers());
    const auto items = items_from_layout();
    turn(items);
    expect_layers_at(kGameClient);
    const ScreenRect main = expected_rect(0, kGameClient);
    const int bx = main.right - 4, by = main.top + 23;

    std::array<int, 3> opaque{};
    ASSERT_TRUE(wait_until(
        [&] {
            opaque = screenshot().at(bx, by);
            return brightest(opaque) < 90;
        },
        "the card on the screen"));
    EXPECT_EQ(screenshot().at(main.left, main.top), bare.at(main.left, main.top)) << "the corner is not transparent";

    // Half opacity: the game shows through the card.
    turn(items, 50);
    std::array<int, 3> half{};
    ASSERT_TRUE(wait_until(
        [&] {
            half = screenshot().at(bx, by);
            return distance(half, opaque) > 30;
        },
        "the card blended at opacity 50"));
    const auto game_pixel = bare.at(bx, by);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(half[c], std::min(opaque[c], game_pixel[c]) - 8) << "channel " << c;
        EXPECT_LE(half[c], std::max(opaque[c], game_pixel[c]) + 8) << "channel " << c;
    }
    expect_click_reaches_game(main.left + 90, main.top + 23);

    // A picture for the documentation: the game with the three layers.
    turn(items, 90);
    EXPECT_TRUE(wait_until([&] { return distance(screenshot().at(bx, by), half) > 15; }, "the card at opacity 90"));
    const char* binary_dir = std::getenv("OSTREL_BINARY_DIR");
    const std::string out = std::string(binary_dir ? binary_dir : ".") + "/overlay-over-game.png";
    run_tool({"import", "-window", "root", "-crop", "840x640+80+60", "+repage", out});
    EXPECT_TRUE(std::filesystem::exists(out));

    // The compositor ends: the next turn, with nothing else changed, cuts
    // the layers to their widgets instead of leaving black boxes.
    ::kill(m_compositor->id(), SIGTERM);
    (void)m_compositor->wait();
    m_compositor.reset();
    auto display = platform::OverlayDisplay::open();
    ASSERT_TRUE(display.ok());
    ASSERT_TRUE(wait_until([&] { return !(*display)->compositor_running(); }, "xcompmgr's end"));
    turn(items, 90);
    const Screenshot after = screenshot();
    EXPECT_EQ(after.at(main.left, main.top), bare.at(main.left, main.top)) << "the corner shows black";
    EXPECT_LT(brightest(after.at(bx, by)), 90);
}

// Under a window manager the game sits in a frame: the layers still cover
// its client area, stay above it when it is activated and raised, and let
// clicks through to it.
TEST_F(OverlayOnX, UnderAWindowManagerTheLayersCoverTheClientArea) {
    ASSERT_NO_FATAL_FAILURE(start_window_manager());
    ASSERT_NO_FATAL_FAILURE(start_game());
    const Screenshot bare = screenshot();
    ASSERT_NO_FATAL_FAILURE(create_layers());
    const auto items = items_from_layout();
    turn(items);
    expect_layers_at(client);

    run_tool({"xdotool", "windowactivate", "--sync", hex(game_window)});
    run_tool({"xdotool", "windowraise", hex(game_window)});
    // Openbox restacks its frames among themselves: the raise never puts the
    // game over the override-redirect layers, so there is nothing to wait
    // for; the turn raises them again all the same.
    turn(items);
    const ScreenRect main = expected_rect(0, client);
    const int bx = main.right - 4, by = main.top + 23;
    const auto body = screenshot().at(bx, by);
    EXPECT_LT(brightest(body), 90) << "the game covered the layer";
    EXPECT_GE(distance(body, bare.at(bx, by)), 60);
    expect_click_reaches_game(main.left + 90, main.top + 23);
}

}  // namespace
}  // namespace config_ui
