// The in-game workspace: where it goes over the game's client area (a pure
// table), and on a real X server of its own with openbox and the fake game,
// that the shortcuts open it centred over the game, that it follows the game
// and that it closes when another program comes to the front or the game
// goes away.

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_events.h"
#include "app/idle_tasks.h"
#include "app/main_window.h"
#include "app/run_app.h"
#include "app/window_events.h"
#include "app/workspace_window.h"
#include "platform/game_window.h"
#include "platform/overlay_window.h"
#include "platform/process.h"
#include "review_tools/review_workspace.h"
#include "shell_fixture.h"
#include "testing/review_setup.h"
#include "testing/studio_setup.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;
using app::App;
using platform::ScreenRect;

// ---- Placement ------------------------------------------------------------

ScreenRect client_at(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) { return {x, y, x + w, y + h}; }

// The expected numbers come from a base of 1100 x 735 times the scale, capped at the client less
// 18 pixels on each side, then centred with the half pixel dropped. Full HD leaves 820 x 345 over,
// so the offsets are 410 and 172. At scale 1.5 the height 1102.5 becomes 1103, and the 337 left
// over give 168. A 540 x 430 client gives 504 x 394 at its origin plus 18; one pixel less either
// way gives no placement.
TEST(WorkspacePlacement, CentresTheBaseSizeWithinTheClientLessItsMargin) {
    // The last case puts the client's right edge on the largest 32-bit value, where adding left
    // and right would overflow. Working from the width stays in range: (2000 - 1100) / 2 = 450.
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        double scale;
        ScreenRect client;
        std::optional<App::WorkspaceRect> expected;
    };
    const Case cases[] = {
        {"full HD at scale 1", 1.0, client_at(0, 0, 1920, 1080), App::WorkspaceRect{410, 172, 1100, 735}},
        {"offset client keeps its origin", 1.0, client_at(300, 200, 1920, 1080),
         App::WorkspaceRect{710, 372, 1100, 735}},
        {"a scale below 1 counts as 1", 0.75, client_at(0, 0, 1920, 1080), App::WorkspaceRect{410, 172, 1100, 735}},
        {"scale 1.5 grows the base size", 1.5, client_at(0, 0, 2560, 1440), App::WorkspaceRect{455, 168, 1650, 1103}},
        {"the smallest client opens less its margin", 1.0, client_at(10, 20, 540, 430),
         App::WorkspaceRect{28, 38, 504, 394}},
        {"an odd leftover truncates", 1.0, client_at(0, 0, 1301, 850), App::WorkspaceRect{100, 57, 1100, 735}},
        {"negative origin (a second screen on the left)", 1.0, client_at(-1920, -5, 1920, 1080),
         App::WorkspaceRect{-1510, 167, 1100, 735}},
        {"one pixel too narrow", 1.0, client_at(0, 0, 539, 600), std::nullopt},
        {"one pixel too short", 1.0, client_at(0, 0, 800, 429), std::nullopt},
        {"no area", 1.0, client_at(0, 0, 0, 0), std::nullopt},
        {"a huge scale saturates, the client bounds it", 1e300, client_at(0, 0, 1920, 1080),
         App::WorkspaceRect{18, 18, 1884, 1044}},
        {"a NaN scale counts as 1", std::numeric_limits<double>::quiet_NaN(), client_at(0, 0, 1920, 1080),
         App::WorkspaceRect{410, 172, 1100, 735}},
        {"a client at the edge of the coordinate range", 1.0, ScreenRect{kMax - 2000, 0, kMax, 1000},
         App::WorkspaceRect{kMax - 2000 + 450, 132, 1100, 735}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::workspace_placement(c.scale, c.client), c.expected) << c.name;
    }
}

// ---- On a real X server ---------------------------------------------------

std::filesystem::path on_path(const std::string& name) {
    // The first folder that holds the name wins. With no match the bare name goes back, and
    // finding it is left to the process start.
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (std::filesystem::exists(p)) return p;
    }
    return name;
}

