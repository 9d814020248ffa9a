// The guards of the shell's recording control and report messages, on an
// application object built as start-up builds it (its loop never runs).

#include <gtest/gtest.h>

#include "shell_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/account.h"
#include "app/action_dispatch.h"
#include "app/cooldown.h"
#include "app/current_window.h"
#include "app/evidence_submission.h"
#include "app/input_handling.h"
#include "app/main_window.h"
#include "app/recording_control.h"
#include "app/report_messages.h"
#include "app/run_app.h"
#include "app/status_line.h"
#include "evidence_upload/recovery_location.h"
#include "settings/app_data.h"
#include "testing/review_setup.h"
#include "testing/temp_dir.h"
#include "workflow/drafts.h"

namespace {

namespace wm = workflow::workflow_message;

using shell_fixture::shell;

}  // namespace

// The case sets the recorder's status, stop flag and frame count by hand, so no capture runs. The
// steps build on each other: a refused start, then a stop, then marks in a recording.
TEST(RecordingControl, RefusalsAndMarkedMoments) {
    app::App& app = *shell().app;
    app.recorder.recording_status = {};
    app.recorder.recorder_stop.reset();

    // No game on this X server: a shortcut stays silent, a button explains.
    app.status_line.text.clear();
    // The second argument says whether a shortcut asked. The text was cleared just before, so an
    // empty line here shows that the refusal wrote nothing.
    app::start_recording(app, true);
    EXPECT_EQ(app.status_line.text, "");
    app::start_recording(app, false);
    EXPECT_EQ(app.status_line.text, "Open Garry\u2019s Mod in windowed or borderless mode first.");
    EXPECT_TRUE(app.status_line.is_error);
    // A refused start leaves no stop flag behind, so the App does not look as if a recorder were
    // running.
    EXPECT_FALSE(app.recorder.recorder_stop);

    // A running recorder is stopped, once.
    app.recorder.recorder_stop = std::make_shared<std::atomic<bool>>(false);
    app.recorder.recording_status.kind = app::RecordingStatusKind::Recording;
    // With the status at Recording, the same call acts as a stop: it raises the shared flag for
    // the recorder to see and moves the status to Stopping.
    app::start_recording(app, false);
    EXPECT_TRUE(app.recorder.recorder_stop->load());
    EXPECT_EQ(app.recorder.recording_status.kind, app::RecordingStatusKind::Stopping);
    // A second press while the stop is under way must not start a new recording or change the
    // status.
    app::start_recording(app, false);
    EXPECT_EQ(app.recorder.recording_status.kind, app::RecordingStatusKind::Stopping);

    app.recorder.recording_status.kind = app::RecordingStatusKind::Recording;
    app.recorder.marks.clear();
    // One press: the recorded frame count when it comes, then the number of marks and the status
    // text expected after it. Marks are not cleared between rows, so the order of rows matters.
    struct Mark {
        std::uint32_t frames;
        std::size_t marks_after;
        std::string status;
    };
    // A mark's time is that of the last recorded frame at 30 frames a second, (frames - 1) * 1000
    // / 30 ms. One frame gives 0 ms, 7 give 200 ms, and 2000 give 66633 ms, shown as 01:06.6.
    const Mark steps[] = {
        {1, 1, "Moment marked at 00:00.0."},
        {7, 1, "Moment marked at 00:00.0."},     // 200 ms after the last: too close
        {2000, 2, "Moment marked at 01:06.6."},  // frame 1999
    };
    for (const auto& step : steps) {
        app.recorder.recorded_frames->store(step.frames);
        app::mark_moment(app);
        EXPECT_EQ(app.recorder.marks.size(), step.marks_after) << step.frames;
        EXPECT_EQ(app.status_line.text, step.status);
    }
    // Marks are kept in whole milliseconds. The division drops the remainder, so 1999000 / 30 is
    // 66633.
    EXPECT_EQ(app.recorder.marks.back(), 1999u * 1000 / 30);
    // Fills the list to its limit of 128 directly. The frame count still stands at 2000, 66633 ms
    // past these zero marks, so the refusal comes from the limit and not from the spacing rule.
    app.recorder.marks.assign(128, 0);
    app::mark_moment(app);
    EXPECT_EQ(app.status_line.text, "This clip has reached its moment limit.");
    // Takes back the hand-made recording, so that this App is not torn down in a state that claims
    // a running recorder.
    app.recorder.recording_status = {};
    app.recorder.recorder_stop.reset();
    app.recorder.marks.clear();
}

