// The setup window's state machine fed with window and job events, its
// painted hit regions, and the command line that leads to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/command_line.h"
#include "installer/dispatch.h"
#include "installer/setup_paint.h"
#include "installer/setup_window.h"
#include "paint/graphics_resources.h"
#include "paint/surface.h"

namespace {

using installer::SetupPhaseKind;
using installer::SetupTarget;
namespace we = platform::window_event;

// The window and loop as the state machine sees them: paints for real, with
// the real painter, so the hit regions are the ones a member would meet.
class FakeHost final : public installer::SetupHost {
  public:
    bool has_window() const override { return true; }
    // Device pixels per logical pixel. A test may change scale midway and must then repaint.
    double scale_factor() const override { return scale; }
    platform::Instant now() const override { return clock; }
    void request_redraw() override { ++redraws; }
    void exit_loop() override { exited = true; }
    void minimize() override { ++minimized; }
    void start_drag(double x, double y) override { drags.push_back({x, y}); }
    void set_hand_cursor(bool hand) override { hand_cursor = hand; }
    // Records the desktop choice without starting a job. The test plays the job's side itself, by
    // sending SetupProgress and SetupFinished through job().
    void start_install(const installer::InstallPaths&, bool desktop) override { jobs.push_back(desktop); }
    // Counts the attempt before deciding whether it fails, so launches covers failed attempts too.
    core::Result<void> launch_installed_app(const installer::InstallPaths&) override {
        ++launches;
        if (launch_fails) return core::Error{"The system could not open the installed companion. Nope"};
        return core::success();
    }
    // Renders at the current scale and drops the picture. What the tests need is the effect on
    // app: its hit_regions are those of the state just painted, and the next pointer event is
    // tested against them.
    core::Result<void> present_frame(installer::SetupApp& app) override {
        auto resources = paint::init_graphics_resources();
        if (!resources) return resources.take_error();
        // 776 by 514 is the window's logical size; at scale 2 the surface is 1552 by 1028 device
        // pixels.
        auto surface =
            installer::render_setup_window(*resources, static_cast<int>(776 * scale), static_cast<int>(514 * scale),
                                           static_cast<float>(scale), app, installer::make_setup_view(app, clock));
        if (!surface) return surface.take_error();
        ++frames;
        return core::success();
    }
    core::Result<void> check_window() override {
        ++window_checks;
        if (window_gone) return core::Error{"The window no longer exists."};
        return core::success();
    }

    struct Point {
        double x, y;
    };
    std::optional<paint::GraphicsResources> resources;
    double scale = 1;
    platform::Instant clock{};
    int redraws = 0;
    int frames = 0;
    int window_checks = 0;
    bool window_gone = false;
    bool exited = false;
    int minimized = 0;
    std::vector<Point> drags;
    bool hand_cursor = false;
    // One entry for each job started, holding whether a desktop shortcut was asked for: {true}
    // means one job with the box ticked.
    std::vector<bool> jobs;
    int launches = 0;
    bool launch_fails = false;
};

// Each test starts in the Ready phase with the desktop box ticked and one frame painted. The
// helpers feed the state machine as the window loop would and repaint after every event, so a test
// that sets a field of app or host directly has to call paint() itself when the regions depend on
// it.
class SetupWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        installer::InstallPaths paths{"/tmp/x/ostrel", "/tmp/x/share",
                                      "/tmp/x/share/Programs/Ostrel Companion/ostrel-companion"};
        app = installer::make_setup_app(paths, installer::DesktopShortcut::Ticked, installer::OfferOpen::Yes, {});
        paint();
    }

    void paint() { ASSERT_TRUE(host.present_frame(app).ok()); }
    // Repaints after the event so that the next one meets the regions of the new phase, as it
    // would on screen.
    void event(platform::WindowEvent e) {
        installer::handle_setup_window_event(app, host, e);
        paint();
    }
    void job(installer::SetupEvent e) {
        installer::handle_setup_event(app, host, std::move(e));
        paint();
    }
    // Takes logical coordinates, the units of the hit regions, and sends device pixels: at scale
    // 2, (300, 20) goes out as (600, 40).
    void move_to(double x, double y) { event(we::PointerMoved{x * host.scale, y * host.scale}); }
    // Takes no position: the press or release counts where the last move_to left the pointer.
    void button(platform::ButtonState state) { event(we::MouseInput{platform::MouseButton::Left, state, {}}); }
    void click(double x, double y) {
        move_to(x, y);
        button(platform::ButtonState::Pressed);
        button(platform::ButtonState::Released);
    }
    void key(platform::NamedKey k) {
        platform::KeyInput input;
        input.key = k;
        event(we::Key{input});
    }
    // Shift reaches the state machine as a change of modifiers and is kept in app.shift; the key
    // events from key() do not carry it.
    void shift(bool held) {
        platform::Modifiers m;
        m.shift = held;
        event(we::ModifiersChanged{m});
    }
    std::vector<SetupTarget> targets() const {
        std::vector<SetupTarget> found;
        for (const auto& r : app.hit_regions) found.push_back(r.target);
        return found;
    }
    // The centre of the target's region.
    std::pair<double, double> centre(SetupTarget target) const {
        // Takes the first region with this target from the last frame. Install at {606, 456, 142,
        // 42} gives (677, 477).
        for (const auto& r : app.hit_regions)
            if (r.target == target) return {r.x + r.width / 2, r.y + r.height / 2};
        ADD_FAILURE() << "no region for target " << int(target);
        return {0, 0};
    }
    void click_target(SetupTarget target) {
        const auto [x, y] = centre(target);
        click(x, y);
    }
    // Presses Tab count times and records where the focus lands after each. It starts from the
    // focus the test left, so the first entry depends on app.focused.
    std::vector<SetupTarget> tab_cycle(bool backwards, std::size_t count) {
        std::vector<SetupTarget> seen;
        shift(backwards);
        for (std::size_t i = 0; i < count; ++i) {
            key(platform::NamedKey::Tab);
            seen.push_back(app.focused);
        }
        shift(false);
        return seen;
    }

    FakeHost host;
    installer::SetupApp app;
};

