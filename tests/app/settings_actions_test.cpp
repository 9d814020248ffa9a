// The shell's side of the Settings and Overlay layout pages on an
// application object built as start-up builds it, with real global
// shortcuts on the test's X server and settings.json in a temporary data
// folder: every change is saved, and a second start-up reads it back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/account.h"
#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/hotkey_slot.h"
#include "app/run_app.h"
#include "app/settings_actions.h"
#include "platform/process.h"
#include "settings/shortcut_capture.h"
#include "settings/shortcuts.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using platform::KeyInput;
using platform::NamedKey;
namespace sc = settings::settings_change;

struct SettingsFixture {
    testing_support::TempDir data_home;
    std::optional<platform::EventLoop<app::AppEvent>> loop;
    std::unique_ptr<settings::SystemHotkeys> hotkeys;
    std::unique_ptr<app::App> app;

    SettingsFixture() {
        setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
        auto created = platform::EventLoop<app::AppEvent>::create();
        if (!created.ok()) throw std::runtime_error(created.error().message);
        loop.emplace(std::move(created).value());
        // The program's own start; with the slot left empty a press is ignored.
        auto listener = app::start_shortcut_listener(std::make_shared<app::ProxySlot>());
        if (!listener.ok()) throw std::runtime_error(listener.error().message);
        hotkeys = std::move(listener).value();
        app = app::build_app(loop->create_proxy(), app::load_startup_files());
        app->preferences.hotkey_listener = hotkeys.get();
    }
    ~SettingsFixture() {
        if (app) app::unregister_shortcuts(*app);
    }

    void sign_in() {
        api::SignedIn member;
        member.session = {"Bearer", "token", core::now_utc() + std::chrono::hours(1)};
        member.profile = {core::Json(1001), "Sergeant Mara Quell", "/panel/members/1001"};
        app->account.session = std::move(member);
        app::register_shortcuts(*app);
    }
    std::filesystem::path settings_file() const { return data_home.path() / "Ostrel Companion" / "settings.json"; }
};

// One event loop per process: the cases share the fixture and put the
// settings back to the defaults they need.
SettingsFixture& fixture() {
    static SettingsFixture f;
    return f;
}

app::App& fresh_app() {
    SettingsFixture& f = fixture();
    app::App& app = *f.app;
    if (!app.account.session) f.sign_in();
    app.preferences.capturing_shortcut.reset();
    app.ui.page = ui::Page::Settings;
    app.ui.focused = {};
    app.ui.hit_regions.clear();
    app.status_line.text.clear();
    app.status_line.is_error = false;
    return app;
}

bool activate(app::App& app, const settings::SettingsChange& change) { return app::apply_settings_change(app, change); }

// A press of the key at `place` (its scan code, 0xE0 in the high byte when
// extended), as the layout made it.
KeyInput key(std::uint16_t place, NamedKey named, platform::Modifiers mods = {}, std::string character = {}) {
    KeyInput k;
    k.key = named;
    k.character = std::move(character);
    k.scan_code = static_cast<std::uint8_t>(place & 0xFF);
    k.extended = (place & 0xFF00) == 0xE000;
    k.modifiers = mods;
    return k;
}

constexpr platform::Modifiers kCtrlShift{true, true, false, false};

