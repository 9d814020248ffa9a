#pragma once
// The signature pad: a modal dialog over the main window in which the
// member draws a signature, rendered to a PNG data URL for the form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace signature_pad {

struct Point {
    float x = 0;  // 0..1 across the drawing area
    float y = 0;
    bool operator==(const Point&) const = default;
};

using Stroke = std::vector<Point>;

inline constexpr std::uint32_t kMaxPoints = 2048;

struct SignaturePad {
    std::vector<Stroke> strokes;
    std::optional<std::string> message;
    std::uint32_t point_count = 0;
    bool drawing = false;
};

}  // namespace signature_pad