// The order is checked as well as the set, because Tab walks the regions in this same order.
TEST_F(SetupWindowTest, HitRegionsFollowPaintOrderInEveryPhase) {
    using V = std::vector<SetupTarget>;
    EXPECT_EQ(targets(), (V{SetupTarget::Desktop, SetupTarget::Close, SetupTarget::Install, SetupTarget::Minimize,
                            SetupTarget::TitleClose}));
    click_target(SetupTarget::Install);
    // While installing, the buttons that could end or restart the job lose their regions and
    // Minimize alone is left.
    EXPECT_EQ(targets(), (V{SetupTarget::Minimize}));
    job(installer::SetupFinished{core::Error{"Disk full (os error 28)"}});
    EXPECT_EQ(targets(), (V{SetupTarget::Desktop, SetupTarget::Close, SetupTarget::Install, SetupTarget::Minimize,
                            SetupTarget::TitleClose}));
    click_target(SetupTarget::Install);
    job(installer::SetupFinished{core::success()});
    EXPECT_EQ(targets(), (V{SetupTarget::Close, SetupTarget::Open, SetupTarget::Minimize, SetupTarget::TitleClose}));
    // Set directly on app, so no event repaints; the paint() below makes the change visible in the
    // regions.
    app.offer_open = false;
    paint();
    EXPECT_EQ(targets(), (V{SetupTarget::Close, SetupTarget::Minimize, SetupTarget::TitleClose}));
}

// A click counts when press and release meet the same target. The press is remembered in
// app.pressed, and the release clears it whether or not it activates anything.
TEST_F(SetupWindowTest, PressOnOneTargetAndReleaseOnAnotherDoesNothing) {
    const auto [ix, iy] = centre(SetupTarget::Install);
    move_to(ix, iy);
    button(platform::ButtonState::Pressed);
    EXPECT_EQ(app.pressed, SetupTarget::Install);
    const auto [cx, cy] = centre(SetupTarget::Close);
    move_to(cx, cy);
    button(platform::ButtonState::Released);
    EXPECT_EQ(app.pressed, SetupTarget::None);
    EXPECT_EQ(app.phase.kind, SetupPhaseKind::Ready);
    EXPECT_TRUE(host.jobs.empty());
    EXPECT_FALSE(host.exited);

    // Pressed and released on the same target: once.
    click_target(SetupTarget::Install);
    // Exactly one job, with the box ticked as the fixture set it; the aborted press above has
    // added none.
    EXPECT_EQ(host.jobs, std::vector<bool>{true});
    EXPECT_EQ(app.phase.kind, SetupPhaseKind::Installing);
}

