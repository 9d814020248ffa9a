// The dispatcher's guards: which actions it performs in which state of the
// application, as one table.

#include <gtest/gtest.h>

#include "shell_fixture.h"

#include <string>

#include "app/action_dispatch.h"
#include "app/evidence_submission.h"
#include "app/input_handling.h"
#include "evidence_upload/recovery_location.h"
#include "testing/temp_dir.h"
#include "workflow_ui/upload_status.h"

namespace {

using shell_fixture::shell;
namespace a = app::app_action;

// The states the guards tell apart, in the order of the table's columns.
enum class State { SignedOut, Idle, Busy, Quitting };

// Puts the shared application into one state. The quit flag and the running job are cleared first,
// so nothing carries over from the state before and the states can be entered in any order.
void enter(State state) {
    app::App& app = *shell().app;
    app.shutdown.quit_requested = false;
    app.traffic.panel_job.reset();
    if (state == State::SignedOut) {
        app.account.session.reset();
        // Returns before the sign-in below, which would create the session again.
        return;
    }
    shell().sign_in_as_member();
    // The job has a kind but nothing behind it: no request runs, and the guards see only that the
    // place is taken. Workflow is used so that the exception for review requests does not apply in
    // the table.
    if (state == State::Busy) app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Workflow, nullptr};
    if (state == State::Quitting) app.shutdown.quit_requested = true;
}

TEST(ActionDispatch, GuardsTable) {
    struct Row {
        const char* name;
        app::AppAction action;
        // Performed or dropped, per state: signed out, signed in and idle,
        // a panel request in flight, a quit waiting.
        const char* performed;  // "P" performed, "-" dropped
    };
    // Each string has one character for each State, in the order of the enum. "-PP-" for
    // recording, for example, means dropped when signed out, performed when idle or busy, and
    // dropped again once a quit waits. A new state needs a new character in each row.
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
        {"the palette's resume of a saved report", a::ResumeReportUpload{}, "-P--"},
        {"the card's retry upload", a::Evidence{ui::evidence_action::RetryUpload{}}, "-P--"},
        {"the card's back to review", a::Evidence{ui::evidence_action::BackToReview{}}, "-P--"},
        {"the in-game workspace", a::ToggleWorkspace{}, "-PP-"},
        // Leaving a review is never held up by its own slow frame decode.
        {"back to record (close the review)", a::Review{review_tools::review_action::Close{}}, "-PP-"},
        {"refresh the review", a::Review{review_tools::review_action::Refresh{}}, "-P--"},
        {"open a review while a report request runs", a::Review{review_tools::review_action::Open{}}, "-P--"},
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
            // Only the question is asked; the action is not performed, so a row such as "close the
            // window" changes nothing for the rows after it.
            got += app::action_allowed(*shell().app, row.action) ? 'P' : '-';
        }
        // The whole string is compared, so a failure prints all four columns and shows which state
        // differs.
        EXPECT_EQ(got, row.performed) << row.name;
    }
    // The shell is shared with the other tests, and the last state entered by the table was a
    // waiting quit.
    enter(State::Idle);
}

// Opening a review passes the busy guard only over a review request, whose
// late answer the workspace drops; over any other request it waits.
TEST(ActionDispatch, OpeningAReviewPassesOnlyAReviewRequest) {
    enter(State::Idle);
    app::App& app = *shell().app;
    const app::AppAction open = a::Review{review_tools::review_action::Open{}};
    const app::AppAction step = a::Review{review_tools::review_action::Step{}};
    // The same kind of job as the action. The table covers the opposite case, where a Workflow job
    // makes the same Open be dropped.
    app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Review, nullptr};
    EXPECT_TRUE(app::action_allowed(app, open));
    EXPECT_FALSE(app::action_allowed(app, step)) << "every other review action keeps the guard";
    // Another kind of request, so the exception ends here: it depends on the kind of the running
    // job and not only on the action.
    app.traffic.panel_job = app::PanelJob{app::PanelJobKind::SignIn, nullptr};
    EXPECT_FALSE(app::action_allowed(app, open));
    enter(State::Idle);
}