TEST(SettingsKeys, KeyPressesBecomeBindings) {
    struct Case {
        KeyInput input;
        std::optional<settings::Binding> want;
    };
    const Case cases[] = {
        {key(0x58, NamedKey::F12, kCtrlShift), settings::Binding{6, 0x7B}},
        {key(0x76, NamedKey::F24), settings::Binding{0, 0x87}},
        {key(0x25, NamedKey::Character, {false, false, true, true}, "k"), settings::Binding{9, 0x4B}},
        {key(0x08, NamedKey::Character, {}, "7"), settings::Binding{0, 0x37}},
        {key(0x35, NamedKey::Character, {true, false, false, false}, "/"), settings::Binding{4, 0xBF}},
        {key(0x01, NamedKey::Escape, {false, true, false, false}), settings::Binding{2, 0x1B}},
        {key(0xE04B, NamedKey::ArrowLeft), settings::Binding{0, 0x25}},
        // The keypad's - is not the main keyboard's.
        {key(0x4A, NamedKey::Character, kCtrlShift, "-"), settings::Binding{6, 0x6D}},
        {key(0x2A, NamedKey::Shift, {true, false, false, false}), std::nullopt},
        {key(0xE05B, NamedKey::Super), std::nullopt},
        {key(0, NamedKey::Other), std::nullopt},
        {key(0, NamedKey::Character, {}, "\u00e9"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = settings::key_event_to_vk(c.input, c.input.modifiers);
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.input.character << int(c.input.key);
        if (got && c.want) {
            EXPECT_EQ(*got, *c.want) << c.input.character << int(c.input.key);
        }
    }
}

TEST(SettingsActions, OpacityStepsSaturateAndOnlyActOnTheLayoutPage) {
    app::App& app = fresh_app();
    app.ui.page = ui::Page::OverlayLayout;
    ASSERT_TRUE(activate(app, sc::OverlayOpacity{3}));
    EXPECT_EQ(app.preferences.settings.layout.opacity_percent, 3);
    EXPECT_TRUE(app::step_overlay_opacity(app, -5));
    EXPECT_EQ(app.preferences.settings.layout.opacity_percent, 0);
    ASSERT_TRUE(activate(app, sc::OverlayOpacity{95}));
    EXPECT_TRUE(app::step_overlay_opacity(app, 10));
    EXPECT_EQ(app.preferences.settings.layout.opacity_percent, 100);
    EXPECT_EQ(app.status_line.text, "Settings saved.");

    app.ui.page = ui::Page::Settings;
    EXPECT_FALSE(app::step_overlay_opacity(app, -10));
    EXPECT_EQ(app.preferences.settings.layout.opacity_percent, 100);
}

TEST(SettingsActions, SignedOutChangesGoNowhere) {
    app::App& app = fresh_app();
    auto session = std::move(app.account.session);
    app.account.session.reset();
    const settings::Settings before = app.preferences.settings;
    EXPECT_FALSE(activate(app, sc::ToggleReduceMotion{}));
    EXPECT_FALSE(app::step_overlay_opacity(app, -10));
    EXPECT_EQ(app.preferences.settings, before);
    app.account.session = std::move(session);
}

TEST(SettingsActions, ShortcutPagesAndCaptureStateStayInMemory) {
    app::App& app = fresh_app();
    const auto written = std::filesystem::exists(fixture().settings_file())
                             ? std::filesystem::last_write_time(fixture().settings_file())
                             : std::filesystem::file_time_type{};
    EXPECT_TRUE(activate(app, sc::ShortcutPage{2}));
    EXPECT_EQ(app.preferences.shortcut_page, 2u);
    EXPECT_TRUE(activate(app, sc::CaptureShortcut{4}));
    EXPECT_EQ(app.preferences.capturing_shortcut, 4u);
    EXPECT_TRUE(activate(app, sc::CancelShortcutCapture{}));
    EXPECT_FALSE(app.preferences.capturing_shortcut);
    if (std::filesystem::exists(fixture().settings_file())) {
        EXPECT_EQ(std::filesystem::last_write_time(fixture().settings_file()), written);
    }
    const auto inputs = app::settings_page_inputs(app);
    EXPECT_EQ(inputs.shortcut_page, 2u);
    EXPECT_TRUE(inputs.signed_in);
    EXPECT_EQ(inputs.update, &app.update);
    app.preferences.shortcut_page = 0;
}

TEST(SettingsActions, CapturingAKeyBindsRegistersAndEndsTheCapture) {
    app::App& app = fresh_app();
    ASSERT_TRUE(activate(app, sc::RestoreDefaults{}));
    ASSERT_TRUE(app.preferences.registered_hotkeys[0]);

    ASSERT_TRUE(activate(app, sc::CaptureShortcut{0}));
    // Bare modifiers and keys a shortcut may not use leave the capture on.
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x1D, NamedKey::Control, {false, true, false, false})));
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0, NamedKey::Character, {}, "\u00e9")));
    EXPECT_EQ(app.preferences.capturing_shortcut, 0u);
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x58, NamedKey::F12, kCtrlShift)));
    EXPECT_FALSE(app.preferences.capturing_shortcut);
    EXPECT_EQ(app.preferences.settings.bindings[0], (settings::Binding{6, 0x7B}));
    EXPECT_EQ(app.preferences.registered_hotkeys[0], (settings::Binding{6, 0x7B}));
    EXPECT_EQ(app.status_line.text, "Settings saved.");
    // No capture: the key is not taken.
    EXPECT_FALSE(app::handle_shortcut_capture_key(app, key(0x57, NamedKey::F11, kCtrlShift)));

    // Another enabled action's keys are refused and the capture goes on.
    ASSERT_TRUE(activate(app, sc::CaptureShortcut{3}));
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x44, NamedKey::F10, kCtrlShift)));
    EXPECT_EQ(app.status_line.text,
              "Ctrl + Shift + F10 is already in use by \u201cToggle the in-game overlay\u201d. Disable that "
              "shortcut or choose another key.");
    EXPECT_TRUE(app.status_line.is_error);
    EXPECT_EQ(app.preferences.capturing_shortcut, 3u);
    EXPECT_EQ(app.preferences.settings.bindings[3], settings::default_binding(3));
    // Escape with Ctrl held is a combination; Escape alone cancels.
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x01, NamedKey::Escape, {false, true, false, false})));
    EXPECT_FALSE(app.preferences.capturing_shortcut);
    EXPECT_EQ(app.preferences.settings.bindings[3], (settings::Binding{2, 0x1B}));
    ASSERT_TRUE(activate(app, sc::CaptureShortcut{5}));
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x01, NamedKey::Escape)));
    EXPECT_FALSE(app.preferences.capturing_shortcut);
    EXPECT_EQ(app.preferences.settings.bindings[5], settings::default_binding(5));
}

