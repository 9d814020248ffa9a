// Shortcut capture by place on the test's X server, end to end: every key
// the X server has, pressed by its key code (XTest, through xdotool) into a
// window of the real event loop, becomes a binding, and the global shortcut
// registered from that binding fires on that same key. The keypad's digits
// follow Num Lock on both sides; on a German layout a key keeps the code of
// its place and is named by the character the layout puts there.
// A process builds one event loop only, so one test runs it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/text.h"
#include "platform/event_loop.h"
#include "platform/global_hotkeys.h"
#include "settings/shortcut_capture.h"
#include "settings/shortcuts.h"
#include "testing/wait.h"
#include "testing/x_commands.h"

namespace {

using platform::NamedKey;
using x_commands::run_output;
using x_commands::xdotool;

struct Finished {};

// X key codes of the test's server (the kernel's key code plus 8). Single
// digits would be read by xdotool as the digit keys' symbols: the sweep
// starts at 10 (Escape, 9, is a row of the table test).
constexpr int kFirstKey = 10;
constexpr int kMarker = 96;  // F12: ends each key's presses in a sweep
constexpr int kNumLock = 77;
constexpr int kKeypad1 = 87;
constexpr int kEnd = 115;

std::string hex(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// What a thread of the test hears, in order.
template <class T>
class Heard {
  public:
    void add(T item) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    std::vector<T> items() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
};

class KeyWindow final : public platform::ApplicationHandler<Finished> {
  public:
    explicit KeyWindow(Heard<platform::KeyInput>& presses) : m_presses(presses) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        platform::WindowAttributes attributes;
        attributes.title = "Key places";
        attributes.width = 320;
        attributes.height = 200;
        auto made = loop.create_window(attributes);
        ASSERT_TRUE(made.ok()) << made.error().message;
        m_window.emplace(std::move(made).value());
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent event) override {
        const auto* key = std::get_if<platform::window_event::Key>(&event);
        if (key && key->input.state == platform::ButtonState::Pressed && !key->input.repeat) m_presses.add(key->input);
    }
    void user_event(platform::ActiveEventLoop& loop, Finished) override { loop.exit(); }
    void about_to_wait(platform::ActiveEventLoop&) override {}

  private:
    Heard<platform::KeyInput>& m_presses;
    std::optional<platform::Window> m_window;
};

// Drives the keyboard from its own thread while the loop runs.
class Driver {
  public:
    Driver(Heard<platform::KeyInput>& presses, Heard<int>& fired, platform::GlobalHotkeys& hotkeys)
        : m_presses(presses), m_fired(fired), m_hotkeys(hotkeys) {}

    // What each key code captures as (none: nothing), pressed one after
    // the other into the window, each followed by the marker.
    std::map<int, std::optional<std::uint32_t>> capture(const std::vector<int>& keycodes) {
        std::map<int, std::optional<std::uint32_t>> captured;
        const std::size_t from = m_presses.size();
        std::string keys;
        for (int keycode : keycodes) keys += " " + std::to_string(keycode) + " " + std::to_string(kMarker);
        if (!xdotool("key" + keys)) return captured;
        std::vector<platform::KeyInput> got;
        const auto markers = [&] {
            got = m_presses.items();
            std::size_t n = 0;
            for (std::size_t i = from; i < got.size(); ++i) n += got[i].key == NamedKey::F12;
            return n;
        };
        if (!testing_support::wait_until([&] { return markers() >= keycodes.size(); }, "every marker of the keys"))
            return captured;
        std::size_t next = from;
        for (int keycode : keycodes) {
            std::vector<platform::KeyInput> own;
            for (; got[next].key != NamedKey::F12; ++next) own.push_back(got[next]);
            ++next;
            // Keys the toolkit does not know send nothing.
            if (own.empty()) continue;
            EXPECT_EQ(own.size(), 1u) << "key code " << keycode;
            const auto binding = settings::key_event_to_vk(own.front(), {});
            captured[keycode] = binding ? std::optional(binding->virtual_key) : std::nullopt;
        }
        return captured;
    }

