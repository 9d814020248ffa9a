/*
 * Joins the array and its length, both defined in another translation unit, into a span that
 * copies nothing.
 */
#include "installer/embedded_icon.h"

#include <cstddef>

namespace installer::embedded {
extern const std::uint8_t emblem_png[];
extern const std::size_t emblem_png_size;
}  // namespace installer::embedded

namespace installer {

std::span<const std::uint8_t> embedded_icon_png() { return {embedded::emblem_png, embedded::emblem_png_size}; }

}  // namespace installer
