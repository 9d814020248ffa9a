/*
 * Lets code that knows only the settings::SettingsHost interface read and change an App, through
 * overrides that reach it by the reference given at construction.
 */
#pragma once
// The application object as the settings calls see it.

#include "app/app.h"
#include "settings/settings_controller.h"

namespace app {

class AppSettingsHost final : public settings::SettingsHost {
  public:
    explicit AppSettingsHost(App& app) : m_app(app) {}

    settings::Settings& current_settings() override;
    const std::optional<std::filesystem::path>& settings_path() const override;
    std::optional<std::size_t>& capturing_shortcut() override;
    void set_overlay_enabled(bool enabled) override;
    void set_shortcut_page(std::size_t page) override;
    core::Result<void> reregister_hotkeys(const settings::Settings& from, const settings::Settings& to,
                                          std::optional<std::size_t> changed) override;
    void make_recovery_sweep_due() override;
    void open_setup() override;
    void set_status(std::string text, bool is_error) override;

  private:
    // Borrowed, not owned: the App must outlive this host. A reference member also means a host
    // can be copied but not assigned.
    App& m_app;
};

}  // namespace app