// Gives back what the command wrote to standard output. The exit status is dropped and a pipe that
// cannot be opened gives an empty string, so callers look for the text or the size they expect.
// Appending by count keeps zero bytes, which the raw pixels of a screenshot contain.
std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// The 0x form that xdotool and xprop take as a window id: 10 becomes "0xa".
std::string hex(platform::WindowHandle window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

// A failed command marks the test as failed but does not stop it; the step that needed its effect
// then runs into its deadline. Callers pass --sync where the next command relies on the effect,
// and that blocks the loop meanwhile.
void xdotool(const std::string& arguments) {
    EXPECT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}

using testing_support::wait_until;

// Reads one line from a child's standard output, blocking.
std::string read_line(platform::ChildProcess& child) {
    // Reads byte by byte so that nothing after the newline is taken from the pipe. End of output
    // or a read error returns what has come so far, so an empty result means that the child
    // reported nothing.
    std::string line;
    std::array<std::uint8_t, 1> byte{};
    for (;;) {
        auto got = child.read_stdout(byte);
        if (!got.ok() || *got == 0 || byte[0] == '\n') return line;
        line += static_cast<char>(byte[0]);
    }
}

// Whether a window manager runs on the screen.
bool window_manager_running() {
    // Only a property that is set prints "window id"; xprop's message for a missing one does not
    // contain it.
    return run_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
}

// Whether the window manager has taken the window in: it sets WM_STATE
// once it has framed and placed it.
bool managed(platform::WindowHandle window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(window));
    // A handle of 0 makes xprop fail and print nothing here, so a window that does not exist
    // counts as not managed.
    return run_output(std::string("xprop -id ") + id + " WM_STATE 2>/dev/null").find("Normal") != std::string::npos;
}

// A running fake game and the X window it reported; 0 stands for no window reported.
struct FakeWindow {
    platform::ChildProcess process;
    platform::WindowHandle window = 0;
};

// Starts the program and learns its window from the first line it prints, a hexadecimal id. It
// returns only after that window has been placed, so callers may read its position at once. It
// gives nullopt, with the failure already recorded, if the program does not start or reports no
// window.
std::optional<FakeWindow> start_fake_game(std::vector<std::string> args) {
    const char* binary_dir = std::getenv("OSTREL_BINARY_DIR");
    platform::ProcessSpec setup;
    setup.program = std::filesystem::path(binary_dir ? binary_dir : ".") / "tools/fake-game/ostrel-fake-game";
    setup.args = std::move(args);
    // The screenshots before and after the workspace opens are compared pixel by pixel, which
    // needs a game picture that does not change between them.
    setup.args.push_back("--still");
    setup.std_out = platform::StreamMode::Pipe;
    auto started = platform::ChildProcess::start(setup);
    if (!started.ok()) {
        ADD_FAILURE() << started.error().message;
        return std::nullopt;
    }
    FakeWindow fake{std::move(started).value(), 0};
    const std::string line = read_line(fake.process);
    fake.window = std::strtoull(line.c_str(), nullptr, 16);
    // Catches an empty line from a child that ended early as well as text that is no number, since
    // strtoull gives 0 for both.
    if (fake.window == 0) {
        ADD_FAILURE() << "the fake game did not report its window";
        return std::nullopt;
    }
    // The window manager frames and places it before anyone reads where.
    EXPECT_TRUE(wait_until(
        [&] {
            // WM_STATE is asked for only when a manager runs. On the bare server nobody sets it,
            // and the wait would last until its limit.
            return platform::game_client_rect_on_screen(fake.window).has_value() &&
                   (!window_manager_running() || managed(fake.window));
        },
        "the fake game's window placed"))
        << "the fake game's window was not placed";
    return fake;
}

