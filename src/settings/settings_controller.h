#pragma once
// Changing the settings at run time: every change goes through
// `save_settings`, which first brings the registered global shortcuts in
// line and then writes settings.json. The application object is the host.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "settings/settings.h"
#include "settings/settings_change.h"

namespace settings {

// What the settings calls read and change of the application object.
class SettingsHost {
  public:
    virtual ~SettingsHost() = default;

    virtual Settings& current_settings() = 0;
    virtual const std::optional<std::filesystem::path>& settings_path() const = 0;
    virtual std::optional<std::size_t>& capturing_shortcut() = 0;
    virtual void set_overlay_enabled(bool enabled) = 0;
    virtual void set_shortcut_page(std::size_t page) = 0;
    // Registers and unregisters the system shortcuts that differ between
    // `from` and `to`; on failure everything is as before and the result
    // carries the status-line message.
    virtual core::Result<void> reregister_hotkeys(const Settings& from, const Settings& to,
                                                  std::optional<std::size_t> changed) = 0;
    virtual void make_recovery_sweep_due() = 0;
    // Starts the setup program unless it runs already; reports its own errors.
    virtual void open_setup() = 0;
    virtual void set_status(std::string text, bool is_error) = 0;
};

bool save_settings(SettingsHost& host, Settings next, std::optional<std::size_t> changed);
void apply_setting(SettingsHost& host, const SettingsChange& change);
void set_binding(SettingsHost& host, std::size_t action, const Binding& binding);

}  // namespace settings