TEST_F(SetupWindowTest, ReleaseOutsideTheWindowCancelsThePress) {
    const auto [ix, iy] = centre(SetupTarget::Install);
    move_to(ix, iy);
    button(platform::ButtonState::Pressed);
    event(we::PointerLeft{});
    button(platform::ButtonState::Released);
    EXPECT_EQ(app.pressed, SetupTarget::None);
    EXPECT_TRUE(host.jobs.empty());
}

TEST_F(SetupWindowTest, OnlyTheEmptyTitleAreaDragsTheWindow) {
    host.scale = 2;
    // The scale was set without an event, so the frame is painted anew before pointer events are
    // sent.
    paint();
    struct Case {
        double x, y;
        bool drags;
    };
    // The cases sit on both sides of the area's edges: (669, 44) still drags, while x 670 and y 45
    // are just outside. Coordinates are logical; move_to doubles them.
    for (const Case c : {Case{300, 20, true}, Case{669, 44, true}, Case{670, 20, false}, Case{700, 20, false},
                         Case{760, 20, false}, Case{300, 45, false}, Case{400, 300, false}}) {
        host.drags.clear();
        move_to(c.x, c.y);
        button(platform::ButtonState::Pressed);
        button(platform::ButtonState::Released);
        EXPECT_EQ(host.drags.size(), c.drags ? 1u : 0u) << c.x << ", " << c.y;
        // EXPECT does not stop the test, so the emptiness is checked again before drags[0] is
        // read.
        if (c.drags && !host.drags.empty()) {
            // Where the press was, in device pixels.
            EXPECT_DOUBLE_EQ(host.drags[0].x, c.x * 2);
            EXPECT_DOUBLE_EQ(host.drags[0].y, c.y * 2);
        }
    }
}

TEST_F(SetupWindowTest, TabFollowsThePhasesRegions) {
    using V = std::vector<SetupTarget>;
    // Five targets and six presses: the sixth shows the wrap back to Desktop.
    EXPECT_EQ(tab_cycle(false, 6), (V{SetupTarget::Desktop, SetupTarget::Close, SetupTarget::Install,
                                      SetupTarget::Minimize, SetupTarget::TitleClose, SetupTarget::Desktop}));
    app.focused = SetupTarget::None;
    EXPECT_EQ(tab_cycle(true, 6), (V{SetupTarget::TitleClose, SetupTarget::Minimize, SetupTarget::Install,
                                     SetupTarget::Close, SetupTarget::Desktop, SetupTarget::TitleClose}));

    app.focused = SetupTarget::Install;
    key(platform::NamedKey::Enter);
    ASSERT_EQ(app.phase.kind, SetupPhaseKind::Installing);
    // The focused Install button has no region any more, so the focus is dropped with it.
    EXPECT_EQ(app.focused, SetupTarget::None);
    EXPECT_EQ(tab_cycle(false, 2), (V{SetupTarget::Minimize, SetupTarget::Minimize}));

    job(installer::SetupFinished{core::success()});
    EXPECT_EQ(app.focused, SetupTarget::Open);
    // Open is the second of Close, Open, Minimize, TitleClose, so the walk goes on with Minimize
    // and wraps to Close before it returns.
    EXPECT_EQ(tab_cycle(false, 4),
              (V{SetupTarget::Minimize, SetupTarget::TitleClose, SetupTarget::Close, SetupTarget::Open}));
}

TEST_F(SetupWindowTest, NothingEndsTheWindowWhileInstalling) {
    click_target(SetupTarget::Install);
    ASSERT_EQ(app.phase.kind, SetupPhaseKind::Installing);
    key(platform::NamedKey::Escape);
    event(we::CloseRequested{});
    // Called directly because these targets have no region now: activate_setup_target has to
    // refuse by itself and not count on the missing region.
    installer::activate_setup_target(app, host, SetupTarget::Close);
    installer::activate_setup_target(app, host, SetupTarget::TitleClose);
    // x is 749, 20 pixels into the 47 wide button at the right edge of the 776 wide window.
    click(776 - 47 + 20, 20);  // the close glyph, greyed and without a region
    EXPECT_FALSE(host.exited);
    // A second Install cannot start a second job.
    installer::activate_setup_target(app, host, SetupTarget::Install);
    installer::activate_setup_target(app, host, SetupTarget::Desktop);
    EXPECT_EQ(host.jobs.size(), 1u);
    // The Desktop activation above was refused too; otherwise the box would be unticked under a
    // job that has already taken its choice.
    EXPECT_TRUE(app.desktop_shortcut);
    // Minimising stays possible.
    click_target(SetupTarget::Minimize);
    EXPECT_EQ(host.minimized, 1);

    job(installer::SetupProgress{2});
    EXPECT_EQ(app.phase.step, 2);
    job(installer::SetupFinished{core::success()});
    EXPECT_EQ(app.phase.kind, SetupPhaseKind::Complete);
    key(platform::NamedKey::Escape);
    EXPECT_TRUE(host.exited);
}

