#pragma once
// Drawings kept as pictures of their pixels, laid over later frames.
// Internal to the painter.

#include <cairo.h>

#include <functional>
#include <vector>

#include "paint/painter_cairo.h"

namespace paint::detail {

// Sets the clips again on a picture drawn in the frame's device coordinates
// (its device offset standing for where it lies on the frame).
void set_clips(cairo_t* cr, const std::vector<ClipShape>& clips);

// Draws with `draw` (in the painter's transform) what lies within `area`
// onto transparent pixels, under the clips that cut into the area, and lays
// that copy over the frame; kept in the fill layers from the drawing's
// second sighting on, so later frames only lay it. `key` names everything
// the drawing depends on but the transform and the clips, which are added
// to it. A drawing in a rounded card is kept too, and every frame, the first
// as well, lays a copy: drawn onto the frame through round clips it comes
// out one off in a few edge pixels. `key` must not be seven values long:
// the gradient fills' own keys are, in the same layers.
void draw_kept_under_clips(Painter& painter, Rect area, std::vector<double> key,
                           const std::function<void(cairo_t*)>& draw);

}  // namespace paint::detail
