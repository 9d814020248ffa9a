#pragma once
// A user action the shell performs. Hit regions, the command palette and
// the global shortcuts produce it; the shell's action dispatcher performs
// it. It lives with the interaction layer because hit targets carry it.

#include <cstdint>
#include <string>
#include <variant>

#include "core/uuid.h"
#include "review_tools/review_workspace.h"
#include "ui/page.h"
#include "workflow/workflow_state.h"

namespace ui {

// An action of the evidence picker and upload panels.
struct EvidenceAction {
    // The kinds the interaction layer itself makes.
    static constexpr std::uint8_t kSeekTo = 1;

    std::uint8_t kind = 0;
    core::Uuid clip;
    std::uint64_t position = 0;  // SeekTo: preview position in milliseconds
    bool operator==(const EvidenceAction&) const = default;
};

}  // namespace ui

namespace ui {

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
struct CancelUnsubmittedUpload {
    core::Uuid batch;
    bool operator==(const CancelUnsubmittedUpload&) const = default;
};
struct ReloadTrainingAccess {
    bool operator==(const ReloadTrainingAccess&) const = default;
};
}  // namespace app_action

// Equality is by variant and then by payload.
using AppAction =
    std::variant<app_action::SignIn, app_action::CancelSignIn, app_action::SignOut, app_action::OpenProfile,
                 app_action::OpenRedirect, app_action::ManageSessions, app_action::ToggleRecording,
                 app_action::MarkMoment, app_action::ToggleTrainerHud, app_action::SaveReplay,
                 app_action::ToggleOverlay, app_action::OpenClipsFolder, app_action::RefreshRecordings,
                 app_action::OpenLocalClip, app_action::DiscardLocalClip, app_action::SavePanelClip,
                 app_action::PreviewPanelClip, app_action::Workflow, app_action::Evidence, app_action::RecordsView,
                 app_action::OpenTrainingGuide, app_action::OpenRecordOnPanel, app_action::OpenSignaturePad,
                 app_action::Review, app_action::CancelUnsubmittedUpload, app_action::ReloadTrainingAccess>;

}  // namespace ui
