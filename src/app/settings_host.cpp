#include "app/settings_host.h"

#include <chrono>
#include <thread>

#include "app/account.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "installer/dispatch.h"

namespace app {

namespace {

// How soon the wait for setup sees setup's end, or the shell's.
constexpr auto kSetupWaitPoll = std::chrono::milliseconds(100);

}  // namespace

settings::Settings& AppSettingsHost::current_settings() { return m_app.preferences.settings; }
const std::optional<std::filesystem::path>& AppSettingsHost::settings_path() const {
    return m_app.preferences.settings_path;
}
std::optional<std::size_t>& AppSettingsHost::capturing_shortcut() { return m_app.preferences.capturing_shortcut; }
void AppSettingsHost::set_overlay_enabled(bool enabled) { m_app.overlay.overlay_enabled = enabled; }
void AppSettingsHost::set_shortcut_page(std::size_t page) { m_app.preferences.shortcut_page = page; }

core::Result<void> AppSettingsHost::reregister_hotkeys(const settings::Settings& from, const settings::Settings& to,
                                                       std::optional<std::size_t> changed) {
    return reregister_shortcuts(m_app, from, to, changed);
}

void AppSettingsHost::make_recovery_sweep_due() { m_app.timers.next_recovery_sweep = Clock::now(); }

void AppSettingsHost::open_setup() {
    if (m_app.environment.setup_running) return;
    auto child = installer::open_setup_from_app();
    if (!child) return set_error_status(m_app, child.error().message);
    m_app.environment.setup_running = true;
    // Waits for setup on a worker; the shell learns of its end by the event.
    // Setup runs as long as the member uses it, maybe longer than we do: at
    // the shell's end the wait ends with the workers, and setup goes on.
    auto process = std::make_shared<platform::ChildProcess>(std::move(child).value());
    start_worker(
        m_app, "the wait for setup",
        [proxy = m_app.proxy.clone(), process, &workers = m_app.workers] {
            while (!process->try_wait()) {
                if (workers.ending()) {
                    process->let_run();
                    return;
                }
                std::this_thread::sleep_for(kSetupWaitPoll);
            }
            (void)proxy.post(app_event::SetupExited{});
        },
        [this](std::string error) {
            set_error_status(m_app, std::move(error));
            return app_event::SetupExited{};
        });
}

void AppSettingsHost::set_status(std::string text, bool is_error) {
    if (is_error) {
        app::set_error_status(m_app, std::move(text));
    } else {
        app::set_status(m_app, std::move(text));
    }
}

}  // namespace app
