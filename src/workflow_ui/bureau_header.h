#pragma once
// The banner of the report home pages and the record wizard.

#include <string_view>

#include "paint/painter.h"
#include "workflow/record_kinds.h"

namespace workflow_ui {

// What the banner's width and record kind decide.
struct BureauHeaderLook {
    bool cadet = false;
    bool wide = false;
    float badge_size = 65;
    float title_size = 29;
    float watermark_opacity = 0.09f;
    std::string_view bureau_name;
};
BureauHeaderLook bureau_header_look(paint::Rect rect, workflow::ActionType type);

void draw_bureau_header(paint::Painter& painter, paint::Rect rect, workflow::ActionType type, std::string_view title,
                        std::string_view subtitle);
void draw_bureau_watermark(paint::Painter& painter, paint::Rect rect, bool cadet, bool wide);

}  // namespace workflow_ui
