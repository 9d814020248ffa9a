#pragma once
// The desktop's scale factor: the X resource Xft.dpi divided by 96. The
// toolkit reports no usable DPI under every X server, and Xft.dpi is what
// the desktop's own text rendering follows. On Windows it is the system's
// DPI divided by 96 (a window reads its own monitor's).

#include <optional>
#include <string_view>

namespace platform {

// The scale of the default display: Xft.dpi / 96, or 1.0 when the resource
// is absent, unreadable or out of range.
double display_scale_factor();

// Xft.dpi from the text of the RESOURCE_MANAGER property; none when absent
// or not a positive number. X11 only.
std::optional<double> parse_xft_dpi(std::string_view resources);

}  // namespace platform