    // Holds every code captured as a shortcut without modifiers, presses
    // the keys again, and checks that each fired its own shortcut.
    void expect_each_fires_its_shortcut(const std::map<int, std::optional<std::uint32_t>>& captured) {
        std::map<std::uint32_t, int> ids;
        std::vector<int> keycodes;
        std::vector<int> want;
        for (const auto& [keycode, code] : captured) {
            if (!code) continue;
            const int id = ids.try_emplace(*code, static_cast<int>(ids.size()) + 1).first->second;
            keycodes.push_back(keycode);
            want.push_back(id);
        }
        for (const auto& [code, id] : ids) EXPECT_TRUE(m_hotkeys.register_hotkey(id, 0, code)) << hex(code);
        const std::size_t from = m_fired.size();
        std::string keys;
        for (int keycode : keycodes) keys += " " + std::to_string(keycode);
        xdotool("key" + keys);
        (void)testing_support::wait_until([&] { return m_fired.size() >= from + want.size(); },
                                          "a shortcut for every key");
        const std::vector<int> all = m_fired.items();
        const std::vector<int> fired(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
        for (std::size_t i = 0; i < keycodes.size(); ++i) {
            const int id = i < fired.size() ? fired[i] : 0;
            EXPECT_EQ(id, want[i]) << "key code " << keycodes[i] << " captured as " << hex(*captured.at(keycodes[i]));
        }
        for (const auto& [code, id] : ids) m_hotkeys.unregister_hotkey(id);
    }

    // With `vk` held under id 1 (and `modifiers`): how many of the presses
    // `keys` (xdotool key arguments, maybe none) fired it, seen once the
    // press `sure`, which fires it, came. The grab's thread handles presses
    // in order, so every fire before the last is one of `keys`.
    std::optional<std::size_t> fires_among(std::uint32_t vk, std::uint32_t modifiers, const std::string& keys,
                                           const std::string& sure) {
        if (!m_hotkeys.register_hotkey(1, modifiers, vk)) {
            ADD_FAILURE() << "could not grab " << hex(vk);
            return std::nullopt;
        }
        const std::size_t before = m_fired.size();
        std::optional<std::size_t> among;
        if (xdotool("key " + keys + " " + sure) &&
            testing_support::wait_until([&] { return m_fired.size() > before; }, "the shortcut on " + sure)) {
            among = m_fired.size() - before - 1;
        }
        m_hotkeys.unregister_hotkey(1);
        return among;
    }

    // Num Lock as the window sees it: the keypad's 1 is End with it off.
    bool num_lock_on() {
        const std::size_t from = m_presses.size();
        if (!xdotool("key " + std::to_string(kKeypad1) + " " + std::to_string(kMarker))) return false;
        std::vector<platform::KeyInput> got;
        (void)testing_support::wait_until(
            [&] { return (got = m_presses.items()).size() >= from + 2 && got.back().key == NamedKey::F12; },
            "the keypad's 1 and the marker");
        return got.size() >= from + 2 && got[from].key != NamedKey::End;
    }
    void set_num_lock(bool on) {
        if (num_lock_on() != on) {
            ASSERT_TRUE(xdotool("key " + std::to_string(kNumLock)));
        }
        ASSERT_EQ(num_lock_on(), on);
    }

  private:
    Heard<platform::KeyInput>& m_presses;
    Heard<int>& m_fired;
    platform::GlobalHotkeys& m_hotkeys;
};

using Captured = std::map<int, std::optional<std::uint32_t>>;

void expect_codes(const Captured& captured, const std::vector<std::pair<int, std::optional<std::uint32_t>>>& rows) {
    for (const auto& [keycode, code] : rows) {
        const auto it = captured.find(keycode);
        ASSERT_NE(it, captured.end()) << "key code " << keycode << " sent nothing";
        EXPECT_EQ(it->second, code) << "key code " << keycode;
    }
}

void drive(Driver& driver) {
    const std::string window = run_output("xdotool search --sync --name '^Key places$' | head -1");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(xdotool("windowfocus --sync " + window));
    driver.set_num_lock(false);

    // Every key, Num Lock off: the shortcut made from what it captures
    // fires on it.
    std::vector<int> keycodes;
    for (int keycode = kFirstKey; keycode <= 255; ++keycode) {
        if (keycode != kMarker && keycode != kNumLock) keycodes.push_back(keycode);
    }
    const Captured captured = driver.capture(keycodes);
    // One key of each group, by its code on a US keyboard.
    expect_codes(captured, {
                               {38, 0x41},           // A
                               {10, 0x31},           // 1
                               {20, 0xBD},           // main -
                               {61, 0xBF},           // main /
                               {47, 0xBA},           // ;
                               {94, 0xE2},           // the ISO key beside left Shift
                               {67, 0x70},           // F1
                               {191, 0x7C},          // F13
                               {198, 0x83},          // F20
                               {36, 0x0D},           // main Enter
                               {104, 0x0D},          // keypad Enter
                               {110, 0x24},          // Home
                               {kEnd, 0x23},         // End
                               {kKeypad1, 0x23},     // keypad 1, Num Lock off: End
                               {84, 0x0C},           // keypad 5, Num Lock off: Clear
                               {91, 0x2E},           // keypad decimal, Num Lock off: Delete
                               {82, 0x6D},           // keypad -
                               {106, 0x6F},          // keypad /
                               {63, 0x6A},           // keypad *
                               {86, 0x6B},           // keypad +
                               {129, 0x6C},          // keypad comma
                               {107, 0x2C},          // Print Screen
                               {127, 0x13},          // Pause
                               {78, 0x91},           // Scroll Lock
                               {135, 0x5D},          // Menu
                               {121, 0xAD},          // volume mute
                               {166, 0xA6},          // browser back
                               {163, 0xB4},          // mail
                               {50, std::nullopt},   // left Shift
                               {37, std::nullopt},   // left Ctrl
                               {64, std::nullopt},   // left Alt
                               {133, std::nullopt},  // left Windows key
                           });
    driver.expect_each_fires_its_shortcut(captured);

    // Num Lock itself; its shortcut pressed twice leaves the lock as it was.
    const Captured num_lock = driver.capture({kNumLock});
    expect_codes(num_lock, {{kNumLock, 0x90}});
    EXPECT_EQ(driver.fires_among(0x90, 0, std::to_string(kNumLock), std::to_string(kNumLock)),
              std::optional<std::size_t>(1));
    ASSERT_TRUE(driver.num_lock_on());

    // Num Lock on: the keypad's digits and decimal key are their own codes.
    const Captured keypad = driver.capture({90, 87, 88, 89, 83, 84, 85, 79, 80, 81, 91});
    expect_codes(keypad, {{90, 0x60},
                          {87, 0x61},
                          {88, 0x62},
                          {89, 0x63},
                          {83, 0x64},
                          {84, 0x65},
                          {85, 0x66},
                          {79, 0x67},
                          {80, 0x68},
                          {81, 0x69},
                          {91, 0x6E}});
    driver.expect_each_fires_its_shortcut(keypad);

    // A shortcut on End fires on the keypad's 1 only while Num Lock is off,
    // one on the keypad's 1 only while it is on; the keypad's - is not the
    // main keyboard's.
    const std::string keypad1 = std::to_string(kKeypad1);
    const std::string end = std::to_string(kEnd);
    EXPECT_EQ(driver.fires_among(0x23, 0, keypad1, end), std::optional<std::size_t>(0));
    driver.set_num_lock(false);
    EXPECT_EQ(driver.fires_among(0x23, 0, keypad1, end), std::optional<std::size_t>(1));
    // Pressed with Num Lock off, then Num Lock on, then pressed again.
    EXPECT_EQ(driver.fires_among(0x61, 0, keypad1 + " " + std::to_string(kNumLock), keypad1),
              std::optional<std::size_t>(0));
    EXPECT_EQ(driver.fires_among(0x6D, 0, "20", "82"), std::optional<std::size_t>(0));
    EXPECT_EQ(driver.fires_among(0xBD, 0, "82", "20"), std::optional<std::size_t>(0));

    // A German layout: the keys keep the codes of their places, are named by
    // what the layout types there, and their shortcuts fire on them.
    ASSERT_EQ(std::system("setxkbmap de"), 0);
    const std::tuple<int, std::uint32_t, std::u32string> german[] = {
        {47, 0xBA, U"\u00f6"},  // where US keyboards have ;
        {20, 0xBD, U"\u00df"},  // where they have -
        {61, 0xBF, U"-"},       // where they have /
        {34, 0xDB, U"\u00fc"},  // where they have [
    };
    for (const auto& [keycode, code, name] : german) {
        expect_codes(driver.capture({keycode}), {{keycode, code}});
        EXPECT_EQ(platform::key_name_from_keyboard_layout(code), std::optional(name)) << "key code " << keycode;
        EXPECT_EQ(driver.fires_among(code, 2, "", "ctrl+" + std::to_string(keycode)), std::optional<std::size_t>(0))
            << "key code " << keycode;
    }
    // A letter is named by the letter the layout types at its place: the key
    // where US keyboards have Y is QWERTZ's Z.
    settings::set_key_name_lookup([](std::uint32_t vk) -> std::optional<std::string> {
        const auto name = platform::key_name_from_keyboard_layout(vk);
        if (!name) return std::nullopt;
        std::string text;
        for (char32_t c : *name) core::append_utf8(text, c);
        return text;
    });
    expect_codes(driver.capture({29}), {{29, 0x59}});
    EXPECT_EQ(settings::shortcut_display_text(2, 0x59), "Ctrl + Z");
    EXPECT_EQ(settings::shortcut_display_text(2, 0xBA), "Ctrl + \u00f6");
    EXPECT_EQ(driver.fires_among(0x59, 2, "", "ctrl+29"), std::optional<std::size_t>(0));
    settings::set_key_name_lookup(nullptr);
    EXPECT_EQ(std::system("setxkbmap us"), 0);
}

}  // namespace

TEST(ShortcutKeys, EveryKeyCapturedFiresItsShortcutOnItself) {
    auto loop = platform::EventLoop<Finished>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    Heard<int> fired;
    auto hotkeys = platform::GlobalHotkeys::start([&](int id) { fired.add(id); });
    ASSERT_TRUE(hotkeys.ok()) << hotkeys.error().message;
    Heard<platform::KeyInput> presses;
    KeyWindow window(presses);
    Driver driver(presses, fired, **hotkeys);
    const auto proxy = loop->create_proxy();
    std::thread driving([&] {
        drive(driver);
        proxy.post(Finished{});
    });
    const auto ran = loop->run(window);
    driving.join();
    ASSERT_TRUE(ran.ok()) << ran.error().message;
}
