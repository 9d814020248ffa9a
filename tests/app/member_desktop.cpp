#include "member_desktop.h"

namespace member_desktop {

namespace {
constexpr std::uint32_t kHeader = 0x131e2a;
}

Desktop::Desktop(const std::filesystem::path& browser) {
    std::filesystem::create_directories(data / "applications");
    testing_support::write_text(data / "applications" / "ostrel-test-browser.desktop",
                                "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.string() +
                                    " %u\nMimeType=x-scheme-handler/https;\n");
    testing_support::write_text(config / "mimeapps.list",
                                "[Default Applications]\nx-scheme-handler/https=ostrel-test-browser.desktop\n");
}

std::map<std::string, std::string> Desktop::environment(testing_support::DevPanel& panel) const {
    return {{"XDG_DATA_HOME", data.path().string()},
            {"XDG_CONFIG_HOME", config.path().string()},
            {"OSTREL_TEST_PANEL_CA", panel.ca_file().string()}};
}

std::optional<x_probe::WindowInfo> wait_for_main_window(x_probe::Connection& x, std::chrono::milliseconds limit) {
    return x_probe::wait_for(
        [&]() -> std::optional<x_probe::WindowInfo> {
            for (const auto& w : x.find_windows("Ostrel Companion")) {
                if (!w.dialog && x.pixel(w.x + 600, w.y + 20) == kHeader) return w;
            }
            return std::nullopt;
        },
        limit);
}

}  // namespace member_desktop
