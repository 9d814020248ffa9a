#pragma once
// The banner of the report home pages and the record wizard.

#include <string_view>

#include "paint/painter.h"
#include "workflow/record_kinds.h"

namespace workflow_ui {

void draw_bureau_header(paint::Painter& painter, paint::Rect rect, workflow::ActionType type, std::string_view title,
                        std::string_view subtitle);
void draw_bureau_watermark(paint::Painter& painter, paint::Rect rect, bool cadet, bool wide);

}  // namespace workflow_ui
