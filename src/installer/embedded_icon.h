#pragma once
// The community emblem (assets/emblem.png, 1024 x 1024), compiled in for
// the icon the desktop entries name.

#include <cstdint>
#include <span>

namespace installer {

std::span<const std::uint8_t> embedded_icon_png();

}  // namespace installer
