/*
 * Follows a settings change from the request to the saved file. apply_setting and set_binding work
 * through a SettingsHost: they build the new settings, have the hotkeys registered for them, write
 * the file, and only then make them current and report a status. A refusal at the registration
 * step leaves the file unwritten, and a failed write brings the old registrations back.
 * RecordingHost plays the host's part, keeping its state in public fields that tests set
 * beforehand and inspect afterwards.
 */
#include <gtest/gtest.h>

#include "settings/app_data.h"
#include "settings/settings_controller.h"
#include "testing/temp_dir.h"

using settings::Binding;
using settings::Settings;
using settings::SettingsChange;
namespace sc = settings::settings_change;
using testing_support::read_text;
using testing_support::TempDir;

namespace {

// The application object's side of the settings calls, recording what it
// was asked to do. Registration can be told to fail for one binding.
class RecordingHost : public settings::SettingsHost {
  public:
    explicit RecordingHost(std::optional<std::filesystem::path> path) : m_path(std::move(path)) {}

    // Hands out the live object, so a change made through the reference is at once visible in
    // `settings`.
    Settings& current_settings() override { return settings; }
    const std::optional<std::filesystem::path>& settings_path() const override { return m_path; }
    std::optional<std::size_t>& capturing_shortcut() override { return capturing; }
    void set_overlay_enabled(bool enabled) override { overlay_enabled = enabled; }
    void set_shortcut_page(std::size_t page) override { shortcut_page = page; }
    core::Result<void> reregister_hotkeys(const Settings& from, const Settings& to,
                                          std::optional<std::size_t> changed) override {
        // Logged before the decision, so refused attempts are counted too.
        reregistrations.push_back({from, to, changed});
        for (std::size_t a = 0; a < settings::kShortcutCount; ++a) {
            // `refused_binding` is tested for a value first because two empty optionals compare
            // equal: without that, any enabled action with no key would be refused.
            if (refused_binding && to.bindings[a] == refused_binding && to.enabled_shortcuts[a]) {
                return core::Error{"refused"};
            }
        }
        return core::success();
    }
    void make_recovery_sweep_due() override { ++sweeps_made_due; }
    void open_setup() override { ++setup_opened; }
    void set_status(std::string text, bool is_error) override {
        status = std::move(text);
        status_is_error = is_error;
    }

    // Holds copies of both settings, so an entry still shows the values of its call after the
    // host's settings have moved on.
    struct Reregistration {
        Settings from, to;
        std::optional<std::size_t> changed;
    };

    // The member has the name of the namespace. This works because a name in front of :: is looked
    // up among namespaces and types only, so the member does not hide it.
    Settings settings = settings::default_settings();
    std::optional<std::size_t> capturing;
    bool overlay_enabled = true;
    std::size_t shortcut_page = 0;
    std::optional<Binding> refused_binding;
    std::vector<Reregistration> reregistrations;
    int sweeps_made_due = 0;
    int setup_opened = 0;
    // A marker that no change sets, to tell "no status was given" from an empty status, which
    // starting a capture does give.
    std::string status = "untouched";
    bool status_is_error = false;

  private:
    std::optional<std::filesystem::path> m_path;
};

}  // namespace

TEST(SaveSettings, WritesRegistersAndReports) {
    TempDir tmp;
    RecordingHost host(tmp / "settings.json");
    // A capture is under way here to show that a successful save ends it, even when the change
    // concerns something else.
    host.capturing = 4;
    settings::apply_setting(host, sc::ToggleOverlayOnLaunch{});
    EXPECT_EQ(host.status, "Settings saved.");
    EXPECT_FALSE(host.status_is_error);
    EXPECT_FALSE(host.settings.overlay_on_launch);
    // The launch option also switches the overlay that is running now.
    EXPECT_FALSE(host.overlay_enabled);
    EXPECT_FALSE(host.capturing);
    EXPECT_EQ(settings::load_settings(tmp / "settings.json").value(), host.settings);
    // A sweep becomes due only when the retention period changes, as the next step shows.
    EXPECT_EQ(host.sweeps_made_due, 0);

    settings::apply_setting(host, sc::RecoveryRetention{30});
    EXPECT_EQ(host.settings.recovery_retention_days, 30);
    EXPECT_EQ(host.sweeps_made_due, 1);

    // Only 1, 7 and 30 days are offered; anything else does nothing at all.
    host.status = "untouched";
    settings::apply_setting(host, sc::RecoveryRetention{14});
    EXPECT_EQ(host.settings.recovery_retention_days, 30);
    EXPECT_EQ(host.status, "untouched");
}

TEST(SaveSettings, AFailedWriteKeepsFileSettingsAndRegistrations) {
    TempDir tmp;
    RecordingHost good(tmp / "settings.json");
    settings::apply_setting(good, sc::ToggleReduceMotion{});
    const std::string before = read_text(tmp / "settings.json");

    // The target is now a folder the rename cannot replace.
    RecordingHost host(tmp / "blocked.json");
    // A folder with something in it has the name of the settings file, so the finished file cannot
    // be moved into place.
    std::filesystem::create_directories(tmp / "blocked.json" / "inner");
    settings::apply_setting(host, sc::OverlayOpacity{40});
    // 100 is the value from before: the 40 that could not be saved is not kept in memory either.
    EXPECT_EQ(host.settings.layout.opacity_percent, 100);
    EXPECT_TRUE(host.status_is_error);
    EXPECT_TRUE(host.status.starts_with("Could not save settings. ")) << host.status;
    // The first call registered the new settings, before the write was tried. The second went back
    // to the old ones after it failed.
    ASSERT_EQ(host.reregistrations.size(), 2u);
    EXPECT_EQ(host.reregistrations[1].to, host.settings);  // rolled back
    EXPECT_EQ(host.reregistrations[1].changed, std::nullopt);
    // Another file in the same folder, written by the first host, has to come through the failed
    // save unchanged.
    EXPECT_EQ(read_text(tmp / "settings.json"), before);

    // With no path at all the message is the same one the instance lock gives.
    RecordingHost nowhere(std::nullopt);
    settings::apply_setting(nowhere, sc::ToggleReduceMotion{});
    EXPECT_TRUE(nowhere.status_is_error);
    EXPECT_EQ(nowhere.status, settings::kAppDataUnavailable);
}

