#pragma once
// Switching the main content page: what belongs to the page left behind
// (the palette, an open review, the studio's playback and name editor, the
// report's field focus and the records search) ends with it.

#include "app/app.h"
#include "ui/page.h"
#include "workflow/record_kinds.h"

namespace app {

// Switches the main content page (the per-page editing state with it); a
// report page also loads the training access it still lacks.
void show_page(App& app, ui::Page page);

// The report page that shows records of this kind.
ui::Page page_of_kind(workflow::ActionType type);

}  // namespace app
