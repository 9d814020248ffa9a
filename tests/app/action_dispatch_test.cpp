// The dispatcher's guards: which actions it performs in which state of the
// application, as one table.

#include <gtest/gtest.h>

#include "shell_fixture.h"

#include <string>

#include "app/action_dispatch.h"
#include "app/input_handling.h"

namespace {

using shell_fixture::shell;
namespace a = app::app_action;

// The states the guards tell apart, in the order of the table's columns.
enum class State { SignedOut, Idle, Busy, Quitting };

void enter(State state) {
    app::App& app = *shell().app;
    app.quit_requested = false;
    app.panel_job.reset();
    if (state == State::SignedOut) {
        app.account.session.reset();
        return;
    }
    shell().sign_in_as_member();
    if (state == State::Busy) app.panel_job = app::PanelJob{app::PanelJobKind::Workflow, nullptr};
    if (state == State::Quitting) app.quit_requested = true;
}

TEST(ActionDispatch, GuardsTable) {
    struct Row {
        const char* name;
        app::AppAction action;
        // Performed or dropped, per state: signed out, signed in and idle,
        // a panel request in flight, a quit waiting.
        const char* performed;  // "P" performed, "-" dropped
    };
    const Row rows[] = {
        {"sign in", a::SignIn{}, "P---"},
        {"cancel sign-in", a::CancelSignIn{}, "PPP-"},
        {"sign out", a::SignOut{}, "-P--"},
        {"open the 428 page", a::OpenRedirect{}, "PPP-"},
        {"manage sessions", a::ManageSessions{}, "-PP-"},
        {"start or stop recording", a::ToggleRecording{}, "-PP-"},
        {"refresh recordings", a::RefreshRecordings{}, "-P--"},
        {"discard a clip", a::DiscardLocalClip{}, "-P--"},
        {"save a panel clip", a::SavePanelClip{"c1"}, "-P--"},
        {"preview a panel clip", a::PreviewPanelClip{"c1"}, "-P--"},
        {"a report message", a::Workflow{}, "-P--"},
        {"open the signature pad", a::OpenSignaturePad{}, "-P--"},
        {"a records list command", a::RecordsView{}, "-PP-"},
        {"the palette's upload cancel", a::FindUnsubmittedUpload{}, "-P--"},
        {"the in-game workspace", a::ToggleWorkspace{}, "-PP-"},
        {"show a page", a::ShowPage{ui::Page::Settings}, "PPPP"},
        {"the palette", a::ToggleCommandPalette{}, "PPPP"},
        {"close the window", a::CloseWindow{}, "PPPP"},
        {"check for updates", a::CheckForUpdates{}, "PPPP"},
        {"change a setting", a::ChangeSetting{}, "-PPP"},
        {"an opacity step", a::StepOverlayOpacity{}, "-PPP"},
    };
    const State states[] = {State::SignedOut, State::Idle, State::Busy, State::Quitting};
    for (const Row& row : rows) {
        std::string got;
        for (State state : states) {
            enter(state);
            got += app::action_allowed(*shell().app, row.action) ? 'P' : '-';
        }
        EXPECT_EQ(got, row.performed) << row.name;
    }
    enter(State::Idle);
}

// The title bar's drag zone holds the "Commands" button: a press on a hit
// target is never a drag.
TEST(TitleBar, APressOnAButtonIsNeverADrag) {
    const float w = 1020;
    const float commands_x = w - 257 + 50;
    ASSERT_TRUE(app::in_title_drag_zone(commands_x, 24, w));
    struct Case {
        const char* name;
        float x, y;
        bool on_target, confirmation_pending;
        bool drags;
    };
    const Case cases[] = {
        {"the empty title bar", 400, 24, false, false, true},
        {"the Commands button", commands_x, 24, true, false, false},
        {"a confirmation pending", 400, 24, false, true, false},
        {"left of the zone", 4, 24, false, false, false},
        {"the window buttons' strip", w - 140, 24, false, false, false},
        {"below the title bar", 400, 48, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::starts_title_drag(c.x, c.y, w, c.on_target, c.confirmation_pending), c.drags) << c.name;
}

}  // namespace
