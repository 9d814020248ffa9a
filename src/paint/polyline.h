#pragma once
// Freehand ink: a line through points with round caps and joins, so that
// a pen trace looks like one continuous stroke at every bend.

#include <span>

#include "core/result.h"
#include "paint/painter.h"

namespace paint {

struct PathPoint {
    float x = 0;
    float y = 0;
};

// The pen is `width` logical pixels wide. One point is a dot `width`
// across; no points draw nothing. The error names the graphics library's
// reason when the pass has failed (this call or an earlier one), so that a
// picture that must be complete can refuse a broken one.
core::Result<void> draw_round_polyline(Painter& painter, std::span<const PathPoint> points, float width, Color color);

}  // namespace paint