TEST_F(SetupWindowTest, AFailureFocusesRetryAndEnterRunsTheJobAgain) {
    click_target(SetupTarget::Desktop);
    EXPECT_FALSE(app.desktop_shortcut);
    click_target(SetupTarget::Install);
    job(installer::SetupProgress{1});
    job(installer::SetupFinished{core::Error{"Could not copy the application: Permission denied (os error 13)"}});
    ASSERT_EQ(app.phase.kind, SetupPhaseKind::Failed);
    EXPECT_EQ(app.phase.message, "Could not copy the application: Permission denied (os error 13)");
    EXPECT_EQ(app.focused, SetupTarget::Install);
    key(platform::NamedKey::Enter);
    EXPECT_EQ(app.phase.kind, SetupPhaseKind::Installing);
    // The retry starts from a blank phase: neither step 1 nor the message of the failed run is
    // carried over.
    EXPECT_EQ(app.phase.step, 0);
    EXPECT_TRUE(app.phase.message.empty());
    // Both runs got false: the unticked box outlives the failure.
    EXPECT_EQ(host.jobs, (std::vector<bool>{false, false}));

    // Events of a job arriving outside Installing change nothing.
    job(installer::SetupFinished{core::success()});
    // The success above ended the running retry. This progress and the late error come after it
    // and leave the phase at Complete.
    job(installer::SetupProgress{3});
    job(installer::SetupFinished{core::Error{"late"}});
    EXPECT_EQ(app.phase.kind, SetupPhaseKind::Complete);
}

// A failed launch keeps the window, with the reason in launch_error, so the user can try again; a
// launch that worked ends the loop.
TEST_F(SetupWindowTest, OpenCompanionLeavesOnlyWhenTheCopyStarted) {
    click_target(SetupTarget::Install);
    job(installer::SetupFinished{core::success()});
    host.launch_fails = true;
    click_target(SetupTarget::Open);
    EXPECT_FALSE(host.exited);
    EXPECT_EQ(app.launch_error, "The system could not open the installed companion. Nope");
    host.launch_fails = false;
    key(platform::NamedKey::Space);  // Open Companion still has the focus
    EXPECT_TRUE(host.exited);
    EXPECT_EQ(host.launches, 2);
}

TEST_F(SetupWindowTest, HoverChangesTheCursorOnlyWhenTheTargetChanges) {
    const auto [ix, iy] = centre(SetupTarget::Install);
    move_to(ix, iy);
    EXPECT_EQ(app.hovered, SetupTarget::Install);
    EXPECT_TRUE(host.hand_cursor);
    const int redraws = host.redraws;
    move_to(ix + 1, iy);
    EXPECT_EQ(host.redraws, redraws);
    move_to(100, 300);  // the sidebar
    EXPECT_EQ(app.hovered, SetupTarget::None);
    EXPECT_FALSE(host.hand_cursor);
    // Focus lost drops the press and the Shift flag.
    shift(true);
    move_to(ix, iy);
    button(platform::ButtonState::Pressed);
    // A key or button let go while another window has the focus is not reported here, so a kept
    // Shift or press would be stale on return.
    event(we::Focused{false});
    EXPECT_EQ(app.pressed, SetupTarget::None);
    EXPECT_FALSE(app.shift);
}

