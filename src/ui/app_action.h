#pragma once
// The shell's command vocabulary: every user action the shell performs.
// Hit targets, palette entries and the global shortcuts all produce an
// `AppAction`, and the shell's one dispatcher performs it. It lives with the
// interaction layer because hit targets carry it; a feature's commands
// travel in it as that feature's own type (the studio's, the review's, the
// settings', the evidence picker's, the workflow's messages).

#include <cstdint>
#include <string>
#include <variant>

#include "core/uuid.h"
#include "evidence/evidence_action.h"
#include "evidence_upload/cancellable_upload.h"
#include "media/edit_export.h"
#include "recording_tools/studio_command.h"
#include "review_tools/review_action.h"
#include "settings/settings_change.h"
#include "ui/page.h"
#include "update_state/update_state.h"
#include "workflow/drafts.h"
#include "workflow/workflow_state.h"

namespace ui {

// The evidence picker's and upload panels' commands are the evidence
// module's own; the interaction layer names them as its own.
namespace evidence_action = evidence::evidence_action;
using EvidenceAction = evidence::EvidenceAction;

namespace app_action {
struct SignIn {
    bool operator==(const SignIn&) const = default;
};
struct CancelSignIn {
    bool operator==(const CancelSignIn&) const = default;
};
struct SignOut {
    bool operator==(const SignOut&) const = default;
};
struct OpenProfile {
    bool operator==(const OpenProfile&) const = default;
};
struct OpenRedirect {
    bool operator==(const OpenRedirect&) const = default;
};
struct ManageSessions {
    bool operator==(const ManageSessions&) const = default;
};
struct ToggleRecording {
    bool operator==(const ToggleRecording&) const = default;
};
struct MarkMoment {
    bool operator==(const MarkMoment&) const = default;
};
struct ToggleTrainerHud {
    bool operator==(const ToggleTrainerHud&) const = default;
};
struct SaveReplay {
    bool operator==(const SaveReplay&) const = default;
};
struct ToggleOverlay {
    bool operator==(const ToggleOverlay&) const = default;
};
struct OpenClipsFolder {
    bool operator==(const OpenClipsFolder&) const = default;
};
struct RefreshRecordings {
    bool operator==(const RefreshRecordings&) const = default;
};
struct OpenLocalClip {
    core::Uuid clip;
    bool operator==(const OpenLocalClip&) const = default;
};
struct DiscardLocalClip {
    core::Uuid clip;
    bool operator==(const DiscardLocalClip&) const = default;
};
struct SavePanelClip {
    std::string clip_id;
    bool operator==(const SavePanelClip&) const = default;
};
struct PreviewPanelClip {
    std::string clip_id;
    bool operator==(const PreviewPanelClip&) const = default;
};
struct Workflow {
    workflow::WorkflowMessage message;
    bool operator==(const Workflow&) const = default;
};
struct Evidence {
    EvidenceAction action;
    bool operator==(const Evidence&) const = default;
};
struct RecordsView {
    RecordsViewCommand command;
    bool operator==(const RecordsView&) const = default;
};
struct OpenTrainingGuide {
    bool operator==(const OpenTrainingGuide&) const = default;
};
struct OpenRecordOnPanel {
    bool operator==(const OpenRecordOnPanel&) const = default;
};
struct OpenSignaturePad {
    bool operator==(const OpenSignaturePad&) const = default;
};
struct Review {
    review_tools::ReviewAction action;
    bool operator==(const Review&) const = default;
};
// The cancel of the upload the account's recovery file holds, as its
// confirmation asked about it: only that upload is cancelled.
struct CancelUnsubmittedUpload {
    evidence_upload::CancellableUpload upload;
    bool operator==(const CancelUnsubmittedUpload&) const = default;
};
// A report given back by a cancelled upload, offered on its own card and
// palette entry while its kind's one draft place is held: opens it, or asks
// first when the place is held.
struct ResumeGivenBackReport {
    core::Uuid key;
    bool operator==(const ResumeGivenBackReport&) const = default;
};
// The two answers to the question before a given-back report takes a held
// draft place: "Keep this report" opens the report and drops what held the
// place; "Keep draft" discards the given-back report.
enum class Keep : std::uint8_t { ThisReport, Draft };
// That question, and with `keep` its answer. The entries are what the
// question tells the two reports apart by (subject, step, clips), the
// subjects in the display form.
struct KeepGivenBackReport {
    core::Uuid key;
    workflow::ActionType kind = workflow::ActionType::CadetTraining;
    workflow::DraftEntry report;  // the given-back report's
    workflow::DraftEntry draft;   // the draft's that holds the place
    Keep keep = Keep::ThisReport;
    bool operator==(const KeepGivenBackReport&) const = default;
};
// A given-back report's file that does not load: its card and palette entry
// ask first, the confirmation's answer removes it.
enum class DiscardStep : std::uint8_t { Ask, Confirmed };
struct DiscardGivenBackReport {
    core::Uuid key;
    DiscardStep step = DiscardStep::Ask;
    bool operator==(const DiscardGivenBackReport&) const = default;
};
struct ReloadTrainingAccess {
    bool operator==(const ReloadTrainingAccess&) const = default;
};
// Closing the window or signing out while something the member typed could
// not be written (a lock held elsewhere, a full disk) when the wait for it
// ended: the question names what is not saved. `Retry` writes it again and
// goes on once it is written; `Anyway` goes on without it.
enum class Leaving : std::uint8_t { Quit, SignOut };
enum class UnsavedAnswer : std::uint8_t { Retry, Anyway };
struct LeaveUnsaved {
    Leaving leaving = Leaving::Quit;
    // What is not saved, as the subject of a sentence ("Your changes to
    // cadet training record 42").
    std::string unsaved;
    UnsavedAnswer answer = UnsavedAnswer::Anyway;
    bool operator==(const LeaveUnsaved&) const = default;
};

// The shell's own commands, which its targets, the palette and the global
// shortcuts name.
struct ShowPage {
    Page page = Page::Recorder;
    bool operator==(const ShowPage&) const = default;
};
struct ToggleCommandPalette {
    bool operator==(const ToggleCommandPalette&) const = default;
};
struct CloseCommandPalette {
    bool operator==(const CloseCommandPalette&) const = default;
};
// The palette's "Resume report upload".
struct ResumeReportUpload {
    bool operator==(const ResumeReportUpload&) const = default;
};
// The palette's "Cancel unsubmitted evidence upload": finds the account's
// cancellable batch and asks to confirm its `CancelUnsubmittedUpload`.
struct FindUnsubmittedUpload {
    bool operator==(const FindUnsubmittedUpload&) const = default;
};
// The in-game workspace on a page; with `toggle`, closes an open one.
struct ToggleWorkspace {
    Page page = Page::TrainerWorkspace;
    bool toggle = false;
    bool operator==(const ToggleWorkspace&) const = default;
};
struct CheckForUpdates {
    bool operator==(const CheckForUpdates&) const = default;
};
// Opens the download of the release offered when the button was drawn, only
// while that same version is still offered.
struct DownloadUpdate {
    update_state::Version version;
    bool operator==(const DownloadUpdate& o) const {
        return version.major == o.version.major && version.minor == o.version.minor && version.patch == o.version.patch;
    }
};
struct DismissUpdate {
    bool operator==(const DismissUpdate&) const = default;
};
struct MinimizeWindow {
    bool operator==(const MinimizeWindow&) const = default;
};
struct ToggleMaximize {
    bool operator==(const ToggleMaximize&) const = default;
};
// The close button: leaves the in-game workspace, else asks to quit.
struct CloseWindow {
    bool operator==(const CloseWindow&) const = default;
};
struct ChangeSetting {
    settings::SettingsChange change;
    bool operator==(const ChangeSetting&) const = default;
};
// The Overlay layout page's opacity buttons.
struct StepOverlayOpacity {
    std::int8_t step = 0;
    bool operator==(const StepOverlayOpacity&) const = default;
};
struct Studio {
    recording_tools::StudioCommand command;
    bool operator==(const Studio&) const = default;
};
}  // namespace app_action

using AppActionAlternatives = std::variant<
    app_action::SignIn, app_action::CancelSignIn, app_action::SignOut, app_action::OpenProfile,
    app_action::OpenRedirect, app_action::ManageSessions, app_action::ToggleRecording, app_action::MarkMoment,
    app_action::ToggleTrainerHud, app_action::SaveReplay, app_action::ToggleOverlay, app_action::OpenClipsFolder,
    app_action::RefreshRecordings, app_action::OpenLocalClip, app_action::DiscardLocalClip, app_action::SavePanelClip,
    app_action::PreviewPanelClip, app_action::Workflow, app_action::Evidence, app_action::RecordsView,
    app_action::OpenTrainingGuide, app_action::OpenRecordOnPanel, app_action::OpenSignaturePad, app_action::Review,
    app_action::CancelUnsubmittedUpload, app_action::ResumeGivenBackReport, app_action::KeepGivenBackReport,
    app_action::DiscardGivenBackReport, app_action::ReloadTrainingAccess, app_action::LeaveUnsaved,
    app_action::ShowPage, app_action::ToggleCommandPalette, app_action::CloseCommandPalette,
    app_action::ResumeReportUpload, app_action::FindUnsubmittedUpload, app_action::ToggleWorkspace,
    app_action::CheckForUpdates, app_action::DownloadUpdate, app_action::DismissUpdate, app_action::MinimizeWindow,
    app_action::ToggleMaximize, app_action::CloseWindow, app_action::ChangeSetting, app_action::StepOverlayOpacity,
    app_action::Studio>;

// The action is the variant itself (std::visit, get_if and index() take
// it), with its copy, move, destruction and comparison compiled once in
// app_action*.cpp: instantiated in every file that copies or compares an
// action, the variant's members over its 45 alternatives were most of the
// compile of the shell's files. Equality is by alternative and then by
// payload.
class AppAction : public AppActionAlternatives {
  public:
    using AppActionAlternatives::AppActionAlternatives;
    AppAction();
    AppAction(const AppAction& other);
    AppAction(AppAction&& other) noexcept;
    AppAction& operator=(const AppAction& other);
    AppAction& operator=(AppAction&& other) noexcept;
    ~AppAction();

    bool operator==(const AppAction& other) const;
};

}  // namespace ui