// One message is sent under three blocking states in turn: signed out, told to wait, and a request
// queued. Each block is lifted before the next is set, so each refusal has a single cause.
TEST(ReportMessages, GuardsComeBeforeTheEditor) {
    app::App& app = *shell().app;
    using workflow::WorkflowMessage;
    const auto choose_cadet = wm::ChooseActionType{workflow::ActionType::CadetTraining};

    // Drops the session alone, without the rest of the sign-out, to reach the first guard.
    app.account.session.reset();
    app::handle_report_message(app, choose_cadet);
    EXPECT_EQ(app.status_line.text, "Sign in with Ostrel to open personnel actions and training records.");
    EXPECT_TRUE(app.status_line.is_error);

    shell().sign_in_as_member();
    app::extend_cooldown(app.traffic.cooldown, std::chrono::seconds(5), app::Clock::now());
    // Remembered so that the check below can show that the refused message did not reach the
    // editor.
    const auto editor_before = app.report_editor.action_type;
    app::handle_report_message(app, choose_cadet);
    // The text ends with the time left, which depends on how fast the test runs, so the fixed
    // beginning alone is compared.
    EXPECT_TRUE(app.status_line.text.starts_with("The panel asked you to wait. Try again in ")) << app.status_line.text;
    EXPECT_EQ(app.report_editor.action_type, editor_before);
    // The wait must be over before the next step, or its refusal would hide the one for the queued
    // request.
    app.traffic.cooldown = {};

    // A held-back mutation makes every message wait for it.
    app.traffic.queued_request = workflow::WorkflowRequest(workflow::WorkflowRequest::Search{});
    // This guard is silent. The cooldown text must go first, or the empty check below would fail
    // on the old message.
    app.status_line.text.clear();
    app::handle_report_message(app, choose_cadet);
    EXPECT_EQ(app.status_line.text, "");
    app.traffic.queued_request.reset();

    // A message that needs no panel call works while signed in, and marks
    // the drafts as changed.
    app.account.draft_dirty = false;
    app::handle_report_message(app, wm::ShowStart{});
    EXPECT_TRUE(app.account.draft_dirty);
    EXPECT_TRUE(ui::is_report_page(app.ui.page));

    // Signing out forgets the account and goes back to the Recorder page.
    app::sign_out_locally(app);
    EXPECT_FALSE(app.account.session);
    EXPECT_EQ(app.ui.page, ui::Page::Recorder);
    // The flag was true just before the sign-out, so this shows that signing out clears it.
    EXPECT_FALSE(app.account.draft_dirty);
}