// The whole screen as 8-bit RGB.
constexpr int kScreenWidth = 1600, kScreenHeight = 1000;
// Rows follow each other without padding, three bytes to a pixel: (10, 2) starts at byte (2 * 1600
// + 10) * 3 = 9630. A picture cut short gives -1 for the missing pixels, a value no real channel
// has.
struct Screenshot {
    std::string rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)) * 3;
        if (i + 2 >= rgb.size()) return {-1, -1, -1};
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};
Screenshot screenshot() {
    Screenshot shot{run_output("import -window root -depth 8 rgb:- 2>/dev/null")};
    // 1600 x 1000 pixels make 4,800,000 bytes. Another size means that the capture failed or that
    // the screen is not the one the offsets in at() count on.
    EXPECT_EQ(shot.rgb.size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3));
    return shot;
}
// The largest difference in a single channel: {10, 20, 30} against {50, 20, 25} gives 40, just
// enough to count as covered in the drawing step.
int distance(std::array<int, 3> a, std::array<int, 3> b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// One X server per test program: an event loop can be built once per
// process, so one test runs first without a window manager and then under
// openbox.
class WorkspaceOnX : public testing::Test {
  protected:
    // Leaves DISPLAY pointing at a private server that already accepts clients. This has to come
    // before the fake games, the shell commands and the event loop, since each of them finds its
    // server through that variable.
    void SetUp() override {
        platform::ProcessSpec server;
        server.program = on_path("Xvfb");
        // Without a display number and with -displayfd, Xvfb takes the first
        // free one and writes it back once it accepts clients.
        // -noreset: a server left to reset when its last client goes drops the
        // connections that arrive meanwhile (scripts/with-x-server.sh).
        server.args = {"-displayfd",
                       "1",
                       "-screen",
                       "0",
                       std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                       "-nolisten",
                       "tcp",
                       "-noreset",
                       "-dpi",
                       "96"};
        // Descriptor 1, named after -displayfd, is the child's standard output, so the display
        // number arrives through this pipe. Reading it also serves as the wait for the server; an
        // empty line means that it ended first.
        server.std_out = platform::StreamMode::Pipe;
        auto started = platform::ChildProcess::start(server);
        ASSERT_TRUE(started.ok()) << started.error().message;
        m_server.emplace(std::move(started).value());
        const std::string number = read_line(*m_server);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    // Takes over the windows already on the screen, as a desktop session's
    // window manager would.
    void start_window_manager() {
        // Called from a step in the middle of the script. A failed ASSERT leaves only this
        // function; Script sees the fatal failure in the same turn and ends the loop.
        platform::ProcessSpec manager;
        manager.program = on_path("openbox");
        manager.args = {"--sm-disable"};
        auto wm = platform::ChildProcess::start(manager);
        ASSERT_TRUE(wm.ok()) << wm.error().message;
        m_manager.emplace(std::move(wm).value());
        ASSERT_TRUE(wait_until(window_manager_running, "openbox's start")) << "openbox did not start";
    }
    // The window manager is a client of the server, so it is ended and waited for first. Either
    // child may be absent: the manager until the script's takeover step, the server if its start
    // failed, since TearDown runs after a failed SetUp too.
    void TearDown() override {
        for (auto* child : {&m_manager, &m_server}) {
            if (*child) {
                ::kill((*child)->id(), SIGTERM);
                (void)(*child)->wait();
            }
        }
    }

    std::optional<platform::ChildProcess> m_server;
    std::optional<platform::ChildProcess> m_manager;
};

// Steps run one after the other from the loop's about-to-wait call, after
// the idle tasks (so the real 80 ms tracking runs): each acts once, then
// waits until its condition holds, then checks. The limit on a step is
// generous: the steps wait on conditions, and a loaded machine is slow.
struct Step {
    // The name appears in the message when the step runs out of time. act and check run once each,
    // while done is polled and may run many times. check is empty by default, for steps whose
    // condition already says enough.
    std::string name;
    std::function<void()> act;
    std::function<bool()> done;
    std::function<void()> check = [] {};
};

// Hands window and app events unchanged to the app's own handlers and does its own work only in
// about_to_wait, so actions, idle tasks and checks share one thread and never overlap.
class Script final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    Script(App& app, std::vector<Step> steps) : m_app(app), m_steps(std::move(steps)) {}
    // Some steps refer to the script itself to count tracking steps, so it is built without steps
    // and gets them here, before the loop runs.
    void set_steps(std::vector<Step> steps) { m_steps = std::move(steps); }
    // What a step that did not finish is told with.
    void set_describe(std::function<std::string()> describe) { m_describe = std::move(describe); }
    // The workspace tracking steps the idle tasks have run so far.
    std::uint64_t tracking_steps() const { return m_tracking_steps; }

    void resumed(platform::ActiveEventLoop& loop) override {
        app::open_main_window(m_app, loop);
        ASSERT_TRUE(m_app.main_window);
        m_app.account.session = shell_fixture::signed_in_member("Cadet Example");
        // This is the page closed_back_on expects after each closing; a workspace that returned to
        // a page of its own would show up there.
        m_app.ui.page = ui::Page::Recorder;
        // Nothing of the panel and no overlay layers over the game here.
        m_app.update.in_flight = true;
        m_app.overlay.overlay_enabled = false;
        m_app.main_window->request_redraw();
    }
    void window_event(platform::ActiveEventLoop& loop, platform::WindowId window,
                      platform::WindowEvent event) override {
        app::handle_window_event(m_app, loop, window, std::move(event));
    }
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        app::handle_app_event(m_app, loop, std::move(event));
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        // Runs before the step is looked at, so done sees what the tracking changed in this very
        // turn.
        app::run_idle_tasks(m_app, loop);
        // A tracking step is recognised by its next due time having changed, which counts at most
        // one for each turn of the loop.
        if (m_app.timers.next_workspace_tracking != m_last_tracking) {
            m_last_tracking = m_app.timers.next_workspace_tracking;
            ++m_tracking_steps;
        }
        const auto now = std::chrono::steady_clock::now();
        // Reached only after each step has met its condition and been checked. Leaving through a
        // timeout or a fatal failure keeps m_done false, and the test's last line reports that.
        if (m_index >= m_steps.size()) {
            m_done = true;
            loop.exit();
            return;
        }
        Step& step = m_steps[m_index];
        // Acting takes a turn of its own: a shortcut posted by act is handled by the loop before
        // done is first asked. The deadline counts from before act, so time spent in a blocking
        // xdotool call or in starting a game is part of it.
        if (!m_acted) {
            step.act();
            m_acted = true;
            m_deadline = now + testing_support::kWaitLimit;
        } else if (step.done()) {
            step.check();
            ++m_index;
            m_acted = false;
        } else if (now > m_deadline) {
            ADD_FAILURE() << "step \"" << step.name << "\" did not finish: " << (m_describe ? m_describe() : "");
            loop.exit();
            return;
        }
        // An ASSERT inside a step's lambda returns from that lambda only. Without this check the
        // script would go on with steps that build on the failed one.
        if (::testing::Test::HasFatalFailure()) {
            loop.exit();
            return;
        }
        // Focus changes and moves of other programs' windows need not bring an event here, so the
        // loop wakes every 16 ms to ask again.
        loop.set_wait_until(now + 16ms);
    }

    bool m_done = false;

  private:
    App& m_app;
    std::vector<Step> m_steps;
    std::size_t m_index = 0;
    bool m_acted = false;
    std::chrono::steady_clock::time_point m_deadline{};
    // Starts at the clock's zero, so the first due time that the idle tasks set counts as a step.
    app::Instant m_last_tracking{};
    std::uint64_t m_tracking_steps = 0;
    std::function<std::string()> m_describe;
};