// A confirmed report with local recordings is refused, with a sentence and
// without starting anything, unless it can be uploaded and recovered.
TEST(EvidenceSubmission, RefusalsTable) {
    enter(State::Idle);
    app::App& app = *shell().app;
    testing_support::TempDir recovery_home;
    const auto location = evidence_upload::locate_report_recovery(core::Json(1001), recovery_home.path());
    ASSERT_TRUE(location.ok());
    // The request that passes the "confirmed" check: a mutation whose operation is Submit. All
    // rows but the last use it.
    const workflow::WorkflowRequest confirmed =
        workflow::WorkflowRequest::Mutation{"/cadet-trainings", "{}", core::Uuid::random_v4(),
                                            workflow::ReportOperation::Submit, workflow::ActionType::CadetTraining};
    // A fresh random id, so no recording in the library matches it.
    const core::Uuid gone = core::Uuid::random_v4();

    enum class Setup { Personnel, NoRecoveryStore, RecoveryFileWaiting, ClipGone, NotConfirmed };
    const struct {
        const char* name;
        Setup setup;
        const char* refusal;
    } rows[] = {
        {"a personnel action", Setup::Personnel, "Clips can only be uploaded from a training report."},
        {"no recovery store", Setup::NoRecoveryStore, "This account has no local upload recovery store."},
        {"an earlier upload waits", Setup::RecoveryFileWaiting,
         "Resume or discard the waiting evidence upload with the command palette before confirming a new one."},
        {"a clip no longer in the library", Setup::ClipGone,
         "A selected recording is missing. Go back to Evidence and replace it."},
        {"a look-up, not a confirmed report", Setup::NotConfirmed, "Confirm the report first."},
    };
    // Each row sets up every condition again and spoils one. The missing clip is selected in all
    // of them, so the other rows also show that their refusal comes before the search of the
    // library.
    for (const auto& row : rows) {
        app.report_editor.action_type =
            row.setup == Setup::Personnel ? workflow::ActionType::Promotion : workflow::ActionType::CadetTraining;
        app.report_editor.local_evidence = {{gone, std::nullopt}};
        if (row.setup == Setup::NoRecoveryStore) {
            app.account.recovery_location.reset();
        } else {
            app.account.recovery_location = *location;
        }
        // Removes the file an earlier row may have written; otherwise the rows after "an earlier
        // upload waits" would be refused for that reason. Removing a file that does not exist is
        // not an error.
        std::filesystem::remove(location->path);
        if (row.setup == Setup::RecoveryFileWaiting) {
            std::filesystem::create_directories(location->path.parent_path());
            // An empty JSON object is enough: the file counts as a waiting upload without holding
            // a usable job.
            testing_support::write_text(location->path, "{}");
        }
        const workflow::WorkflowRequest request =
            row.setup == Setup::NotConfirmed ? workflow::WorkflowRequest{workflow::WorkflowRequest::Record{501, true}}
                                             : confirmed;
        // The function returns the sentence when it refuses, so the comparison with a filled
        // optional also fails if the submission was started.
        EXPECT_EQ(app::start_report_submission(app, request), std::optional<std::string>(row.refusal)) << row.name;
        // A refusal must leave no trace: no running job, no kept upload and no card on the screen.
        EXPECT_FALSE(app.traffic.panel_job) << row.name;
        EXPECT_FALSE(app.evidence.pending_upload) << row.name;
        EXPECT_FALSE(app.evidence.panel_shown()) << row.name;
    }
    std::filesystem::remove(location->path);
    // The path lies in this test's temporary folder, which is gone once the test ends, while the
    // application is shared with the tests that follow.
    app.account.recovery_location.reset();
    app.report_editor.local_evidence.clear();
}

// "Retry upload" and the palette's resume with nothing saved, or while the
// panel asks us to wait, say so on the card; "Back to review" forgets the
// kept job and closes the card.
TEST(EvidenceSubmission, ResumeAndDiscardOfTheKeptJob) {
    enter(State::Idle);
    app::App& app = *shell().app;
    testing_support::TempDir recovery_home;
    app.account.recovery_location = *evidence_upload::locate_report_recovery(core::Json(1001), recovery_home.path());

    app::resume_saved_report(app);
    // The sentence is expected in two places, the card and the status line, and the latter must
    // also be marked as an error.
    EXPECT_EQ(app.evidence.upload_message, "There is no saved upload for this account.");
    EXPECT_EQ(app.status_line.text, "There is no saved upload for this account.");
    EXPECT_TRUE(app.status_line.is_error);
    EXPECT_FALSE(app.traffic.panel_job);

    // An empty job is enough, because the retry is refused before anything is uploaded.
    app.evidence.pending_upload = evidence_upload::EvidenceUploadJob{};
    app.evidence.upload_rows = {{"Clip", "Upload failed", 40}};
    // Thirty seconds from now, far longer than the test takes, so the cooldown is still running
    // when the retry is tried.
    app::extend_cooldown(app.traffic.cooldown, std::chrono::seconds(30), app::Clock::now());
    app::resume_saved_report(app);
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    // The text after it is left open.
    EXPECT_EQ(app.evidence.upload_message.rfind("The panel asked you to wait.", 0), 0u) << app.evidence.upload_message;
    EXPECT_TRUE(app.status_line.is_error);
    EXPECT_TRUE(app.evidence.pending_upload) << "a refused retry keeps the job";
    // Cleared by hand, as the cooldown would otherwise still hold for the tests that follow.
    app.traffic.cooldown = {};

    // Both the job and the card must go: a card left open would offer to retry a job that no
    // longer exists.
    app::discard_pending_upload(app);
    EXPECT_FALSE(app.evidence.pending_upload);
    EXPECT_FALSE(app.evidence.panel_shown());
    app.account.recovery_location.reset();
}

// The title bar's drag zone holds the "Commands" button: a press on a hit
// target is never a drag.
TEST(TitleBar, APressOnAButtonIsNeverADrag) {
    const float w = 1020;
    // With a width of 1020 this is x = 813.
    const float commands_x = w - 257 + 50;
    // Makes sure the button really lies inside the drag zone. If it did not, its row below would
    // pass because of the position and say nothing about hit targets.
    ASSERT_TRUE(app::in_title_drag_zone(commands_x, 24, w));
    struct Case {
        const char* name;
        float x, y;
        bool on_target, confirmation_pending;
        bool drags;
    };
    // The first row is the one that drags, and each other row changes the position or a single
    // flag. "A confirmation pending" uses the same point as the first row, so only the flag can
    // make the difference.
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
