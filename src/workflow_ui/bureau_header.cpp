#include "workflow_ui/bureau_header.h"

namespace workflow_ui {

void draw_bureau_header(paint::Painter&, paint::Rect, workflow::ActionType, std::string_view, std::string_view) {}
void draw_bureau_watermark(paint::Painter&, paint::Rect, bool, bool) {}

}  // namespace workflow_ui
