#pragma once
// The report pages of the main window (Trainer workspace, Cadet training,
// Training, Personnel actions) painted from the App's state.

#include "app/app.h"
#include "paint/painter.h"
#include "ui/page.h"
#include "workflow_ui/page_environment.h"

namespace app {

// The read-only view of the App the report pages paint from, for one frame.
workflow_ui::PageEnvironment build_page_environment(const App& app);
// Paints a report page (the trainer view, the records home or an open
// review); other pages draw nothing here.
void draw_report_page(App& app, ui::Page page, ui::UiState& ui, paint::Painter& painter, float width, float height);

}  // namespace app