// Keys without a fixed name take their name from the keyboard layout (US
// under the test's X server) once the program's shortcut listener runs,
// in what the member reads, not "Key 0xba".
TEST(SettingsActions, KeysOutsideTheFixedTableAreNamedByTheLayout) {
    app::App& app = fresh_app();
    ASSERT_TRUE(activate(app, sc::RestoreDefaults{}));
    ASSERT_TRUE(activate(app, sc::CaptureShortcut{0}));
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x27, NamedKey::Character, kCtrlShift, ";")));
    EXPECT_EQ(app.preferences.settings.bindings[0], (settings::Binding{6, 0xBA}));
    ASSERT_TRUE(activate(app, sc::CaptureShortcut{3}));
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x27, NamedKey::Character, kCtrlShift, ";")));
    EXPECT_EQ(app.status_line.text,
              "Ctrl + Shift + ; is already in use by \u201cStart or stop recording\u201d. Disable that "
              "shortcut or choose another key.");
    EXPECT_TRUE(app::handle_shortcut_capture_key(app, key(0x01, NamedKey::Escape)));
    ASSERT_TRUE(activate(app, sc::RestoreDefaults{}));
}

TEST(SettingsActions, LayoutDragsAndNudgesAreSavedWhenTheyMoveSomething) {
    app::App& app = fresh_app();
    app.ui.page = ui::Page::OverlayLayout;
    ASSERT_TRUE(activate(app, sc::ResetOverlayLayout{}));
    const paint::Rect frame = config_ui::layout_preview_frame(1020, 690);

    // Pressed on the Main overlay (988, 20), then dragged to the far left.
    const paint::Rect main = config_ui::layout_widget_rect(frame, 0, app.preferences.settings.layout.widgets[0]);
    app.input.pointer = {true, main.x + 20, main.y + 10};
    auto drag = app::begin_layout_drag(app, frame, 0);
    ASSERT_TRUE(drag);
    EXPECT_EQ(app.ui.focused, ui::UiTarget(ui::target::LayoutWidget{0}));
    app.input.pointer = {true, frame.x - 40, main.y + 10};
    app::follow_layout_drag(app, *drag, frame);
    EXPECT_EQ(drag->placements[0].x, 0);
    EXPECT_EQ(app.preferences.settings.layout.widgets[0].x, 988);  // saved only at the release
    app::finish_layout_drag(app, *drag);
    EXPECT_EQ(app.preferences.settings.layout.widgets[0].x, 0);
    EXPECT_EQ(app.preferences.settings.layout.widgets[0].y, 20);

    // A press beside a widget, or on a disabled one, is no drag.
    app.input.pointer = {true, frame.x + frame.width - 2, frame.y + frame.height - 2};
    EXPECT_FALSE(app::begin_layout_drag(app, frame, 2));

    EXPECT_TRUE(app::nudge_layout(app, 1, 1, 1, true));
    EXPECT_EQ(app.preferences.settings.layout.widgets[1], (settings::StoredPlacement{550, 70, true}));
    EXPECT_FALSE(app::nudge_layout(app, 2, 1, 0, false));  // the guide is off
    app.preferences.settings.layout.widgets[0].x = 0;
    EXPECT_FALSE(app::nudge_layout(app, 0, -1, 0, true));  // already at the edge: nothing to save

    // Without a window there is no preview, so arrows are not taken.
    app.ui.focused = ui::target::LayoutWidget{1};
    EXPECT_FALSE(app::handle_layout_nudge_key(app, key(0xE04D, NamedKey::ArrowRight)));
}