// run_setup_idle_tasks returns when the loop should wake next, or nullopt when no time is set. Its
// last argument says whether the window is minimised. Counted from the first call during the job,
// the fake clock stands at 10 and then at 40 ms in the steps below.
TEST_F(SetupWindowTest, RedrawsArePacedWhileInstallingAndStopWhenMinimised) {
    // Minimised before the job: nothing to watch, so no wake-up and no check.
    EXPECT_EQ(installer::run_setup_idle_tasks(app, host, true), std::nullopt);
    EXPECT_EQ(host.window_checks, 0);
    EXPECT_EQ(installer::run_setup_idle_tasks(app, host, false), std::nullopt);
    click_target(SetupTarget::Install);
    const int redraws = host.redraws;
    auto until = installer::run_setup_idle_tasks(app, host, false);
    ASSERT_TRUE(until);
    EXPECT_EQ(*until, host.clock + std::chrono::milliseconds(33));
    EXPECT_EQ(host.redraws, redraws + 1);
    // Before the deadline: wait for it, no frame.
    host.clock += std::chrono::milliseconds(10);
    // At 10 ms the answer is still the first deadline of 33 ms, not 10 + 33: waking early must not
    // push the frame back.
    EXPECT_EQ(installer::run_setup_idle_tasks(app, host, false), *until);
    EXPECT_EQ(host.redraws, redraws + 1);
    // Minimised: no frame, but the window is looked for once a second, so
    // that one destroyed from outside ends the loop instead of leaving it
    // asleep past the job's end.
    host.clock += std::chrono::milliseconds(30);
    // At 40 ms the 33 ms deadline has passed, yet no frame is asked for; the next wake-up is at
    // 1040 ms.
    EXPECT_EQ(installer::run_setup_idle_tasks(app, host, true), host.clock + std::chrono::seconds(1));
    EXPECT_EQ(host.redraws, redraws + 1);
    EXPECT_EQ(host.window_checks, 1);
    EXPECT_FALSE(host.exited);
    host.window_gone = true;
    // The clock has not moved since the last call, so the check runs on this call as well; one
    // second is how long to sleep, not a limit on checks.
    EXPECT_EQ(installer::run_setup_idle_tasks(app, host, true), std::nullopt);
    EXPECT_TRUE(host.exited);
    EXPECT_EQ(app.run_error, "The window no longer exists.");
    EXPECT_EQ(host.redraws, redraws + 1);
}

// Two pixels of the Install button tell the states apart: the top edge shows the shrinking, the
// inside shows the fill.
TEST(SetupPainting, PressedButtonShrinksOnlyWhileHovered) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok()) << resources.error().message;
    installer::InstallPaths paths{"/a", "/b", "/b/Programs/Ostrel Companion/ostrel-companion"};
    struct Probe {
        std::uint32_t top_edge, inside;
        bool operator==(const Probe&) const = default;
    };
    // Builds a fresh app for each state and sets the fields directly, without events, so the
    // pictures differ in hover and press alone.
    const auto probe = [&](SetupTarget hovered, SetupTarget pressed) {
        auto app = installer::make_setup_app(paths, installer::DesktopShortcut::Ticked, installer::OfferOpen::Yes, {});
        app.hovered = hovered;
        app.pressed = pressed;
        auto surface =
            installer::render_setup_window(*resources, 776, 514, 1, app, installer::make_setup_view(app, {}));
        // x 677 is the button's middle, 606 + 71; y 456 is its first row and 470 lies 14 rows
        // lower. A failed render is reported here, since the zero Probe returned for it could
        // compare equal to another.
        EXPECT_TRUE(surface.ok());
        // Install is {606, 456, 142, 42}: a pixel of its top edge and one inside.
        return surface ? Probe{surface->pixel(677, 456), surface->pixel(677, 470)} : Probe{};
    };
    const Probe plain = probe(SetupTarget::None, SetupTarget::None);
    const Probe hovered = probe(SetupTarget::Install, SetupTarget::None);
    const Probe pressed = probe(SetupTarget::Install, SetupTarget::Install);
    const Probe pressed_elsewhere = probe(SetupTarget::None, SetupTarget::Install);
    EXPECT_NE(plain.inside, hovered.inside);
    EXPECT_EQ(plain.top_edge, hovered.top_edge);
    EXPECT_NE(pressed.top_edge, hovered.top_edge);  // drawn one pixel in
    // Holding the press while the pointer is elsewhere looks just like the idle button, which
    // tells the user that letting go there does nothing.
    EXPECT_EQ(pressed_elsewhere, plain);
}

