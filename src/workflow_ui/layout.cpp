#include "workflow_ui/layout.h"

namespace workflow_ui {

std::size_t estimated_lines(std::string_view, float, float) { return 0; }  // TODO(layout)
void draw_scrollbar(ui::UiState&, paint::Painter&, paint::Rect, float, float) {}

}  // namespace workflow_ui
