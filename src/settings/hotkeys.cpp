/*
 * Keeps the key combinations held by the system in step with the settings. The free functions work
 * through the `HotkeyRegistrar` interface and note each success in a `RegisteredHotkeys` array,
 * which later calls read to know what to release. `SystemHotkeys` is the implementation over the
 * platform's hotkeys; it passes calls on and turns a pressed id back into an action index.
 */
#include "settings/hotkeys.h"

#include <fmt/format.h>
#include <string_view>
#include <vector>

#include "core/system_words.h"
#include "core/text.h"
#include "platform/global_hotkeys.h"
#include "settings/shortcuts.h"

namespace settings {

namespace detail {
class SystemHotkeysImpl {
  public:
    std::unique_ptr<platform::GlobalHotkeys> hotkeys;
};
}  // namespace detail

core::Result<std::unique_ptr<SystemHotkeys>> SystemHotkeys::start(std::function<void(std::size_t action)> on_pressed) {
    auto hotkeys = TRY(platform::GlobalHotkeys::start([on_pressed = std::move(on_pressed)](int id) {
        // The inverse of `hotkey_id`: id 3 reports action 2. Ids outside the range are dropped, so
        // the callback only gets valid indices.
        if (id >= 1 && id <= static_cast<int>(kShortcutCount)) on_pressed(static_cast<std::size_t>(id - 1));
    }));
    // Keys the fixed table does not name are named by the keyboard layout.
    set_key_name_lookup([](std::uint32_t virtual_key) -> std::optional<std::string> {
        auto name = platform::key_name_from_keyboard_layout(virtual_key);
        if (!name) return std::nullopt;
        std::string text;
        for (char32_t c : *name) core::append_utf8(text, c);
        return text;
    });
    auto impl = std::make_unique<detail::SystemHotkeysImpl>();
    impl->hotkeys = std::move(hotkeys);
    return std::unique_ptr<SystemHotkeys>(new SystemHotkeys(std::move(impl)));
}

SystemHotkeys::SystemHotkeys(std::unique_ptr<detail::SystemHotkeysImpl> impl) : m_impl(std::move(impl)) {}
SystemHotkeys::~SystemHotkeys() = default;

bool SystemHotkeys::register_hotkey(int id, const Binding& binding) {
    return m_impl->hotkeys->register_hotkey(id, binding.modifiers, binding.virtual_key);
}

void SystemHotkeys::unregister_hotkey(int id) { m_impl->hotkeys->unregister_hotkey(id); }

namespace {

// Who refuses a combination, as the message names it.
constexpr std::string_view kRegistrar = core::kSystemWords.hotkey_registrar;

// What the settings want held: none when the action is switched off, even if keys are stored for
// it, or when no keys are assigned.
std::optional<Binding> active_binding(const Settings& s, std::size_t action) {
    if (!s.enabled_shortcuts[action]) return std::nullopt;
    return s.bindings[action];
}

}  // namespace

void register_hotkeys(RegisteredHotkeys& registered, HotkeyRegistrar& registrar, const Settings& settings) {
    for (std::size_t a = 0; a < kShortcutCount; ++a) {
        // A held action is skipped without comparing its keys, so calling again retries only what
        // is not held. Changed keys need `reregister_hotkeys`.
        if (registered[a]) continue;
        auto binding = active_binding(settings, a);
        if (!binding) continue;
        // A failure leaves the action unregistered; the Settings page offers
        // a retry.
        if (registrar.register_hotkey(hotkey_id(a), *binding)) registered[a] = binding;
    }
}

void unregister_hotkeys(RegisteredHotkeys& registered, HotkeyRegistrar& registrar) {
    for (std::size_t a = 0; a < kShortcutCount; ++a) {
        if (registered[a]) {
            registered[a].reset();
            registrar.unregister_hotkey(hotkey_id(a));
        }
    }
}

core::Result<void> reregister_hotkeys(RegisteredHotkeys& registered, HotkeyRegistrar& registrar, const Settings& from,
                                      const Settings& to, std::optional<std::size_t> changed) {
    // The source for the rollback is what was really held, which can differ from `from` after an
    // earlier failure.
    const RegisteredHotkeys before = registered;
    std::vector<std::size_t> selected;
    for (std::size_t a = 0; a < kShortcutCount; ++a) {
        auto old_binding = active_binding(from, a);
        auto new_binding = active_binding(to, a);
        // An empty `changed` equals no index. A named action is selected even if its binding is
        // the same in both settings, which lets a failed registration be tried again.
        bool named = changed == a;
        if (new_binding) {
            if ((old_binding != new_binding || named) && registered[a] != new_binding) selected.push_back(a);
        } else if ((old_binding || named) && registered[a]) {
            selected.push_back(a);
        }
    }
    if (selected.empty()) return core::success();

    // All old keys are let go before any new ones are taken, so two actions can swap combinations
    // without one blocking the other.
    for (std::size_t a : selected) {
        if (registered[a]) {
            registrar.unregister_hotkey(hotkey_id(a));
            registered[a].reset();
        }
    }
    for (std::size_t a : selected) {
        auto binding = active_binding(to, a);
        if (!binding) continue;
        if (registrar.register_hotkey(hotkey_id(a), *binding)) {
            registered[a] = binding;
            continue;
        }
        // The rollback also releases first, since a new binding may occupy keys that another
        // selected action held before.
        for (std::size_t b : selected) {
            if (registered[b]) {
                registrar.unregister_hotkey(hotkey_id(b));
                registered[b].reset();
            }
        }
        for (std::size_t b : selected) {
            // Recorded only if the system grants the old keys again, so `registered` stays true to
            // what is held.
            if (before[b] && registrar.register_hotkey(hotkey_id(b), *before[b])) registered[b] = before[b];
        }
        return core::Error{fmt::format(
            "{} couldn\u2019t register {} for \u201c{}\u201d. The combination may be reserved or in use by "
            "another app.",
            kRegistrar, shortcut_display_text(binding->modifiers, binding->virtual_key), shortcut_action(a).label)};
    }
    return core::success();
}

std::string shortcut_guide_text(const Settings& settings, const RegisteredHotkeys& registered) {
    std::string text;
    for (std::size_t a = 0; a < 4; ++a) {
        std::string keys;
        // What is held wins over the settings. Keys that are assigned and enabled but not held
        // read as unavailable.
        if (registered[a])
            keys = shortcut_display_text(registered[a]->modifiers, registered[a]->virtual_key);
        else if (!settings.bindings[a])
            keys = "Unassigned";
        else if (settings.enabled_shortcuts[a])
            keys = "Unavailable";
        else
            keys = "Disabled";
        if (a > 0) text += '\n';
        text += fmt::format("{}    {}", shortcut_action(a).guide_label, keys);
    }
    return text;
}

}  // namespace settings