TEST(SaveSettings, ARefusedRegistrationSavesNothing) {
    TempDir tmp;
    RecordingHost host(tmp / "settings.json");
    host.refused_binding = Binding{6, 0x7B};
    host.capturing = 0;
    settings::set_binding(host, 0, Binding{6, 0x7B});
    EXPECT_EQ(host.status, "refused");
    EXPECT_TRUE(host.status_is_error);
    EXPECT_EQ(host.capturing, 0u);  // the capture goes on
    // The binding that was refused is neither taken over in memory nor written to disk.
    EXPECT_EQ(host.settings, settings::default_settings());
    EXPECT_FALSE(std::filesystem::exists(tmp / "settings.json"));

    // The same request again, now accepted: the capture ends and the binding is stored.
    host.refused_binding.reset();
    settings::set_binding(host, 0, Binding{6, 0x7B});
    EXPECT_FALSE(host.capturing);
    EXPECT_EQ(host.settings.bindings[0], (Binding{6, 0x7B}));
    // The index of the edited action is passed along, so the host knows which shortcut the change
    // was about.
    EXPECT_EQ(host.reregistrations.back().changed, 0u);
}

TEST(ApplySetting, ShortcutEditsFollowTheirRules) {
    TempDir tmp;
    RecordingHost host(tmp / "settings.json");

    settings::apply_setting(host, sc::CaptureShortcut{2});
    EXPECT_EQ(host.capturing, 2u);
    // Starting a capture clears the status line, so an older message does not stay beside it.
    EXPECT_EQ(host.status, "");
    settings::apply_setting(host, sc::CancelShortcutCapture{});
    EXPECT_FALSE(host.capturing);

    settings::apply_setting(host, sc::ClearShortcut{1});
    EXPECT_FALSE(host.settings.bindings[1]);
    // Clearing removes the key but leaves the switch on. Toggling such a shortcut is then refused
    // with a hint to assign a key.
    EXPECT_TRUE(host.settings.enabled_shortcuts[1]);
    settings::apply_setting(host, sc::ToggleShortcut{1});
    EXPECT_EQ(host.status, "Assign a key before enabling this shortcut.");
    EXPECT_TRUE(host.status_is_error);

    // A disabled action that shares keys with an enabled one cannot be
    // switched back on.
    host.settings.bindings[5] = Binding{6, 0x78};
    // Set directly on the host to reach this state without going through the checks on edits. The
    // keys are the default ones of action 0, which the message names as the action in conflict.
    host.settings.enabled_shortcuts[5] = false;
    settings::apply_setting(host, sc::ToggleShortcut{5});
    EXPECT_FALSE(host.settings.enabled_shortcuts[5]);
    EXPECT_NE(host.status.find("\u201cStart or stop recording\u201d"), std::string::npos) << host.status;

    settings::apply_setting(host, sc::RestoreDefaults{});
    // Undoes both the cleared key of action 1 and the borrowed keys of action 5.
    EXPECT_EQ(host.settings.bindings, settings::default_settings().bindings);
    EXPECT_EQ(host.settings.enabled_shortcuts, settings::default_settings().enabled_shortcuts);

    settings::apply_setting(host, sc::RetryShortcut{7});
    // A retry registers again and names the action concerned, here 7.
    EXPECT_EQ(host.reregistrations.back().changed, 7u);

    settings::apply_setting(host, sc::ShortcutPage{1});
    EXPECT_EQ(host.shortcut_page, 1u);
    settings::apply_setting(host, sc::OpenSetup{});
    EXPECT_EQ(host.setup_opened, 1);
}

TEST(ApplySetting, OverlayEdits) {
    TempDir tmp;
    RecordingHost host(tmp / "settings.json");
    settings::apply_setting(host, sc::ToggleOverlayWidget{2});
    // This widget is off by default, so one toggle switches it on.
    EXPECT_TRUE(host.settings.layout.widgets[2].enabled);
    settings::apply_setting(host, sc::OverlayOpacity{250});
    // A value above the range ends up as 100, while 30 is taken as it is.
    EXPECT_EQ(host.settings.layout.opacity_percent, 100);
    settings::apply_setting(host, sc::OverlayOpacity{30});
    EXPECT_EQ(host.settings.layout.opacity_percent, 30);
    settings::apply_setting(host, sc::ResetOverlayLayout{});
    // The reset covers the whole layout, so the widget switched on above and the opacity of 30
    // both go back.
    EXPECT_EQ(host.settings.layout, settings::default_overlay_layout());
    // The file is compared after the last edit, so it has to hold the reset layout and not an
    // earlier step.
    EXPECT_EQ(settings::load_settings(tmp / "settings.json").value(), host.settings);
}
