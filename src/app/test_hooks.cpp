/*
 * Gives clickable targets a readable name and, in builds with OSTREL_TEST_HOOKS, lets a test
 * follow the running program from outside. describe_target picks the text for a target and hands
 * nested actions to the describe functions above it. The publish functions write what is on screen
 * as JSON to paths taken from environment variables, and do nothing where the variable is unset or
 * empty. note_handled_input feeds the counters that go out with the frame number, so a test can
 * wait until its input was handled and a later frame was shown. Without the macro the hooks have
 * empty bodies, so callers need no conditions of their own.
 */
#include "app/test_hooks.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "app/app_action.h"
#include "core/json.h"
#include "core/json_file.h"
#include "core/overloaded.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "review_tools/review_workspace.h"
#include "settings/settings_change.h"
#include "workflow/record_kinds.h"

namespace app {

namespace {

using core::Overloaded;

// Spelled out by hand because C++ offers no enumerator names at run time. The switch has no
// default, so a compiler that checks enum switches can point out a page added without a name.
std::string_view page_name(ui::Page page) {
    switch (page) {
        case ui::Page::Recorder:
            return "Recorder";
        case ui::Page::Recordings:
            return "Recordings";
        case ui::Page::RecordingStudio:
            return "RecordingStudio";
        case ui::Page::TrainerWorkspace:
            return "TrainerWorkspace";
        case ui::Page::CadetTraining:
            return "CadetTraining";
        case ui::Page::Training:
            return "Training";
        case ui::Page::RecentActions:
            return "RecentActions";
        case ui::Page::PersonnelActions:
            return "PersonnelActions";
        case ui::Page::Settings:
            return "Settings";
        case ui::Page::OverlayLayout:
            return "OverlayLayout";
    }
    // Reached only by a value that matches none of the cases; it keeps the function from running
    // off its end.
    return "?";
}

// "studio:SelectClip:<uuid>", "studio:SeekFraction:500",
// "studio:TogglePrivacyArea:0,0,430,340", "studio:SaveReplay".
std::string describe_studio_command(const recording_tools::StudioCommand& command) {
    namespace c = recording_tools::studio_command;
    // Builds the form with one number: "SeekFraction" and 500 give "studio:SeekFraction:500".
    const auto number = [](std::string_view name, std::int64_t value) {
        return "studio:" + std::string(name) + ":" + std::to_string(value);
    };
    // std::visit needs the same return type from all handlers. A bare literal would be deduced as
    // const char*, hence the explicit std::string on those that return one. No handler is generic,
    // so a new command without its own line here fails to compile.
    return std::visit(
        Overloaded{
            [](const c::SelectClip& s) { return "studio:SelectClip:" + s.clip.hyphenated(); },
            [](const c::ToggleCompareClip& t) { return "studio:ToggleCompareClip:" + t.clip.hyphenated(); },
            [&](const c::SeekFraction& s) { return number("SeekFraction", s.per_mille); },
            [&](const c::ShiftRightClip& s) { return number("ShiftRightClip", s.ms); },
            [](const c::SetIn&) -> std::string { return "studio:SetIn"; },
            [](const c::KeepRange&) -> std::string { return "studio:KeepRange"; },
            [](const c::ClearCuts&) -> std::string { return "studio:ClearCuts"; },
            [](const c::TogglePrivacyArea& t) {
                // Edges in the order left, top, right, bottom. Commas join them so that the area
                // stays one field between the colons.
                return "studio:TogglePrivacyArea:" + std::to_string(t.area.left) + "," + std::to_string(t.area.top) +
                       "," + std::to_string(t.area.right) + "," + std::to_string(t.area.bottom);
            },
            [](const c::ClearBlur&) -> std::string { return "studio:ClearBlur"; },
            [](const c::ExportEdit&) -> std::string { return "studio:ExportEdit"; },
            [](const c::ExportComparison&) -> std::string { return "studio:ExportComparison"; },
            [](const c::ToggleComparisonPlayback&) -> std::string { return "studio:ToggleComparisonPlayback"; },
            [&](const c::RenameMoment& r) { return number("RenameMoment", r.at); },
            [](const c::SaveMomentName&) -> std::string { return "studio:SaveMomentName"; },
            [](const c::CancelMomentName&) -> std::string { return "studio:CancelMomentName"; },
            [&](const c::ClipsPage& p) { return number("ClipsPage", p.page); },
            [&](const c::MomentsPage& p) { return number("MomentsPage", p.page); },
            [](const c::ToggleReplay&) -> std::string { return "studio:ToggleReplay"; },
            [&](const c::ReplayLength& r) { return number("ReplayLength", r.seconds); },
            [](const c::SaveReplay&) -> std::string { return "studio:SaveReplay"; },
        },
        command);
}

// Names the kind alone; describe_target adds the page for GoToPage. The views refer to string
// literals, so they stay valid after the return.
std::string_view palette_name(ui::PaletteCommandKind kind) {
    using K = ui::PaletteCommandKind;
    switch (kind) {
        case K::Open:
            return "Open";
        case K::Close:
            return "Close";
        case K::GoToPage:
            return "GoToPage";
        case K::StartRecord:
            return "StartRecord";
        case K::ResumeDraft:
            return "ResumeDraft";
        case K::ToggleRecording:
            return "ToggleRecording";
        case K::MarkMoment:
            return "MarkMoment";
        case K::ResumeReportUpload:
            return "ResumeReportUpload";
        case K::CancelUnsubmittedUpload:
            return "CancelUnsubmittedUpload";
        case K::OpenPanelRecord:
            return "OpenPanelRecord";
        case K::ResumeGivenBackReport:
            return "ResumeGivenBackReport";
        case K::DiscardGivenBackReport:
            return "DiscardGivenBackReport";
    }
    return "?";
}

// Only the command's name is given, not its payload: two regions that select different categories
// both read "records:SelectCategory", and a test must tell them apart by position.
std::string_view records_command_name(const ui::RecordsViewCommand& command) {
    namespace c = ui::records_view_command;
    return std::visit(Overloaded{
                          [](const c::SelectCategory&) { return std::string_view("SelectCategory"); },
                          [](const c::StartSearch&) { return std::string_view("StartSearch"); },
                          [](const c::CycleFilter&) { return std::string_view("CycleFilter"); },
                          [](const c::ClearSearch&) { return std::string_view("ClearSearch"); },
                          [](const c::Scroll&) { return std::string_view("Scroll"); },
                      },
                      command);
}

// "review:SeekMoment:drill-1:2000", "review:PrepareChange:COMMENT:0": the
// action and the payload it carries.
std::string describe_review(const review_tools::ReviewAction& action) {
    namespace ra = review_tools::review_action;
    // Brings its own leading colon, unlike the helpers that build a whole name, so it can follow a
    // name or another payload: "Step" with 5000 gives "Step:5000". The auto parameter lets it take
    // the different number types of the actions.
    const auto number = [](auto value) { return ":" + std::to_string(value); };
    // The prefix is added once, outside the visit, so the handlers return only the part after
    // "review:".
    return "review:" +
           std::visit(
               Overloaded{
                   [](const ra::Open&) { return std::string("Open"); },
                   [](const ra::Close&) { return std::string("Close"); },
                   [](const ra::Refresh&) { return std::string("Refresh"); },
                   [](const ra::SelectSection& select) {
                       // Uses the section's label, so rewording that label also changes the name a
                       // test has to look for.
                       return "SelectSection:" + std::string(review_tools::review_section_label(select.section));
                   },
                   [](const ra::OpenClip& open) { return "OpenClip:" + open.clip_id; },
                   [&](const ra::SeekMoment& seek) { return "SeekMoment:" + seek.clip_id + number(seek.at_ms); },
                   [&](const ra::Step& step) { return "Step" + number(step.delta_ms); },
                   [](const ra::TogglePlayback&) { return std::string("TogglePlayback"); },
                   [](const ra::SelectCriterion& select) { return "SelectCriterion:" + select.id; },
                   [&](const ra::SelectTrainer& select) { return "SelectTrainer" + number(select.trainer_id); },
                   [&](const ra::PrepareChange& prepare) {
                       // The change type comes first and its target id second, so changes of one
                       // type on different targets keep different names.
                       return "PrepareChange:" + std::string(review_tools::review_change_type_name(prepare.type())) +
                              number(prepare.target_id());
                   },
                   [](const ra::EditDraftText&) { return std::string("EditDraftText"); },
                   [](const ra::CancelChange&) { return std::string("CancelChange"); },
                   [](const ra::ConfirmChange&) { return std::string("ConfirmChange"); },
                   [](const ra::RetryPending&) { return std::string("RetryPending"); },
                   [&](const ra::Scroll& scroll) { return "Scroll" + number(scroll.delta_pixels); },
               },
               action);
}

// "workflow:FocusField:query", "workflow:ChooseActionType:CADET_TRAINING":
// the message and the field, index, number, kind or operation it carries.
std::string describe_message(const workflow::WorkflowMessage& message) {
    namespace m = workflow::workflow_message;
    // Takes views but returns a new string. Passing the temporary from std::to_string is therefore
    // fine: it lives until the call has finished, and nothing refers to it afterwards.
    const auto with = [](std::string_view name, std::string_view payload) {
        return "workflow:" + std::string(name) + ":" + std::string(payload);
    };
    // Kinds and operations are given by their wire_name and choices by their index. What the
    // member typed is not part of any text.
    return std::visit(
        Overloaded{
            [&](const m::ChooseActionType& c) { return with("ChooseActionType", workflow::wire_name(c.type)); },
            [](const m::ShowStart&) -> std::string { return "workflow:ShowStart"; },
            [](const m::CloseSheet&) -> std::string { return "workflow:CloseSheet"; },
            [&](const m::GoToStep& g) { return with("GoToStep", std::to_string(g.step)); },
            [](const m::ChangeMember&) -> std::string { return "workflow:ChangeMember"; },
            [&](const m::PickSearchResult& p) { return with("PickSearchResult", std::to_string(p.index)); },
            [&](const m::ToggleSection& t) { return with("ToggleSection", t.section); },
            [&](const m::FocusField& f) { return with("FocusField", f.field); },
            [&](const m::OpenChoices& o) { return with("OpenChoices", o.field); },
            [&](const m::PickChoice& p) { return with("PickChoice", std::to_string(p.index)); },
            [&](const m::ToggleCheck& t) { return with("ToggleCheck", t.field); },
            [](const m::SearchMembers&) -> std::string { return "workflow:SearchMembers"; },
            [](const m::RecheckRoute&) -> std::string { return "workflow:RecheckRoute"; },
            [&](const m::OpenRecordNumber& o) { return with("OpenRecordNumber", std::to_string(o.number)); },
            [](const m::ShowOpenRecord&) -> std::string { return "workflow:ShowOpenRecord"; },
            [&](const m::ChooseOperation& c) { return with("ChooseOperation", workflow::wire_name(c.operation)); },
            [&](const m::ReviewOperation& r) { return with("ReviewOperation", workflow::wire_name(r.operation)); },
            [](const m::ConfirmOperation&) -> std::string { return "workflow:ConfirmOperation"; },
            [](const m::RetryLastRequest&) -> std::string { return "workflow:RetryLastRequest"; },
            [](const m::ChoosePngSignature&) -> std::string { return "workflow:ChoosePngSignature"; },
            [](const m::ClearFocus&) -> std::string { return "workflow:ClearFocus"; },
        },
        message);
}

// "evidence:<command>", with the clip id or the position where the command
// carries one.
std::string describe_evidence_action(const ui::EvidenceAction& action) {
    namespace e = ui::evidence_action;
    // ChangePage keeps only the direction of its step: -3 reads ":-1", while 4 reads ":1". SeekTo
    // carries its full position, so seek targets at different positions differ.
    return std::visit(
        Overloaded{
            [](const e::OpenPicker&) -> std::string { return "evidence:OpenPicker"; },
            [](const e::CancelPicker&) -> std::string { return "evidence:CancelPicker"; },
            [](const e::UseSelection&) -> std::string { return "evidence:UseSelection"; },
            [](const e::OpenLibraryClip& o) { return "evidence:OpenLibraryClip:" + o.clip.hyphenated(); },
            [](const e::ToggleClip& t) { return "evidence:ToggleClip:" + t.clip.hyphenated(); },
            [](const e::ChangePage& c) { return std::string("evidence:ChangePage") + (c.step < 0 ? ":-1" : ":1"); },
            [](const e::SeekTo& s) { return "evidence:SeekTo:" + std::to_string(s.position_ms); },
            [](const e::SetTrimIn&) -> std::string { return "evidence:SetTrimIn"; },
            [](const e::SetTrimOut&) -> std::string { return "evidence:SetTrimOut"; },
            [](const e::ResetTrim&) -> std::string { return "evidence:ResetTrim"; },
            [](const e::UseSelectionAndBrowse&) -> std::string { return "evidence:UseSelectionAndBrowse"; },
            [](const e::PlayClip&) -> std::string { return "evidence:PlayClip"; },
            [](const e::RetryUpload&) -> std::string { return "evidence:RetryUpload"; },
            [](const e::BackToReview&) -> std::string { return "evidence:BackToReview"; },
        },
        action);
}

// "settings:CaptureShortcut:1", "settings:RestoreDefaults".
std::string describe_setting_change(const settings::SettingsChange& change) {
    namespace c = settings::settings_change;
    // One helper serves pages, action indices, days and percentages, as all of them are taken as
    // std::size_t: "OverlayOpacity" with 80 gives "settings:OverlayOpacity:80".
    const auto number = [](std::string_view name, std::size_t value) {
        return "settings:" + std::string(name) + ":" + std::to_string(value);
    };
    // The toggles without a payload do not say which way they switch; the name is the same whether
    // the setting is on or off.
    return std::visit(
        Overloaded{
            [&](const c::ShortcutPage& p) { return number("ShortcutPage", p.page); },
            [&](const c::CaptureShortcut& a) { return number("CaptureShortcut", a.action); },
            [&](const c::ClearShortcut& a) { return number("ClearShortcut", a.action); },
            [&](const c::ToggleShortcut& a) { return number("ToggleShortcut", a.action); },
            [&](const c::RetryShortcut& a) { return number("RetryShortcut", a.action); },
            [](const c::CancelShortcutCapture&) -> std::string { return "settings:CancelShortcutCapture"; },
            [](const c::RestoreDefaults&) -> std::string { return "settings:RestoreDefaults"; },
            [](const c::ToggleOverlayOnLaunch&) -> std::string { return "settings:ToggleOverlayOnLaunch"; },
            [](const c::ToggleReduceMotion&) -> std::string { return "settings:ToggleReduceMotion"; },
            [&](const c::RecoveryRetention& r) { return number("RecoveryRetention", r.days); },
            [](const c::OpenSetup&) -> std::string { return "settings:OpenSetup"; },
            [&](const c::ToggleOverlayWidget& w) { return number("ToggleOverlayWidget", w.widget); },
            [&](const c::OverlayOpacity& o) { return number("OverlayOpacity", o.percent); },
            [](const c::ResetOverlayLayout&) -> std::string { return "settings:ResetOverlayLayout"; },
        },
        change);
}

// The number tells one slider from another; it is the target's discriminator, not the value the
// slider stands at.
std::string slider_name(std::uint64_t slot) { return "target:SliderValue:" + std::to_string(slot); }

// Wrapped workflow, evidence, review and settings actions return the nested text as it is, with
// that family's prefix. Studio commands get "action:" in front, so SaveReplay reads
// "action:studio:SaveReplay" here but "studio:SaveReplay" when it comes from a RecordingTool
// target. ShowPage gives the same "page:" text as a GoToPage target, so the two cannot be told
// apart by name.
std::string describe_action(const AppAction& action) {
    namespace a = ui::app_action;
    return std::visit(
        Overloaded{
            [](const a::SignIn&) -> std::string { return "action:SignIn"; },
            [](const a::CancelSignIn&) -> std::string { return "action:CancelSignIn"; },
            [](const a::SignOut&) -> std::string { return "action:SignOut"; },
            [](const a::OpenProfile&) -> std::string { return "action:OpenProfile"; },
            [](const a::OpenRedirect&) -> std::string { return "action:OpenRedirect"; },
            [](const a::ManageSessions&) -> std::string { return "action:ManageSessions"; },
            [](const a::ToggleRecording&) -> std::string { return "action:ToggleRecording"; },
            [](const a::MarkMoment&) -> std::string { return "action:MarkMoment"; },
            [](const a::ToggleTrainerHud&) -> std::string { return "action:ToggleTrainerHud"; },
            [](const a::SaveReplay&) -> std::string { return "action:SaveReplay"; },
            [](const a::ToggleOverlay&) -> std::string { return "action:ToggleOverlay"; },
            [](const a::OpenClipsFolder&) -> std::string { return "action:OpenClipsFolder"; },
            [](const a::RefreshRecordings&) -> std::string { return "action:RefreshRecordings"; },
            [](const a::OpenLocalClip& o) { return "action:OpenLocalClip:" + o.clip.hyphenated(); },
            [](const a::DiscardLocalClip& d) { return "action:DiscardLocalClip:" + d.clip.hyphenated(); },
            [](const a::SavePanelClip& s) { return "action:SavePanelClip:" + s.clip_id; },
            [](const a::PreviewPanelClip& p) { return "action:PreviewPanelClip:" + p.clip_id; },
            [](const a::Workflow& w) { return describe_message(w.message); },
            [](const a::Evidence& e) { return describe_evidence_action(e.action); },
            [](const a::RecordsView& r) { return "records:" + std::string(records_command_name(r.command)); },
            [](const a::OpenTrainingGuide&) -> std::string { return "action:OpenTrainingGuide"; },
            [](const a::OpenRecordOnPanel&) -> std::string { return "action:OpenRecordOnPanel"; },
            [](const a::OpenSignaturePad&) -> std::string { return "action:OpenSignaturePad"; },
            [](const a::Review& r) { return describe_review(r.action); },
            [](const a::CancelUnsubmittedUpload&) -> std::string { return "action:CancelUnsubmittedUpload"; },
            [](const a::ResumeGivenBackReport&) -> std::string { return "action:ResumeGivenBackReport"; },
            [](const a::KeepGivenBackReport& k) -> std::string {
                // One action type stands for both answers, so the name has to carry the choice;
                // anything but ThisReport reads as keeping the draft.
                return k.keep == a::Keep::ThisReport ? "action:KeepGivenBackReport"
                                                     : "action:KeepDraftOverGivenBackReport";
            },
            [](const a::DiscardGivenBackReport& d) -> std::string {
                // Asking and confirming share a type as well. Only the Confirmed step gets the
                // plain name, so a test cannot take the first click for the discard itself.
                return d.step == a::DiscardStep::Confirmed ? "action:DiscardGivenBackReport"
                                                           : "action:AskToDiscardGivenBackReport";
            },
            [](const a::ReloadTrainingAccess&) -> std::string { return "action:ReloadTrainingAccess"; },
            [](const a::LeaveUnsaved& l) -> std::string {
                // Anything but Retry reads as leaving.
                return l.answer == a::UnsavedAnswer::Retry ? "action:RetryUnsaved" : "action:LeaveUnsaved";
            },
            [](const a::ShowPage& s) { return "page:" + std::string(page_name(s.page)); },
            [](const a::ToggleCommandPalette&) -> std::string { return "action:ToggleCommandPalette"; },
            [](const a::CloseCommandPalette&) -> std::string { return "action:CloseCommandPalette"; },
            [](const a::ResumeReportUpload&) -> std::string { return "action:ResumeReportUpload"; },
            [](const a::FindUnsubmittedUpload&) -> std::string { return "action:FindUnsubmittedUpload"; },
            [](const a::ToggleWorkspace& w) { return "action:ToggleWorkspace:" + std::string(page_name(w.page)); },
            [](const a::CheckForUpdates&) -> std::string { return "action:CheckForUpdates"; },
            [](const a::DownloadUpdate&) -> std::string { return "action:DownloadUpdate"; },
            [](const a::DismissUpdate&) -> std::string { return "action:DismissUpdate"; },
            [](const a::MinimizeWindow&) -> std::string { return "action:MinimizeWindow"; },
            [](const a::ToggleMaximize&) -> std::string { return "action:ToggleMaximize"; },
            [](const a::CloseWindow&) -> std::string { return "action:CloseWindow"; },
            [](const a::ChangeSetting& c) { return describe_setting_change(c.change); },
            [](const a::StepOverlayOpacity&) -> std::string { return "action:StepOverlayOpacity"; },
            [](const a::Studio& s) { return "action:" + describe_studio_command(s.command); },
        },
        action);
}

#ifdef OSTREL_TEST_HOOKS
// What the main window has handled of a person's input so far.
struct HandledInput {
    std::uint64_t releases = 0;    // pointer button releases
    std::uint64_t wheels = 0;      // wheel turns
    std::uint64_t characters = 0;  // code points of committed text
};
// Totals for the life of the process, raised in note_handled_input and not reset. A test compares
// two readings instead of expecting a fixed number. These are plain integers without a lock, so
// the counting and the publishing must happen on one thread.
HandledInput g_handled;
// Goes up once for each publish_hit_regions call, whether or not a file is written.
std::uint64_t g_frames = 0;

// Written every frame: no flush to disk (a test reads it from the page
// cache), only the rename that keeps a reader from seeing half a file.
void publish_frame(const std::string& path) {
    // Put together by hand because it holds nothing but numbers, which need no escaping:
    // {"frame":12,"releases":1,"wheels":0,"characters":5}.
    const std::string text = "{\"frame\":" + std::to_string(g_frames) +
                             ",\"releases\":" + std::to_string(g_handled.releases) +
                             ",\"wheels\":" + std::to_string(g_handled.wheels) +
                             ",\"characters\":" + std::to_string(g_handled.characters) + "}";
    // The variable's text is taken as UTF-8 and converted, so a folder name outside ASCII also
    // works where the system's own path encoding differs.
    const std::filesystem::path target = platform::path_from_utf8(path);
    std::filesystem::path temporary = target;
    // Appends to the whole name, so frames.json is first written as frames.json.part. Being in the
    // same folder, it can be renamed without crossing to another volume.
    temporary += ".part";
    {
        // The inner block closes the stream before the rename; Windows would normally refuse to
        // rename a file that is still open.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        // flush hands the text to the system, so a failed open or write shows here. The previous
        // file then stays in place and the next frame tries again.
        if (!(file << text).flush()) return;
    }
    // Replacing, which a plain rename does not do on Windows.
    (void)platform::rename_replacing(temporary, target);
}
#endif

}  // namespace

// The text before the first colon tells the family of the target and what follows narrows it down.
// The name need not be unique: several regions on screen may share one.
std::string describe_target(const ui::UiTarget& target) {
    namespace t = ui::target;
    // The confirmation wrappers put their own prefix before the action's name, so the button that
    // asks reads "confirm:action:SignOut" and one that answers reads "answer:action:SignOut".
    return std::visit(Overloaded{
                          [](const t::None&) -> std::string { return "none"; },
                          [](const t::Palette& p) {
                              // Built in steps because a single kind has something to add:
                              // "palette:Close" stands alone, while going to the settings gives
                              // "palette:GoToPage:Settings".
                              std::string text = "palette:" + std::string(palette_name(p.command.kind));
                              if (p.command.kind == ui::PaletteCommandKind::GoToPage)
                                  text += ":" + std::string(page_name(p.command.page));
                              return text;
                          },
                          [](const t::RecordingTool& r) { return describe_studio_command(r.command); },
                          [](const t::LayoutWidget&) -> std::string { return "target:LayoutWidget"; },
                          [](const t::PreviewState&) -> std::string { return "target:PreviewState"; },
                          [](const t::SliderValue& s) { return slider_name(s.discriminator); },
                          [](const t::Action& a) { return describe_action(a.action); },
                          [](const t::GoToPage& g) { return "page:" + std::string(page_name(g.page)); },
                          [](const t::SelectTab& s) { return "target:SelectTab:" + std::to_string(s.tab); },
                          [](const t::PreviousListPage&) -> std::string { return "target:PreviousListPage"; },
                          [](const t::NextListPage&) -> std::string { return "target:NextListPage"; },
                          [](const t::AskConfirmation& a) { return "confirm:" + describe_action(a.action); },
                          [](const t::CancelConfirmation&) -> std::string { return "target:CancelConfirmation"; },
                          [](const t::ConfirmPending&) -> std::string { return "target:ConfirmPending"; },
                          [](const t::AnswerPending& a) { return "answer:" + describe_action(a.action); },
                          [](const t::NoticeDetail& d) -> std::string {
                              // A notice with a text opens the detail and one without closes it;
                              // the text itself is left out of the name.
                              return d.text ? "target:NoticeDetail:open" : "target:NoticeDetail:close";
                          },
                      },
                      target.value());
}

void publish_hit_regions(const ui::UiState& ui, double scale) {
#ifdef OSTREL_TEST_HOOKS
    // Counted before the variables are looked at, so the number keeps pace with the frames even
    // when nothing is published.
    ++g_frames;
    // Read again for each frame; an unset or empty variable turns this part off without touching
    // the frame counter below.
    if (const auto path = platform::env_var("OSTREL_TEST_HIT_REGIONS"); path && !path->empty()) {
        core::Json regions = core::Json::array();
        // Keeps the order of ui.hit_regions, so regions that overlap or share a name can still be
        // told apart by their place in the array.
        for (const ui::HitRegion& region : ui.hit_regions) {
            // Multiplies by the scale, so a region at x 100 with a scale of 1.5 is written as 150.
            regions.push_back(core::Json{{"target", describe_target(region.target)},
                                         {"x", region.x * scale},
                                         {"y", region.y * scale},
                                         {"width", region.width * scale},
                                         {"height", region.height * scale}});
        }
        // The dump may fail, so the result is read only after ok() has been tested.
        auto text = core::dump_json(regions, core::JsonForm::Compact);
        // Frames repeat their regions: the file changes only with them.
        static std::string last;
        // The tests run from cheap to costly, and the disk is reached only for a changed text.
        // last is updated only after a successful write; a failed one therefore still counts as a
        // change and is tried again on the next frame.
        if (text.ok() && *text != last && core::write_file_atomically(*path, *text).ok()) last = std::move(*text);
    }
    // Last, so that a test which saw this frame's number reads its regions.
    if (const auto frames = platform::env_var("OSTREL_TEST_FRAMES"); frames && !frames->empty()) {
        // Written for each frame, even when the regions stayed the same, as the number itself is
        // what a waiting test looks for.
        publish_frame(*frames);
    }
#else
    (void)ui;
    (void)scale;
#endif
}

// True means that the event was counted. In builds without the hooks it is false throughout, so a
// caller must not use the result to decide whether input was handled.
bool note_handled_input(const platform::WindowEvent& event) {
#ifdef OSTREL_TEST_HOOKS
    if (const auto* mouse = std::get_if<platform::window_event::MouseInput>(&event)) {
        // A press is not counted: a click is complete only with its release, and counting both
        // would give two for one click.
        if (mouse->state != platform::ButtonState::Released) return false;
        ++g_handled.releases;
        return true;
    }
    if (std::holds_alternative<platform::window_event::Wheel>(event)) {
        // One for each event, however far the wheel turned.
        ++g_handled.wheels;
        return true;
    }
    if (const auto* text = std::get_if<platform::window_event::TextCommitted>(&event)) {
        for (const char c : text->text) {
            // In UTF-8 the bytes after the first of a character have 10 as their top bits, and
            // those are skipped. "é" is C3 A9: C3 masked with C0 gives C0 and counts, A9 gives 80
            // and does not, so the total rises by one. A letter followed by a separate combining
            // accent counts as two.
            if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++g_handled.characters;
        }
        return true;
    }
    return false;
#else
    (void)event;
    return false;
#endif
}

void publish_upload_status(const std::vector<evidence_upload::ClipStatusRow>& rows, std::string_view message) {
#ifdef OSTREL_TEST_HOOKS
    // Looked up before any JSON is built, so a test build run without this variable does no
    // further work here.
    const auto path = platform::env_var("OSTREL_TEST_UPLOAD_STATUS");
    if (!path || path->empty()) return;
    core::Json listed = core::Json::array();
    // The rows keep the caller's order, so a test can go by position when two clips have the same
    // title.
    for (const auto& row : rows)
        listed.push_back(core::Json{{"title", row.title}, {"status", row.status}, {"percent", row.percent}});
    auto text =
        core::dump_json(core::Json{{"rows", listed}, {"message", std::string(message)}}, core::JsonForm::Compact);
    // Kept between calls and separate from the variable of the same name in the other publishers,
    // so a change in one file does not hide a change in another.
    static std::string last;
    // An unchanged text is not written again, so the file's time tells when the rows or the
    // message last changed.
    if (!text.ok() || *text == last) return;
    // Remembered only when the write succeeded; otherwise the next call with the same rows would
    // be taken for a repeat and the file would stay behind.
    if (core::write_file_atomically(*path, *text).ok()) last = std::move(*text);
#else
    (void)rows;
    (void)message;
#endif
}

void publish_shown_texts(std::string_view status, bool status_is_error, const std::optional<std::string>& signature,
                         std::string_view signature_label, std::string_view summary) {
#ifdef OSTREL_TEST_HOOKS
    const auto path = platform::env_var("OSTREL_TEST_SHOWN");
    if (!path || path->empty()) return;
    // A missing signature is written as null and not as an empty string, so a test can tell "none"
    // from a value that is there but blank.
    const core::Json shown{{"status", std::string(status)},
                           {"statusIsError", status_is_error},
                           {"signature", signature ? core::Json(*signature) : core::Json(nullptr)},
                           {"signatureLabel", std::string(signature_label)},
                           {"summary", std::string(summary)}};
    auto text = core::dump_json(shown, core::JsonForm::Compact);
    static std::string last;
    // Checks the dump first, as a failed one has no text to compare or write.
    if (!text.ok() || *text == last) return;
    // Takes over the text only after the write went through, so a failure is retried on the next
    // call.
    if (core::write_file_atomically(*path, *text).ok()) last = std::move(*text);
#else
    (void)status;
    (void)status_is_error;
    (void)signature;
    (void)signature_label;
    (void)summary;
#endif
}

// Marks a named point in a flow where a test can have the process end abruptly. Without the hooks
// the body is empty and the call has no effect, which is why the parameter is marked as possibly
// unused.
void test_boundary([[maybe_unused]] std::string_view boundary) {
#ifdef OSTREL_TEST_HOOKS
    const auto kill_at = platform::env_var("OSTREL_TEST_KILL_AT");
    // The names must match exactly, and an unset variable matches none. Renaming a boundary at its
    // call therefore also means changing the tests that set it, or the process simply runs on.
    if (kill_at && *kill_at == boundary) platform::kill_current_process();
#endif
}

}  // namespace app
