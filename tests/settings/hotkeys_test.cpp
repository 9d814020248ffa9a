/*
 * Tests how shortcut combinations are registered, changed and released, first against a table in
 * memory and then against a running X server. In both, register_hotkeys records in a
 * RegisteredHotkeys array what the registrar accepted, and reregister_hotkeys needs that same
 * array along with the old and the new settings. The array is indexed by action, while the
 * registrar's id is the action plus one. Key presses from the server arrive on a listener thread
 * and reach the test through Presses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "settings/hotkeys.h"
#include "settings/shortcuts.h"
#include "testing/wait.h"

using settings::Binding;
using settings::RegisteredHotkeys;
using settings::Settings;

namespace {

// Stands in for the system in the rollback tests: it holds combinations by
// id and refuses the ones "another program" has.
class TableRegistrar : public settings::HotkeyRegistrar {
  public:
    // The call is logged before it is decided, so a refused attempt leaves a "+" entry too. With
    // `taken_elsewhere` empty the comparison is false and nothing is refused.
    bool register_hotkey(int id, const Binding& binding) override {
        calls.push_back("+" + std::to_string(id));
        if (taken_elsewhere == binding) return false;
        held[id] = binding;
        return true;
    }
    void unregister_hotkey(int id) override {
        calls.push_back("-" + std::to_string(id));
        held.erase(id);
    }
    std::optional<Binding> taken_elsewhere;
    std::map<int, Binding> held;
    // Calls in order, "+1" for registering id 1 and "-1" for releasing it. `held` shows just the
    // outcome, while this shows that nothing needless was done.
    std::vector<std::string> calls;
};

}  // namespace

TEST(Hotkeys, ReregisterTouchesOnlyWhatChangedAndRollsBack) {
    TableRegistrar system;
    RegisteredHotkeys registered{};
    Settings old_settings = settings::default_settings();
    settings::register_hotkeys(registered, system, old_settings);
    EXPECT_EQ(system.held.size(), 10u);

    Settings f12 = old_settings;
    f12.bindings[0] = Binding{6, 0x7B};
    // Drops the entries of the first registration, so that the log holds the calls of this change
    // alone.
    system.calls.clear();
    ASSERT_TRUE(settings::reregister_hotkeys(registered, system, old_settings, f12, 0).ok());
    // Action 0 has id 1. The old combination is released before the new one is requested, and the
    // nine other actions are not touched.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"-1", "+1"}));
    EXPECT_EQ(registered[0], (Binding{6, 0x7B}));

    // The new combination belongs to another program: the old one comes back.
    Settings f1 = f12;
    f1.bindings[0] = Binding{6, 0x70};
    system.taken_elsewhere = Binding{6, 0x70};
    auto refused = settings::reregister_hotkeys(registered, system, f12, f1, 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "The X server couldn\u2019t register Ctrl + Shift + F1 for \u201cStart or stop recording\u201d. The "
              "combination may be reserved or in use by another app.");
    EXPECT_EQ(registered[0], (Binding{6, 0x7B}));
    // The array could claim a rollback that never reached the system, so the registrar's own table
    // is checked as well.
    EXPECT_EQ(system.held.at(1), (Binding{6, 0x7B}));

    // Disabling unregisters; an unchanged settings pair touches nothing.
    Settings off = f12;
    off.enabled_shortcuts[3] = false;
    // No index is passed, as the change is not tied to one action; the difference between the two
    // settings alone decides what is released.
    ASSERT_TRUE(settings::reregister_hotkeys(registered, system, f12, off, std::nullopt).ok());
    EXPECT_FALSE(registered[3]);
    system.calls.clear();
    ASSERT_TRUE(settings::reregister_hotkeys(registered, system, off, off, std::nullopt).ok());
    EXPECT_TRUE(system.calls.empty());

    EXPECT_EQ(settings::shortcut_guide_text(off, registered),
              "Record    Ctrl + Shift + F12\nOverlay    Ctrl + Shift + F10\nWorkspace    Ctrl + Shift + F8\n"
              "Mark    Disabled");
    settings::unregister_hotkeys(registered, system);
    EXPECT_TRUE(system.held.empty());
    // Three reasons for a missing key are told apart here: Overlay has no binding, Mark is
    // switched off, and Record and Workspace have a binding that is not registered now.
    Settings unassigned = off;
    unassigned.bindings[1].reset();
    EXPECT_EQ(settings::shortcut_guide_text(unassigned, registered),
              "Record    Unavailable\nOverlay    Unassigned\nWorkspace    Unavailable\nMark    Disabled");
}

namespace {

// Collects the actions reported by the listener thread for the test thread to read; every access
// to the list takes the mutex.
struct Presses {
    std::mutex mutex;
    std::vector<std::size_t> actions;

    void add(std::size_t action) {
        std::lock_guard lock(mutex);
        actions.push_back(action);
    }
    // Read under the lock too: the listener thread adds the presses.
    std::size_t action(std::size_t i) {
        std::lock_guard lock(mutex);
        return actions.at(i);
    }
    // The lock is taken anew for each look, which lets the listener add presses between them.
    testing::AssertionResult wait_for_count(std::size_t n) {
        return testing_support::wait_until(
            [&] {
                std::lock_guard lock(mutex);
                return actions.size() >= n;
            },
            std::to_string(n) + " shortcut actions");
    }
};

// Returns the status of the shell command, 0 when the key was sent. The tool's output is
// discarded.
int xdotool(const std::string& keys) { return std::system(("xdotool key " + keys + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST(SystemHotkeys, EveryDefaultBindingReachesItsAction) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the X server of the test script";
    // Declared before the hotkeys, so it is destroyed after them; the callback keeps a reference
    // to it.
    Presses presses;
    auto hotkeys = settings::SystemHotkeys::start([&](std::size_t action) { presses.add(action); });
    ASSERT_TRUE(hotkeys.ok()) << hotkeys.error().message;
    RegisteredHotkeys registered{};
    Settings defaults = settings::default_settings();
    settings::register_hotkeys(registered, **hotkeys, defaults);
    for (std::size_t a = 0; a < settings::kShortcutCount; ++a) ASSERT_TRUE(registered[a]) << a;

    // In the order of the actions: entry a is the key of the default binding of action a.
    const char* keys[] = {"F9", "F10", "F8", "F7", "F2", "F3", "F4", "F5", "F6", "F11"};
    for (std::size_t a = 0; a < settings::kShortcutCount; ++a) {
        ASSERT_EQ(xdotool(std::string("ctrl+shift+") + keys[a]), 0);
        // Waiting for each press before sending the next keeps them in order, so the newest one
        // sits at index a.
        ASSERT_TRUE(presses.wait_for_count(a + 1)) << keys[a];
        EXPECT_EQ(presses.action(a), a);
    }
    // Caps Lock on does not hide the shortcut.
    ASSERT_EQ(xdotool("Caps_Lock ctrl+shift+F9 Caps_Lock"), 0);
    // Ten presses came from the loop, so this one is the eleventh, at index 10.
    ASSERT_TRUE(presses.wait_for_count(11));
    EXPECT_EQ(presses.action(10), 0u);

    // Another client cannot take a combination we hold.
    auto other = settings::SystemHotkeys::start([](std::size_t) {});
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE((*other)->register_hotkey(1, Binding{6, 0x78}));
    settings::RegisteredHotkeys theirs{};
    Settings moved = defaults;
    moved.bindings[0] = Binding{6, 0x78};
    // `theirs` is empty, as this client has registered nothing. The refusal therefore comes from
    // the X server, where the first client still holds the combination.
    auto refused = settings::reregister_hotkeys(theirs, **other, Settings{}, moved, 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("Ctrl + Shift + F9"), std::string::npos);

    settings::unregister_hotkeys(registered, **hotkeys);
    // The same request succeeds once the first client has let go, which shows that its hold was
    // the cause of the refusal.
    EXPECT_TRUE((*other)->register_hotkey(1, Binding{6, 0x78}));

    // Keys without a fixed name are named by the keyboard layout (US here).
    EXPECT_EQ(settings::shortcut_display_text(2, 0xBA), "Ctrl + ;");
    // A key that the layout cannot name either falls back to its code in hexadecimal.
    EXPECT_EQ(settings::shortcut_display_text(0, 0xC1), "Key 0xc1");
}
