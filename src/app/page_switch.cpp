/*
 * Moves the app from one main page to another and maps a record kind to its report page. show_page
 * first ends the state tied to the old page, then applies the page change, and finally loads
 * training access if the target is a report page.
 */
#include "app/page_switch.h"

#include "app/current_window.h"
#include "app/report_messages.h"
#include "app/studio_control.h"
#include "recording_tools/studio_actions.h"
#include "ui/interaction.h"
#include "workflow/workflow_state.h"

namespace app {

void show_page(App& app, ui::Page page) {
    // Asking for the page already shown keeps its search, filter and focus, but still reaches the
    // access look-up below, so a failed look-up can be tried again.
    if (app.ui.page != page) {
        palette::close_palette(app.palette);
        if (review_tools::review_is_open(app.review)) review_tools::close_review(app.review);
        recording_tools::close_moment_name_editor(app.studio);
        stop_studio_playback_and_refresh(app);
        app.preferences.capturing_shortcut.reset();
        app.input.layout_drag.reset();
        (void)workflow::clear_field_focus(app.report_editor);
        app.records_view.search.clear();
        app.records_view.search_focused = false;
        app.records_view.filter = 0;
        ui::reset_records_scroll(app.records_view);
        // Raising the generation sets requests stamped with an older number apart from those of
        // the new page; the refresh still waiting is dropped with it.
        ++app.traffic.report_generation;
        app.traffic.scheduled_refresh.reset();
        // The page change itself, with its transition; the returned action
        // is always none for a page target.
        (void)ui::apply_ui_action(app.ui, ui::page_target(page));
        sync_ime_allowed(app);
    }
    if (ui::is_report_page(page)) load_training_access(app, AccessLoad::IfMissing);
}

ui::Page page_of_kind(workflow::ActionType type) {
    switch (type) {
        case workflow::ActionType::CadetTraining:
            return ui::Page::CadetTraining;
        case workflow::ActionType::NcoTraining:
        case workflow::ActionType::CoTraining:
            return ui::Page::Training;
        case workflow::ActionType::Promotion:
        case workflow::ActionType::Demotion:
        case workflow::ActionType::Reprimand:
            return ui::Page::PersonnelActions;
    }
    // Reached only by a value outside the listed kinds, so the function returns a page in that
    // case too.
    return ui::Page::PersonnelActions;
}

}  // namespace app