// One app goes through one list of steps, first on the bare server, then under openbox. Each step
// starts from the focus, window and page that the one before left, so steps cannot be reordered or
// dropped singly: an opening needs the game in front, and the step before it usually brings it
// there.
TEST_F(WorkspaceOnX, OpensOverTheGameFollowsItAndClosesWhenItLosesTheFront) {
    testing_support::TempDir home;
    // Set before the startup files are loaded, so the app's data folder is the temporary one and
    // not the user's.
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);

    // 1300 x 850 leaves room for the whole 1100 x 735 workspace.
    auto game = start_fake_game({"--size", "1300x850", "--position", "40,40"});
    ASSERT_TRUE(game);
    auto notes =
        start_fake_game({"--title", "Notes", "--comm", "notes", "--size", "300x200", "--position", "1280,780"});
    // This window plays the other program. It starts at x = 1280, to the right of the workspace's
    // first placement, which ends at 140 + 1100 = 1240.
    ASSERT_TRUE(notes);

    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    // The loop comes first because the app keeps a proxy to it, through which the steps later post
    // their shortcuts.
    std::unique_ptr<App> app_ptr = app::build_app(loop->create_proxy(), app::load_startup_files());
    App& app = *app_ptr;

    // No foreground window compares unequal to any handle, 0 included.
    auto foreground_is = [](platform::WindowHandle window) { return platform::foreground_window() == window; };
    // While the workspace is open, main_window is the workspace and the normal window waits in
    // saved_main_window. The mode therefore decides, and a closed workspace gives 0 rather than
    // the normal window's handle.
    auto workspace_handle = [&app]() -> platform::WindowHandle {
        return app.workspace.workspace_mode && app.main_window ? app.main_window->native_handle().value_or(0) : 0;
    };
    // Computed afresh from where the game is now, so the same condition serves before and after a
    // move. game is held by reference, and a game started later in the script is followed too.
    auto expected_placement = [&game] {
        const auto client = platform::game_client_rect_on_screen(game->window);
        return client ? app::workspace_placement(1.0, *client) : std::nullopt;
    };
    // Where the X server has the workspace's client area, as a placement.
    auto workspace_on_screen = [&]() -> std::optional<App::WorkspaceRect> {
        const auto rect = platform::game_client_rect_on_screen(workspace_handle());
        if (!rect) return std::nullopt;
        return App::WorkspaceRect{rect->left, rect->top, rect->width(), rect->height()};
    };
    // Compares three sources: the rule, the X server and the app's own record. The first test
    // matters because two empty placements would be equal, and a vanished game would pass as in
    // place.
    auto in_place = [&] {
        const auto expected = expected_placement();
        return expected && workspace_on_screen() == expected && app.workspace.workspace_rect == expected;
    };
    // The shortcut takes the way through the loop: the event reaches handle_app_event in a later
    // turn, not inside this call.
    auto post = [&app](settings::Shortcut action) { EXPECT_TRUE(app.proxy.post(app::app_event::Hotkey{action})); };
    auto closed_back_on = [&app](ui::Page page) {
        EXPECT_FALSE(app.workspace.saved_main_window);
        ASSERT_TRUE(app.main_window);
        EXPECT_EQ(app.main_window->title(), "Ostrel Companion");
        EXPECT_EQ(app.ui.page, page);
    };

    // The evidence card of a report whose upload stopped, as the shell
    // leaves it for "Back to review" or "Retry upload".
    auto show_upload_card = [&app] {
        // Sets up the card alone. Whether an upload counts as running is decided by panel_job,
        // which the step that needs it sets itself.
        app.evidence.upload_rows = {app::ClipStatusRow{"Clip \u00b7 05 Mar, 14:02:11", "Upload failed", 37}};
        app.evidence.upload_message = "Could not reach the Ostrel panel.";
    };

    // Kept outside the steps because one step takes bare before the workspace opens and a later
    // one compares over_game with it.
    Screenshot bare;
    Screenshot over_game;
    Script script(app, {});
    std::uint64_t tracking_at_notes = 0;
    std::vector<Step> steps = {
        // Without a window manager the foreground is the X input focus.
        {"bare X: the game has the focus", [&] { xdotool("windowfocus --sync " + hex(game->window)); },
         [&] { return foreground_is(game->window); }},
        {"bare X: Open Trainer Mode opens the workspace over the game",
         [&] { post(settings::Shortcut::OpenTrainerMode); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()) && in_place(); },
         [&] {
             // With no frame around it the game's client area is known exactly, so the placement
             // can be written as numbers: 200 x 115 left over gives 100 and 57, plus the origin of
             // 40 makes 140 and 97.
             const auto client = platform::game_client_rect_on_screen(game->window);
             ASSERT_TRUE(client);
             EXPECT_EQ(*client, client_at(40, 40, 1300, 850)) << "unmanaged, the game is where it asked to be";
             EXPECT_EQ(app.workspace.workspace_rect, (App::WorkspaceRect{140, 97, 1100, 735}));
         }},
        {"bare X: moving the game moves the workspace",
         [&] { xdotool("windowmove --sync " + hex(game->window) + " 90 60"); }, [&] { return in_place(); },
         [&] {
             // The same offsets from the new origin: 90 + 100 and 60 + 57.
             EXPECT_EQ(app.workspace.workspace_rect, (App::WorkspaceRect{190, 117, 1100, 735}));
         }},
        {"bare X: the focus on another window closes it", [&] { xdotool("windowfocus --sync " + hex(notes->window)); },
         [&] { return !app.workspace.workspace_mode; },
         [&] {
             closed_back_on(ui::Page::Recorder);
             // Closing because another window took the focus must leave the focus there and not
             // pull the game forward.
             EXPECT_TRUE(foreground_is(notes->window));
         }},
        {"bare X: the game has the focus again", [&] { xdotool("windowfocus --sync " + hex(game->window)); },
         [&] { return foreground_is(game->window); }},
        {"bare X: Open game workspace opens it", [&] { post(settings::Shortcut::OpenGameWorkspace); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()); }},
        // Escape reaches the open review before the workspace: it ends the
        // typing, then closes the review (also while a request runs), and
        // only the next one closes the workspace.
        {"bare X: Escape while typing into a review ends the typing only",
         [&] {
             test_setup::review_fields(app.review).action_type = workflow::ActionType::CadetTraining;
             test_setup::review_fields(app.review).record_number = 7;
             test_setup::review_fields(app.review).draft = review_tools::ReviewDraft{};
             test_setup::review_fields(app.review).draft_text_active = true;
             // Stays set until the next step's check, so both the Escape that ends the typing and
             // the one that closes the review meet a running request.
             app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Review, nullptr};
             xdotool("key Escape");
         },
         [&] { return !app.review.view().draft_text_active; },
         [&] {
             EXPECT_TRUE(app.workspace.workspace_mode);
             EXPECT_TRUE(review_tools::review_is_open(app.review));
         }},
        {"bare X: the next Escape closes the review, not the workspace", [&] { xdotool("key Escape"); },
         [&] { return !review_tools::review_is_open(app.review); },
         [&] {
             EXPECT_TRUE(app.workspace.workspace_mode);
             app.traffic.panel_job.reset();
         }},
        {"bare X: the third Escape closes the workspace", [&] { xdotool("key Escape"); },
         [&] { return !app.workspace.workspace_mode; }, [&] { closed_back_on(ui::Page::Recorder); }},
        {"bare X: the game has the focus for the next opening",
         [&] { xdotool("windowfocus --sync " + hex(game->window)); }, [&] { return foreground_is(game->window); }},
        {"bare X: Open game workspace opens it once more", [&] { post(settings::Shortcut::OpenGameWorkspace); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()); }},
        // A moment's name being typed keeps Escape, as the review's text does.
        {"bare X: Escape while naming a moment gives up the name only",
         [&] {
             // The page changes inside the workspace, yet the closing two steps on must still
             // return to Recorder, the page remembered at the opening.
             app.ui.page = ui::Page::RecordingStudio;
             test_setup::studio_fields(app.studio).name_editor_open = true;
             xdotool("key Escape");
         },
         [&] { return !app.studio.view().name_editor_open; }, [&] { EXPECT_TRUE(app.workspace.workspace_mode); }},
        // The evidence card over the workspace goes before the workspace;
        // while its upload runs it cannot be put away, and Escape closes
        // the workspace as it would without the card.
        {"bare X: Escape puts the failed upload's card away, not the workspace",
         [&] {
             show_upload_card();
             xdotool("key Escape");
         },
         [&] { return !app.evidence.panel_shown(); }, [&] { EXPECT_TRUE(app.workspace.workspace_mode); }},
        {"bare X: the next Escape closes the workspace", [&] { xdotool("key Escape"); },
         [&] { return !app.workspace.workspace_mode; }, [&] { closed_back_on(ui::Page::Recorder); }},
        {"bare X: the game has the focus again for the upload",
         [&] { xdotool("windowfocus --sync " + hex(game->window)); }, [&] { return foreground_is(game->window); }},
        {"bare X: the workspace opens for the upload to come", [&] { post(settings::Shortcut::OpenGameWorkspace); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()); }},
        {"bare X: with the upload running Escape closes the workspace",
         [&] {
             // The card and the job are in place before the key is pressed. With the job missing,
             // this Escape would only put the card away, as it did two openings before.
             show_upload_card();
             app.traffic.panel_job = app::PanelJob{app::PanelJobKind::EvidenceUpload, nullptr};
             xdotool("key Escape");
         },
         [&] { return !app.workspace.workspace_mode; },
         [&] {
             EXPECT_TRUE(app.evidence.panel_shown()) << "the running upload's card stays";
             // Job and card are removed by hand so that the steps after this one start without
             // them.
             app.traffic.panel_job.reset();
             app.evidence.clear_panel();
         }},
        {"bare X: the game has the focus once more", [&] { xdotool("windowfocus --sync " + hex(game->window)); },
         [&] { return foreground_is(game->window); }},
        {"bare X: Open game workspace opens it again", [&] { post(settings::Shortcut::OpenGameWorkspace); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()); }},
        {"bare X: Open game workspace again closes it and focuses the game",
         [&] { post(settings::Shortcut::OpenGameWorkspace); },
         [&] { return !app.workspace.workspace_mode && foreground_is(game->window); },
         [&] { closed_back_on(ui::Page::Recorder); }},
        {"openbox takes over the screen", [&] { start_window_manager(); },
         [&] {
             // The next step activates a window through the manager, which must have taken over
             // the existing windows by then. The main window's handle is read directly, as
             // workspace_handle gives 0 while the workspace is closed.
             return managed(game->window) && managed(notes->window) && app.main_window &&
                    managed(app.main_window->native_handle().value_or(0));
         }},
        {"the game comes to the front", [&] { xdotool("windowactivate --sync " + hex(game->window)); },
         [&] { return foreground_is(game->window); }, [&] { bare = screenshot(); }},
        {"Open Trainer Mode over the game opens the workspace", [&] { post(settings::Shortcut::OpenTrainerMode); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()) && in_place(); },
         [&] {
             // workspace_mode is an optional page: set means open, and its value is where closing
             // leads.
             EXPECT_EQ(app.workspace.workspace_mode, ui::Page::Recorder) << "the page to return to";
             EXPECT_EQ(app.ui.page, ui::Page::TrainerWorkspace);
             EXPECT_TRUE(app.workspace.saved_main_window);
             EXPECT_EQ(app.main_window->title(), "Ostrel \u00b7 In-game workspace");
             EXPECT_EQ(app.workspace.game_window, platform::find_game_window(game->window));
             const auto placed = expected_placement();
             ASSERT_TRUE(placed);
             // Only the size is written out here. The frame openbox adds shifts the client, so the
             // position is taken from the X server instead; 1300 x 850 less 36 each way still
             // holds the full size.
             EXPECT_EQ(std::make_pair(placed->width, placed->height), std::make_pair(1100, 735));

             const std::string id = hex(workspace_handle());
             // Asks the X server, not the app, so the hints are checked as a window manager would
             // read them.
             const std::string state = run_output("xprop -id " + id + " _NET_WM_STATE _NET_WM_WINDOW_TYPE");
             EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
             EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
             EXPECT_NE(state.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << state;
         }},
        // Drawn over the game, with the corners cut round so the game shows
        // there: looked at once the X server shows the workspace's pixels.
        {"the workspace is drawn over the game", [] {},
         [&] {
             // The placement is read again for each try, and over_game keeps the shot that met the
             // condition, so the check below looks at that same picture.
             const auto placed = expected_placement();
             if (!placed) return false;
             over_game = screenshot();
             const int x = placed->x, y = placed->y, w = placed->width, h = placed->height;
             int covered = 0;
             // Points just inside the top, left and right edges, and the centre. Three of the four
             // are enough, since the workspace may happen to have the game's colour at one of
             // them.
             for (const auto& [px, py] : {std::pair{x + 30, y + 2}, std::pair{x + w / 2, y + h / 2},
                                          std::pair{x + 2, y + h - 30}, std::pair{x + w - 3, y + h / 3}}) {
                 if (distance(over_game.at(px, py), bare.at(px, py)) >= 40) ++covered;
             }
             return covered >= 3;
         },
         [&] {
             const auto placed = expected_placement();
             ASSERT_TRUE(placed);
             const int x = placed->x, y = placed->y, w = placed->width, h = placed->height;
             // The outermost pixel of a corner lies outside the rounding, so it must match the
             // bare game exactly, without the tolerance used above.
             EXPECT_EQ(over_game.at(x, y), bare.at(x, y)) << "top-left corner";
             EXPECT_EQ(over_game.at(x + w - 1, y + h - 1), bare.at(x + w - 1, y + h - 1)) << "bottom-right corner";
         }},
        {"moving the game moves the workspace with it",
         [&] { xdotool("windowmove --sync " + hex(game->window) + " 170 110"); }, [&] { return in_place(); },
         [&] {
             const auto client = platform::game_client_rect_on_screen(game->window);
             ASSERT_TRUE(client);
             EXPECT_EQ(app.workspace.workspace_rect, app::workspace_placement(1.0, *client));
             EXPECT_TRUE(app.workspace.workspace_mode) << "a moved game keeps the workspace open";
         }},
        {"another program in front closes the workspace",
         [&] {
             xdotool("windowactivate --sync " + hex(notes->window));
             // Read after the activation has returned. No tracking step can run in between,
             // because act itself holds the loop's turn, so the difference counts only steps that
             // could see the new foreground.
             tracking_at_notes = script.tracking_steps();
         },
         [&] { return !app.workspace.workspace_mode; },
         [&] {
             // The first tracking step after the change closes it (or the
             // focus change itself): counted in steps, not in time, which a
             // loaded machine stretches.
             EXPECT_LE(script.tracking_steps() - tracking_at_notes, 1u);
             closed_back_on(ui::Page::Recorder);
         }},
        // Given turns of its own (a sleep here would only stall the loop).
        {"the game stays behind while the tracking runs on", [&] { tracking_at_notes = script.tracking_steps(); },
         [&] { return script.tracking_steps() >= tracking_at_notes + 3; },
         [&] { EXPECT_TRUE(foreground_is(notes->window)) << "the game must not be brought back"; }},
        {"the game in front again", [&] { xdotool("windowactivate --sync " + hex(game->window)); },
         [&] { return foreground_is(game->window); }},
        {"Open command palette over the game opens it in the workspace",
         [&] { post(settings::Shortcut::OpenCommandPalette); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()); },
         [&] {
             EXPECT_EQ(app.ui.page, ui::Page::TrainerWorkspace);
             EXPECT_TRUE(app.palette.open);
         }},
        {"Open game workspace closes it and gives the game the focus",
         [&] { post(settings::Shortcut::OpenGameWorkspace); },
         [&] { return !app.workspace.workspace_mode && foreground_is(game->window); },
         [&] { closed_back_on(ui::Page::Recorder); }},
        {"Open Cadet Training opens it on its page", [&] { post(settings::Shortcut::OpenCadetTraining); },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()); },
         [&] { EXPECT_EQ(app.ui.page, ui::Page::CadetTraining); }},
        {"Open Training Records switches the page and keeps it open",
         [&] { post(settings::Shortcut::OpenTrainingRecords); }, [&] { return app.ui.page == ui::Page::Training; },
         [&] {
             EXPECT_TRUE(app.workspace.workspace_mode);
             // Switching pages inside the open workspace must not overwrite the page to return to.
             EXPECT_EQ(app.workspace.workspace_mode, ui::Page::Recorder);
         }},
        {"the game going away closes it",
         [&] {
             // Waited for as well, so the process has ended before the step is polled.
             game->process.kill();
             (void)game->process.wait();
         },
         [&] { return !app.workspace.workspace_mode; }, [&] { closed_back_on(ui::Page::Recorder); }},
        {"a game too small refuses to open",
         [&] {
             // Replaces the game that was killed. 539 is one pixel below the narrowest client that
             // gets a placement, and start_fake_game returns only once openbox has placed the
             // window.
             game = start_fake_game({"--size", "539x600"});
             ASSERT_TRUE(game);
             xdotool("windowactivate --sync " + hex(game->window));
             post(settings::Shortcut::OpenTrainerMode);
         },
         [&] { return app.status_line.is_error; },
         [&] {
             EXPECT_EQ(app.status_line.text, "Enlarge the Garry\u2019s Mod window to open the in-game workspace.");
             EXPECT_FALSE(app.workspace.workspace_mode);
             // The refused opening must leave the normal window and its page as they were.
             closed_back_on(ui::Page::Recorder);
         }},
        {"the enlarged game opens it, and the refusal goes",
         [&] {
             // Enlarged first, then activated, then the shortcut: the opening measures the game as
             // it is when the event is handled. 1200 x 820 less the margins leaves 1164 x 784,
             // room for the full 1100 x 735.
             xdotool("windowsize --sync " + hex(game->window) + " 1200 820");
             xdotool("windowactivate --sync " + hex(game->window));
             post(settings::Shortcut::OpenTrainerMode);
         },
         [&] { return app.workspace.workspace_mode && foreground_is(workspace_handle()); },
         [&] {
             EXPECT_EQ(app.status_line.text, "");
             EXPECT_FALSE(app.status_line.is_error);
         }},
    };

    script.set_steps(std::move(steps));
    // Called only when a step runs out of time, so it shows the state at that moment. Missing
    // values print as "none" or 0x0, which keeps it usable with no game or a closed workspace.
    script.set_describe([&] {
        auto rect = [](const std::optional<App::WorkspaceRect>& r) {
            return r ? std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
                           std::to_string(r->height)
                     : std::string("none");
        };
        return "workspace " + std::string(app.workspace.workspace_mode ? "open" : "closed") + ", placement " +
               rect(expected_placement()) + ", on screen " + rect(workspace_on_screen()) + ", kept " +
               rect(app.workspace.workspace_rect) + ", foreground " + hex(platform::foreground_window().value_or(0)) +
               " (game " + hex(game ? game->window : 0) + ", workspace " + hex(workspace_handle()) + ")";
    });
    ASSERT_TRUE(loop->run(script).ok());
    EXPECT_TRUE(script.m_done);
}

}  // namespace
