#include "platform/display_scale.h"

#include <X11/Xlib.h>

#include <charconv>
#include <cmath>
#include <string>

namespace platform {

std::optional<double> parse_xft_dpi(std::string_view resources) {
    // The property holds "name:\tvalue" lines; the last Xft.dpi wins, as in
    // the X resource manager.
    std::optional<double> dpi;
    std::size_t start = 0;
    while (start <= resources.size()) {
        std::size_t end = resources.find('\n', start);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view line = resources.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        if (name != "Xft.dpi") continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        double parsed = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (ec == std::errc() && ptr == value.data() + value.size() && std::isfinite(parsed) && parsed > 0) {
            dpi = parsed;
        } else {
            dpi.reset();
        }
    }
    return dpi;
}

double display_scale_factor() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1.0;
    const char* resources = XResourceManagerString(display);
    // No value reads as 0, which the bounds below refuse.
    const double dpi = resources ? parse_xft_dpi(resources).value_or(0.0) : 0.0;
    XCloseDisplay(display);
    // Beyond 4x (384 dpi) a value is more likely a typo than a screen.
    if (dpi < 24 || dpi > 384) return 1.0;
    return dpi / 96.0;
}

}  // namespace platform
