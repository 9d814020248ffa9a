#pragma once
// Which shortcuts are registered with the system, kept in line with what
// the settings ask for. Shortcuts live only while a member is signed in.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "settings/settings.h"

namespace settings {

// The system side: grabs a combination under an id, or lets it go.
class HotkeyRegistrar {
  public:
    virtual ~HotkeyRegistrar() = default;
    virtual bool register_hotkey(int id, const Binding& binding) = 0;
    virtual void unregister_hotkey(int id) = 0;
};

namespace detail {
class SystemHotkeysImpl;
}

// The registrar of the running program: grabs combinations system-wide and
// calls `on_pressed` with the action index, on a thread of its own.
class SystemHotkeys : public HotkeyRegistrar {
  public:
    static core::Result<std::unique_ptr<SystemHotkeys>> start(std::function<void(std::size_t action)> on_pressed);
    ~SystemHotkeys() override;
    bool register_hotkey(int id, const Binding& binding) override;
    void unregister_hotkey(int id) override;

  private:
    explicit SystemHotkeys(std::unique_ptr<detail::SystemHotkeysImpl> impl);
    std::unique_ptr<detail::SystemHotkeysImpl> m_impl;
};

// Per action, the binding the system holds under the action's id (index
// + 1). It differs from the settings while signed out or when a
// registration failed.
using RegisteredHotkeys = std::array<std::optional<Binding>, kShortcutCount>;

inline int hotkey_id(std::size_t action) { return static_cast<int>(action) + 1; }

void register_hotkeys(RegisteredHotkeys& registered, HotkeyRegistrar& registrar, const Settings& settings);
void unregister_hotkeys(RegisteredHotkeys& registered, HotkeyRegistrar& registrar);
// Touches only the actions whose active binding changes (or `changed`);
// on a failure every touched action gets its old keys back.
core::Result<void> reregister_hotkeys(RegisteredHotkeys& registered, HotkeyRegistrar& registrar, const Settings& from,
                                      const Settings& to, std::optional<std::size_t> changed);

// The overlay's shortcut guide: one row per guide action.
std::string shortcut_guide_text(const Settings& settings, const RegisteredHotkeys& registered);

}  // namespace settings