TEST(SetupPainting, InstallFolderText) {
    const std::optional<std::filesystem::path> home = "/home/a-member-with-a-rather-long-name";
    struct Case {
        std::filesystem::path folder;
        std::string shown;
    };
    // To be shown with ~, a path has to lie in the home folder and end in Programs/Ostrel
    // Companion. Rows that miss either condition come out whole, however long they are.
    const Case cases[] = {
        {"/home/ab/.local/share/Programs/Ostrel Companion", "/home/ab/.local/share/Programs/Ostrel Companion"},
        {"/home/a-member-with-a-rather-long-name/.local/share/Programs/Ostrel Companion",
         "~/.local/share/Programs/Ostrel Companion"},
        // Short but not ASCII.
        {"/home/a-member-with-a-rather-long-name/Zoë/Programs/Ostrel Companion", "~/Zoë/Programs/Ostrel Companion"},
        // Outside the home folder, or not ours: whole.
        {"/srv/data/some-very-long-folder-name-for-shared/Programs/Ostrel Companion",
         "/srv/data/some-very-long-folder-name-for-shared/Programs/Ostrel Companion"},
        {"/home/a-member-with-a-rather-long-name/.local/share/Programs/Other",
         "/home/a-member-with-a-rather-long-name/.local/share/Programs/Other"},
        // Bytes that are no UTF-8 are replaced.
        {"/home/x\xff/Programs/Ostrel Companion", "/home/x\uFFFD/Programs/Ostrel Companion"},
    };
    for (const auto& c : cases) EXPECT_EQ(installer::display_install_folder(c.folder, home), c.shown) << c.folder;
    EXPECT_EQ(installer::display_install_folder(cases[1].folder, std::nullopt), cases[1].folder.string());
}

// The list must match exactly, in spelling, case, order and number; anything else goes to the
// application. No argument at all leaves the decision to the program's name, while a single empty
// argument does not count as none.
TEST(SetupCommandLine, RoadsOfTheArguments) {
    using installer::CommandRoad;
    struct Case {
        std::vector<std::string_view> args;
        CommandRoad road;
    };
    const Case cases[] = {
        {{}, CommandRoad::SetupByName},
        {{"--install"}, CommandRoad::Install},
        {{"--install", "--no-desktop"}, CommandRoad::InstallNoDesktop},
        {{"--setup-from-app"}, CommandRoad::SetupFromApp},
        {{"--uninstall"}, CommandRoad::Uninstall},
        {{"--finish-uninstall"}, CommandRoad::FinishUninstall},
        {{"--no-desktop", "--install"}, CommandRoad::Application},
        {{"--install", "--no-desktop", "x"}, CommandRoad::Application},
        {{"--install", "--install"}, CommandRoad::Application},
        {{"--INSTALL"}, CommandRoad::Application},
        {{"--install="}, CommandRoad::Application},
        {{"--inst"}, CommandRoad::Application},
        {{"--no-desktop"}, CommandRoad::Application},
        {{"--uninstall", "--finish-uninstall"}, CommandRoad::Application},
        {{""}, CommandRoad::Application},
    };
    for (const auto& c : cases) EXPECT_EQ(installer::command_road(c.args), c.road) << ::testing::PrintToString(c.args);
}

// A setup name is one of two stems in any letter case, then optionally digits in brackets with at
// most one space before them, then optionally .exe. The rows hold where a bare stem counts, as on
// Linux.
TEST(SetupCommandLine, SetupProgramNames) {
    struct Case {
        const char* name;
        bool setup;
    };
    const Case cases[] = {
        {"ostrel", true},
        {"ostrel.exe", true},
        {"OSTREL.EXE", true},
        {"Ostrel.ExE", true},
        {"ostrel (2)", true},
        {"ostrel(2).exe", true},
        {"ostrel (123)", true},
        {"Ostrel Companion Setup", true},
        {"Ostrel Companion Setup.exe", true},
        {"Ostrel Companion Setup(12)", true},
        {"ostrel companion setup (3).EXE", true},
        {"ostrel-companion", false},  // the installed copy
        {"ostrel ()", false},
        {"ostrel  (2)", false},
        {"ostrel (2a)", false},
        {"ostrel (2", false},
        {"ostrel.setup", false},
        {"ostrel.setup.exe", false},
        {"ostrel.exe.bak", false},
        {"ostrel.ex", false},
        {"ostrel.exee", false},
        {"ostrelx", false},
        {"Ostrel Companion", false},
        {".exe", false},
        {"..", false},
        {"ostrel\xff", false},
        {"ostre\xc5\x82", false},
    };
    // The folder is put in front to show that the last part of the path alone is judged.
    for (const auto& c : cases)
        EXPECT_EQ(installer::is_setup_program_name(std::filesystem::path("/opt/dl") / c.name), c.setup) << c.name;
}

}  // namespace