TEST(SettingsActions, EveryPageChangeIsSavedAndReadBackAtTheNextStart) {
    app::App& app = fresh_app();
    app.ui.page = ui::Page::OverlayLayout;
    ASSERT_TRUE(activate(app, sc::RestoreDefaults{}));
    ASSERT_TRUE(activate(app, sc::ResetOverlayLayout{}));

    ASSERT_TRUE(activate(app, sc::OverlayOpacity{60}));
    ASSERT_TRUE(app::step_overlay_opacity(app, -1));
    ASSERT_TRUE(activate(app, sc::ToggleOverlayWidget{2}));
    ASSERT_TRUE(app::nudge_layout(app, 2, -1, -1, true));
    ASSERT_TRUE(activate(app, sc::ToggleReduceMotion{}));
    ASSERT_TRUE(activate(app, sc::ToggleOverlayOnLaunch{}));
    ASSERT_TRUE(activate(app, sc::RecoveryRetention{30}));
    ASSERT_TRUE(activate(app, sc::ToggleShortcut{8}));
    ASSERT_TRUE(activate(app, sc::ClearShortcut{2}));
    ASSERT_TRUE(activate(app, sc::CaptureShortcut{6}));
    ASSERT_TRUE(app::handle_shortcut_capture_key(app, key(0x19, NamedKey::Character, {false, true, true, false}, "p")));
    ASSERT_EQ(app.status_line.text, "Settings saved.");

    settings::Settings want = settings::default_settings();
    want.layout.opacity_percent = 59;
    want.layout.widgets[2] = {934, 900, true};
    want.reduced_motion = true;
    want.overlay_on_launch = false;
    want.recovery_retention_days = 30;
    want.enabled_shortcuts[8] = false;
    want.bindings[2].reset();
    want.bindings[6] = settings::Binding{3, 0x50};
    EXPECT_EQ(app.preferences.settings, want);
    EXPECT_FALSE(app.overlay.overlay_enabled);
    // The shortcuts the settings ask for are the ones held: action 2 has no
    // keys, action 8 is off, action 6 has its new keys.
    EXPECT_FALSE(app.preferences.registered_hotkeys[2]);
    EXPECT_FALSE(app.preferences.registered_hotkeys[8]);
    EXPECT_EQ(app.preferences.registered_hotkeys[6], (settings::Binding{3, 0x50}));

    const app::StartupFiles restarted = app::load_startup_files();
    EXPECT_EQ(restarted.status, "");
    EXPECT_EQ(restarted.settings, want);

    // Back to the defaults for whoever runs next.
    ASSERT_TRUE(activate(app, sc::RestoreDefaults{}));
    ASSERT_TRUE(activate(app, sc::ResetOverlayLayout{}));
    EXPECT_EQ(app::load_startup_files().settings.layout, settings::default_overlay_layout());
}

}  // namespace

#ifdef OSTREL_TEST_HOOKS
// Waits on the loop for the setup process's end, as the shell does.
class SetupWait final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    explicit SetupWait(app::App& app) : m_app(app) {}
    void resumed(platform::ActiveEventLoop& loop) override {
        m_deadline = platform::Instant::clock::now() + testing_support::kWaitLimit;
        loop.set_wait_until(m_deadline);
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        const bool exited = std::holds_alternative<app::app_event::SetupExited>(event);
        app::handle_app_event(m_app, loop, std::move(event));
        if (exited) {
            seen = true;
            loop.exit();
        }
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (platform::Instant::clock::now() >= m_deadline) return loop.exit();
        loop.set_wait_until(m_deadline);
    }
    bool seen = false;

  private:
    app::App& m_app;
    platform::Instant m_deadline{};
};

