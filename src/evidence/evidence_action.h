#pragma once
// What a user does in the evidence picker and the evidence upload panel.
// Hit regions and keys carry it, the shell's command vocabulary holds it as
// it is, and `handle_evidence_action` (picker_commands.h) carries it out:
// each command a struct of its own payload, so an added command does not
// build until every visit over it handles it. Header only, as the
// interaction layer includes it.

#include <cstdint>
#include <variant>

#include "core/uuid.h"

namespace evidence {

// The commands of the evidence picker and upload panels.
namespace evidence_action {
struct OpenPicker {
    bool operator==(const OpenPicker&) const = default;
};
struct CancelPicker {
    bool operator==(const CancelPicker&) const = default;
};
struct UseSelection {
    bool operator==(const UseSelection&) const = default;
};
struct OpenLibraryClip {
    core::Uuid clip;
    bool operator==(const OpenLibraryClip&) const = default;
};
struct ToggleClip {
    core::Uuid clip;
    bool operator==(const ToggleClip&) const = default;
};
struct ChangePage {
    std::int64_t step = 0;  // -1: the page before, 1: the page after
    bool operator==(const ChangePage&) const = default;
};
struct SeekTo {
    std::uint64_t position_ms = 0;  // the preview position
    bool operator==(const SeekTo&) const = default;
};
struct SetTrimIn {
    bool operator==(const SetTrimIn&) const = default;
};
struct SetTrimOut {
    bool operator==(const SetTrimOut&) const = default;
};
struct ResetTrim {
    bool operator==(const ResetTrim&) const = default;
};
struct UseSelectionAndBrowse {
    bool operator==(const UseSelectionAndBrowse&) const = default;
};
struct PlayClip {
    bool operator==(const PlayClip&) const = default;
};
struct RetryUpload {
    bool operator==(const RetryUpload&) const = default;
};
struct BackToReview {
    bool operator==(const BackToReview&) const = default;
};
}  // namespace evidence_action

using EvidenceAction =
    std::variant<evidence_action::OpenPicker, evidence_action::CancelPicker, evidence_action::UseSelection,
                 evidence_action::OpenLibraryClip, evidence_action::ToggleClip, evidence_action::ChangePage,
                 evidence_action::SeekTo, evidence_action::SetTrimIn, evidence_action::SetTrimOut,
                 evidence_action::ResetTrim, evidence_action::UseSelectionAndBrowse, evidence_action::PlayClip,
                 evidence_action::RetryUpload, evidence_action::BackToReview>;

}  // namespace evidence
