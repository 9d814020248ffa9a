#pragma once
// Where a crisp one-device-pixel outline runs, for both backends.
// Internal to the painter.

#include <optional>

#include "paint/painter.h"

namespace paint::detail {

struct OutlineBox {
    double left, top, width, height, diameter;  // device pixels
};

// The rounded outline of `rect`, whose corners lie at (x0, y0) and (x1, y1)
// in device pixels: through the centres of the outermost pixels, so that a
// one-pixel pen covers exactly one row and one column. None when its arc
// diameter is not positive.
std::optional<OutlineBox> crisp_outline(Rect rect, float radius, double x0, double y0, double x1, double y1);

}  // namespace paint::detail
