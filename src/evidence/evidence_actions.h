#pragma once
// Carries out the evidence picker's and upload panel's commands: the rules
// of what each does to the open picker, and what it leaves to the shell
// (reading the library, writing the report, playing a clip, the upload run).
// The shell decides whether a command is accepted at all and runs the
// probes the picker asks for after each.

#include <cstddef>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/uuid.h"
#include "evidence/evidence_action.h"
#include "evidence/evidence_picker.h"
#include "evidence/picker_commands.h"
#include "evidence/selection.h"

namespace evidence {

// What the commands read beyond the picker.
struct PickerContext {
    // The local clip library, newest first.
    std::span<const PickerClip> library;
    // How many more clips the report takes.
    std::size_t remaining_slots = 0;
    // The report in the editor takes evidence now: a training report shown
    // as its form, or on the review sheet of an operation the record
    // permits. `may_open` also needs one of the report pages.
    bool may_open = false;
    bool may_apply = false;
    // The report shows its form (the panel's clips are chosen there).
    bool plain_form = false;
};

// What the shell does after a command.
namespace evidence_effect {
struct None {
    bool operator==(const None&) const = default;
};
// Opens a picker over the report's chosen clips, once the library is listed.
struct OpenPicker {
    bool operator==(const OpenPicker&) const = default;
};
// The picker closed; a picker still waiting for the library list gives up.
struct PickerClosed {
    bool operator==(const PickerClosed&) const = default;
};
// The picker closed with its selection, which the report takes; with
// `then_browse` the panel's clip choices open after it.
struct UseSelection {
    std::vector<Selection> selections;
    bool then_browse = false;
    bool operator==(const UseSelection&) const = default;
};
// The panel's clip choices of the report's form open.
struct BrowsePanelClips {
    bool operator==(const BrowsePanelClips&) const = default;
};
// The open clip plays in the system's player; a failure is the picker's
// message.
struct PlayClip {
    core::Uuid clip;
    bool operator==(const PlayClip&) const = default;
};
struct RetryUpload {
    bool operator==(const RetryUpload&) const = default;
};
struct BackToReview {
    bool operator==(const BackToReview&) const = default;
};
}  // namespace evidence_effect

using EvidenceEffect =
    std::variant<evidence_effect::None, evidence_effect::OpenPicker, evidence_effect::PickerClosed,
                 evidence_effect::UseSelection, evidence_effect::BrowsePanelClips, evidence_effect::PlayClip,
                 evidence_effect::RetryUpload, evidence_effect::BackToReview>;

// `picker` is none while the picker is closed; the commands on a clip do
// nothing then.
EvidenceEffect handle_evidence_action(std::optional<EvidencePicker>& picker, const PickerContext& context,
                                      const EvidenceAction& action);

}  // namespace evidence