TEST(SettingsActions, InstallAppOpensSetupOnceUntilItEnds) {
    app::App& app = fresh_app();
    testing_support::TempDir dir;
    const auto args = dir.path() / "args";
    const auto go = dir.path() / "go";
    const auto stand_in = dir.path() / "setup.sh";
    // Records how it was started, then runs until the test lets it end.
    testing_support::write_text(stand_in, "#!/bin/sh\necho \"$@\" >> \"" + args.string() + "\"\nwhile [ ! -e \"" +
                                              go.string() + "\" ]; do sleep 0.05; done\n");
    std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);

    {
        SCOPED_TRACE("the program cannot be started");
        setenv("OSTREL_TEST_SETUP_PROGRAM", (dir.path() / "missing").c_str(), 1);
        ASSERT_TRUE(activate(app, sc::OpenSetup{}));
        EXPECT_FALSE(app.environment.setup_running);
        EXPECT_TRUE(app.status_line.is_error);
        EXPECT_EQ(app.status_line.text,
                  "Could not open Ostrel Companion Setup. No such file or directory (os error 2)");
    }

    setenv("OSTREL_TEST_SETUP_PROGRAM", stand_in.c_str(), 1);
    app.status_line.text.clear();
    ASSERT_TRUE(activate(app, sc::OpenSetup{}));
    EXPECT_TRUE(app.environment.setup_running);
    EXPECT_EQ(app::settings_page_inputs(app).setup_running, true);
    // While it runs, the button starts nothing more.
    ASSERT_TRUE(activate(app, sc::OpenSetup{}));
    ASSERT_TRUE(
        testing_support::wait_until([&] { return std::filesystem::exists(args); }, "the setup stand-in's start"));
    testing_support::write_text(go, "");
    SetupWait wait(app);
    ASSERT_TRUE(fixture().loop->run(wait).ok());
    unsetenv("OSTREL_TEST_SETUP_PROGRAM");
    EXPECT_TRUE(wait.seen) << "no SetupExited";
    EXPECT_FALSE(app.environment.setup_running);
    EXPECT_EQ(testing_support::read_text(args), "--setup-from-app\n");
    EXPECT_TRUE(app.status_line.text.empty());
}

// Setup opened from the app runs as long as the member uses it, which may
// be longer than the app runs: the shell's end does not wait for it (the
// worker waiting for it ends with the workers), nor kill it. Once it ends it
// is reaped like a detached program, leaving no zombie.
TEST(SettingsActions, TheShellsEndLetsSetupRunOn) {
    testing_support::TempDir dir;
    const auto pid_file = dir.path() / "pid";
    const auto go = dir.path() / "go";
    const auto stand_in = dir.path() / "setup.sh";
    // It runs until the test lets it end, or the test is gone: a failed test
    // must not leave it holding the test's output open.
    testing_support::write_text(stand_in, "#!/bin/sh\necho $$ > \"" + pid_file.string() + ".new\"\nmv \"" +
                                              pid_file.string() + ".new\" \"" + pid_file.string() +
                                              "\"\nwhile [ ! -e \"" + go.string() + "\" ] && kill -0 " +
                                              std::to_string(::getpid()) + " 2>/dev/null; do sleep 0.05; done\n");
    std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
    setenv("OSTREL_TEST_SETUP_PROGRAM", stand_in.c_str(), 1);
    auto app = app::build_app(fixture().loop->create_proxy(), app::load_startup_files());
    api::SignedIn member;
    member.session = {"Bearer", "token", core::now_utc() + std::chrono::hours(1)};
    member.profile = {core::Json(1001), "Sergeant Mara Quell", "/panel/members/1001"};
    app->account.session = std::move(member);
    ASSERT_TRUE(activate(*app, sc::OpenSetup{}));
    unsetenv("OSTREL_TEST_SETUP_PROGRAM");
    ASSERT_TRUE(app->environment.setup_running);
    ASSERT_TRUE(
        testing_support::wait_until([&] { return std::filesystem::exists(pid_file); }, "the setup stand-in's start"));
    const std::string pid = testing_support::read_text(pid_file);
    const auto state = [&] {
        // The state letter after the command's closing parenthesis, or
        // nothing once the process is gone (reaped).
        std::ifstream stat("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ? std::string() : line.substr(close + 2, 1);
    };

    testing_support::ends_within([&] { app.reset(); }, "the shell's workers, with setup still running");
    EXPECT_NE(state(), "") << "setup was ended with the app";
    EXPECT_NE(state(), "Z");
    testing_support::write_text(go, "");
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            platform::reap_detached_programs();
            return state().empty();
        },
        "setup's end, reaped"))
        << "state " << state();
}
#endif