// The desktop's chooser is a stand-in zenity on PATH that answers with the
// path written beside it, or cancels when there is none. An error in the
// status line lasts until the next choice that works, and no longer.
TEST(ReportMessages, AChosenPngSignatureEndsTheErrorBeforeIt) {
    app::App& app = *shell().app;
    shell().sign_in_as_member();
    app.report_editor = workflow::WorkflowState(workflow::ActionType::CadetTraining);
    // Opens the choices for the signature field, the place in the editor from which a file is
    // chosen.
    app.report_editor.sheet = workflow::WorkflowSheet::Choices{"signatureData"};

    testing_support::TempDir files;
    testing_support::TempDir no_chooser;
    testing_support::TempDir chooser;
    testing_support::write_text(chooser / "zenity",
                                "#!/bin/sh\n[ -s \"$(dirname \"$0\")/answer\" ] || exit 1\n"
                                "cat \"$(dirname \"$0\")/answer\"\n");
    // The script is looked up on PATH by name and needs an execute bit to run. The add option
    // keeps the permission bits it already has.
    std::filesystem::permissions(chooser / "zenity", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // The length is given because the bytes hold zeros: without it the string would end at the
    // first one, after 8 of the 16 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    testing_support::write_text(files / "my signature.png", png);
    testing_support::write_text(files / "other.png", png + "more");
    // 500,016 bytes, above the limit of 475 KiB, which is 486,400 bytes.
    testing_support::write_text(files / "large.png", png + std::string(500'000, '\0'));

    const char* old_path = std::getenv("PATH");
    // Copied into a string because the setenv calls below may invalidate the pointer from getenv.
    // An unset PATH is taken as empty.
    const std::string saved_path = old_path ? old_path : "";
    // The status and label are those expected after the step, not what the step puts in.
    struct Step {
        const char* what;
        bool chooser_on_path;
        const char* answer;  // nullptr: the member cancels
        const char* status;
        const char* label;  // the signature's, nullptr while there is none
    };
    // The rows run in order on one editor. A file that is too large or a cancelled choice keeps
    // the signature chosen earlier, so the label carries over. The cancelled row follows an error
    // and still expects an empty status line.
    const Step steps[] = {
        {"no chooser", false, nullptr,
         "Could not show a file chooser: install zenity or kdialog to choose a PNG signature.", nullptr},
        {"chosen after that error", true, "my signature.png", "", "my signature.png"},
        {"too large", true, "large.png", "Select a PNG signature under 475 KiB.", "my signature.png"},
        {"cancelled", true, nullptr, "", "my signature.png"},
        {"too large again", true, "large.png", "Select a PNG signature under 475 KiB.", "my signature.png"},
        {"another chosen after that error", true, "other.png", "", "other.png"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Removes the answer of the row before, which would otherwise turn a cancel into a choice.
        // A missing file is no error here.
        std::filesystem::remove(chooser / "answer");
        if (step.answer) testing_support::write_text(chooser / "answer", (files / step.answer).string() + "\n");
        // The chooser's own tools (dirname, cat) are found after it.
        const std::string path = (step.chooser_on_path ? chooser : no_chooser).path().string() + ":/usr/bin:/bin";
        setenv("PATH", path.c_str(), 1);
        app::handle_report_message(app, wm::ChoosePngSignature{});
        // PATH is put back before the checks, since a failed ASSERT leaves the test at once and
        // would skip a later restore.
        setenv("PATH", saved_path.c_str(), 1);
        EXPECT_EQ(app.status_line.text, step.status);
        // The string_view makes this compare characters. Two plain const char pointers would be
        // compared by address.
        EXPECT_EQ(app.status_line.is_error, std::string_view(step.status) != "");
        if (step.label) {
            EXPECT_EQ(app.report_editor.signature_label, step.label);
            ASSERT_TRUE(app.report_editor.signature_data);
            // The text after the comma is how the eight bytes that open a PNG file look in base64,
            // so the file's content was stored and not its path.
            EXPECT_TRUE(app.report_editor.signature_data->starts_with("data:image/png;base64,iVBORw0KGgo"));
        } else {
            EXPECT_FALSE(app.report_editor.signature_data);
        }
    }
    app.report_editor = workflow::WorkflowState();
    app::sign_out_locally(app);
}

TEST(ReportInput, TypedTextGoesToTheRecordsSearchOrTheFocusedField) {
    app::App& app = *shell().app;
    shell().sign_in_as_member();
    // Typed text goes to a report page here, so the palette must be closed and a report page shown
    // before the first key.
    app.palette.open = false;
    app.ui.page = ui::Page::CadetTraining;
    app.report_editor = workflow::WorkflowState(workflow::ActionType::CadetTraining);
    app.report_editor.sheet = workflow::WorkflowSheet::Form{};

    // Nothing has the keyboard: typing changes nothing.
    app::handle_text_input(app, "zz");
    EXPECT_TRUE(app.records_view.search.empty());
    EXPECT_FALSE(app::report_text_entry_active(app));

    app.records_view.search_focused = true;
    EXPECT_TRUE(app::report_text_entry_active(app));
    EXPECT_TRUE(app::ime_allowed(app));
    app::handle_text_input(app, "#7");
    EXPECT_EQ(app.records_view.search, "#7");
    // The text has gone to one place: the search took it and no query field was created.
    EXPECT_FALSE(app.report_editor.fields.contains("query")) << "the search box wins over a focused field";

    // The member search field: typing schedules the search after the pause.
    app.records_view.search_focused = false;
    app.report_editor.focus = "query";
    app.account.draft_dirty = false;
    app.traffic.scheduled_refresh.reset();
    // Kept to show below that typing raises the generation.
    const auto generation = app.traffic.report_generation;
    // The first character is stored and marks the drafts as changed, but it is too short to
    // schedule a search.
    app::handle_text_input(app, "R");
    EXPECT_EQ(app.report_editor.fields["query"], "R");
    EXPECT_TRUE(app.account.draft_dirty);
    EXPECT_FALSE(app.traffic.scheduled_refresh) << "one character is not searched";
    // Taken before the call, so the due time is at least this plus the pause, however long the
    // call itself takes.
    const auto before = app::Clock::now();
    // The second letter makes the text long enough to search. The control byte after it must not
    // reach the field.
    app::handle_text_input(app, "o\x01");
    EXPECT_EQ(app.report_editor.fields["query"], "Ro") << "control characters are dropped";
    ASSERT_TRUE(app.traffic.scheduled_refresh);
    EXPECT_GE(app.traffic.scheduled_refresh->due, before + app::kSearchDebounce);
    // The scheduled search carries the generation current after the last key, which ties it to the
    // text as it now stands.
    EXPECT_EQ(app.traffic.scheduled_refresh->generation, app.traffic.report_generation);
    EXPECT_GT(app.traffic.report_generation, generation);

    // Away from the report pages the field does not take the keyboard.
    app.ui.page = ui::Page::Recorder;
    EXPECT_FALSE(app::report_text_entry_active(app));
    EXPECT_FALSE(app::ime_allowed(app));
    app.report_editor = workflow::WorkflowState();
    app.traffic.scheduled_refresh.reset();
    app::sign_out_locally(app);
}

// Whatever has the keyboard keeps the palette closed; a text field also lets
// the input method in, from the same rule.
TEST(CommandPalette, StaysClosedWhileSomethingElseHasTheMember) {
    app::App& app = *shell().app;
    shell().sign_in_as_member();
    palette::close_palette(app.palette);
    app.ui.page = ui::Page::CadetTraining;
    // One state that keeps the palette closed. The take function enters it and give_back undoes
    // it, so the states are tried one at a time. Lambdas without captures convert to these plain
    // function pointers.
    struct Case {
        const char* name;
        void (*take)(app::App&);
        void (*give_back)(app::App&);
        bool text_field;
    };
    // The pending confirmation is the one row that is not a text field: it blocks the palette but
    // does not let the input method in. Its clip id is random because the confirmation is not
    // carried out here.
    const Case cases[] = {
        {"a report field has the keyboard", [](app::App& a) { a.report_editor.focus = "query"; },
         [](app::App& a) { a.report_editor.focus.reset(); }, true},
        {"the records search has the keyboard", [](app::App& a) { a.records_view.search_focused = true; },
         [](app::App& a) { a.records_view.search_focused = false; }, true},
        {"a confirmation is pending",
         [](app::App& a) { a.ui.pending_confirmation = app::app_action::DiscardLocalClip{core::Uuid::random_v4()}; },
         [](app::App& a) { a.ui.pending_confirmation.reset(); }, false},
        {"a review text is being typed",
         [](app::App& a) { test_setup::review_fields(a.review).draft_text_active = true; },
         [](app::App& a) { test_setup::review_fields(a.review).draft_text_active = false; }, true},
    };
    for (const Case& c : cases) {
        c.take(app);
        EXPECT_EQ(app::text_field_active(app), c.text_field) << c.name;
        EXPECT_EQ(app::ime_allowed(app), c.text_field) << c.name;
        // The palette is closed at this point, so a toggle that was not refused would open it.
        app::toggle_command_palette(app);
        EXPECT_FALSE(app.palette.open) << c.name;
        c.give_back(app);
    }
    EXPECT_FALSE(app::ime_allowed(app));
    // The same toggle opens the palette once nothing holds the keyboard, so the refusals above
    // came from the states and not from the setup. The open palette then lets the input method in
    // itself.
    app::toggle_command_palette(app);
    EXPECT_TRUE(app.palette.open);
    EXPECT_TRUE(app::ime_allowed(app));
    palette::close_palette(app.palette);
    app::sign_out_locally(app);
}

#ifndef NDEBUG
// Workers get owned copies; one that touches the App stops the program in
// the builds the tests run.
TEST(ShellThreadDeathTest, AWorkerTouchingTheAppStops) {
    // In this style the child process starts the test program anew and runs this case up to the
    // death check, instead of going on from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    app::App& app = *shell().app;
    // The program stops in the child, so the App here is untouched. The join keeps the child
    // waiting for the worker; destroying a thread that is still joinable would end the program for
    // another reason.
    EXPECT_DEATH(std::thread([&app] { app::set_status(app, "from a worker"); }).join(), "off the UI thread");
    app::set_status(app, "from the UI thread");
    EXPECT_EQ(app.status_line.text, "from the UI thread");
}
#endif

TEST(SignOut, DraftsThatCannotBeWrittenAreKeptAndWrittenLater) {
    app::App& app = *shell().app;
    shell().sign_in_as_member();
    // The id 1001 is the one that sign_in_as_member gives the profile, so the store belongs to the
    // signed-in member.
    app.account.drafts_store =
        workflow::open_account_drafts(app.report_editor, core::Json(1001), settings::app_data_dir());
    ASSERT_TRUE(app.account.drafts_store);
    // The paths are copied now because they are needed after the sign-out, when the account's
    // store may no longer be there.
    const std::filesystem::path file = app.account.drafts_store->path;
    const std::filesystem::path folder = file.parent_path();
    // A reprimand being written, changed since the last save.
    app.report_editor = workflow::WorkflowState(workflow::ActionType::Reprimand);
    app.report_editor.sheet = workflow::WorkflowSheet::Form{};
    // The title serves as a marker, looked for in the written file at the end.
    app.report_editor.fields["title"] = "Late to drill";
    app.account.draft_dirty = true;
    // The drafts folder cannot be written: a file stands where it belongs.
    std::filesystem::remove_all(folder);
    // A plain file at the folder's path makes every write below it fail, whatever rights the user
    // running the tests has.
    testing_support::write_text(folder, "not a folder");

    app::sign_out_locally(app);
    EXPECT_FALSE(app.account.session);
    EXPECT_TRUE(app.report_editor.fields.empty()) << "the account's editor is gone from view";
    // Signing out goes ahead although the save failed. The drafts move to a list outside the
    // session, so they outlast the account's editor.
    ASSERT_EQ(app.account.unsaved_drafts.size(), 1u);
    app.status_line.text.clear();
    // The notice is checked apart from the sign-out: the line was cleared, so the text must come
    // from this call.
    app::note_unsaved_drafts(app);
    EXPECT_EQ(app.status_line.text, std::string(app::kDraftsKeptText));
    EXPECT_TRUE(app.status_line.is_error);

    // Still failing: kept.
    app::retry_unsaved_drafts(app);
    EXPECT_EQ(app.account.unsaved_drafts.size(), 1u);
    // Once the folder can be written, the next try writes what was typed.
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    app::retry_unsaved_drafts(app);
    EXPECT_TRUE(app.account.unsaved_drafts.empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(testing_support::read_text(file).find("Late to drill"), std::string::npos);
    app.status_line.text.clear();
    app.status_line.is_error = false;
}

TEST(UploadCancel, WaitsWhileAReportRequestIsQueued) {
    app::App& app = *shell().app;
    shell().sign_in_as_member();
    app.account.recovery_location =
        *evidence_upload::locate_report_recovery(core::Json(1001), settings::app_data_dir());
    ASSERT_TRUE(app.account.recovery_location);
    // A final request held back by the panel's wait may be this batch's own.
    app.traffic.queued_request = workflow::WorkflowRequest::Mutation{};
    // The batch id is random and has no tie to the queued request, so the cancel is held back
    // without the two having to match.
    app::start_upload_cancel(
        app, app::app_action::CancelUnsubmittedUpload{
                 {.batch = core::Uuid::random_v4(), .kind = evidence_upload::CancelKind::Batch, .comes_back = false}});
    EXPECT_FALSE(app.traffic.panel_job) << "no cancel starts while a report request waits to be sent";
    app.traffic.queued_request.reset();
    app::sign_out_locally(app);
}

TEST(ReportSubmission, OnlyAPlainRecoveryFileHoldsBackANewReport) {
    app::App& app = *shell().app;
    shell().sign_in_as_member();
    const evidence_upload::RecoveryLocation location =
        *evidence_upload::locate_report_recovery(core::Json(1001), settings::app_data_dir());
    app.account.recovery_location = location;
    std::filesystem::create_directories(location.path.parent_path());
    app.report_editor = workflow::WorkflowState(workflow::ActionType::CadetTraining);
    // The same request is submitted twice below. What changes between the tries is the entry at
    // the recovery path.
    const workflow::WorkflowRequest confirmed =
        workflow::WorkflowRequest::Mutation{"/cadet-trainings", "{}", core::Uuid::random_v4(),
                                            workflow::ReportOperation::Submit, workflow::ActionType::CadetTraining};
    // The panel asks us to wait, so a report that may start is kept, not run.
    app::extend_cooldown(app.traffic.cooldown, std::chrono::minutes(5), app::Clock::now());

    testing_support::write_text(location.path, "a saved report");
    // A returned text is the reason for a refusal; nullopt means that the report was accepted.
    EXPECT_EQ(app::start_report_submission(app, confirmed),
              std::optional<std::string>("Resume or discard the waiting evidence upload with the command palette "
                                         "before confirming a new one."));
    EXPECT_FALSE(app.evidence.pending_upload);
    // The path must be free, since create_symlink fails when something already stands there.
    std::filesystem::remove(location.path);
    const std::filesystem::path elsewhere = location.path.parent_path() / "elsewhere.json";
    testing_support::write_text(elsewhere, "someone else's file");
    // The target is a plain file that exists, so a check that followed the link would refuse the
    // report. The entry itself has to be examined.
    std::filesystem::create_symlink(elsewhere, location.path);
    EXPECT_EQ(app::start_report_submission(app, confirmed), std::nullopt) << "a link is no saved report of ours";
    // The accepted report is held here until the wait ends, while the refused one left this empty.
    EXPECT_TRUE(app.evidence.pending_upload);

    // Removing a link leaves its target in place, so the other file needs a removal of its own.
    std::filesystem::remove(location.path);
    std::filesystem::remove(elsewhere);
    app.traffic.cooldown = app::Cooldown{};
    app::discard_pending_upload(app);
    app::sign_out_locally(app);
}

// The Recorder and Recordings pages read these from their view: the
// shortcut texts of a bound record and overlay shortcut, and the account
// limit of the panel's evidence library.
TEST(CaptureView, CarriesTheShortcutTextsAndTheAccountLimit) {
    app::App& app = *shell().app;
    // Kept so that the settings can be put back after the shortcuts have been replaced.
    const auto saved = app.preferences.settings.bindings;
    // Slot 0 holds the record shortcut and slot 1 the overlay shortcut. An empty slot gives no
    // text at all, not an empty one.
    app.preferences.settings.bindings[0] = settings::Binding{settings::kModCtrl | settings::kModShift, 0x78};  // F9
    app.preferences.settings.bindings[1].reset();
    capture_ui::CaptureView view = app::build_capture_view(app);
    EXPECT_EQ(view.record_shortcut, std::optional<std::string>("Ctrl + Shift + F9"));
    EXPECT_EQ(view.overlay_shortcut, std::nullopt);
    app.preferences.settings.bindings[1] = settings::Binding{settings::kModAlt, 0x79};  // F10
    view = app::build_capture_view(app);
    EXPECT_EQ(view.overlay_shortcut, std::optional<std::string>("Alt + F10"));
    app.preferences.settings.bindings = saved;

    shell().sign_in_as_member();
    app.clips.panel_library = {api::Clip{"clip_1", "Range day", 1'048'576, core::now_utc(), false}};
    // 250 MiB in bytes. The view must carry the number unchanged, next to a library of one clip.
    app.clips.panel_limit_bytes = 262'144'000;
    view = app::build_capture_view(app);
    // Stops the case when there is no library, as the checks below read through it.
    ASSERT_TRUE(view.library);
    EXPECT_EQ(view.library->limit_bytes, 262'144'000u);
    EXPECT_EQ(view.library->clips.size(), 1u);
    app.account.session.reset();
    app.clips.panel_library.clear();
    app.clips.panel_limit_bytes = 0;
}
