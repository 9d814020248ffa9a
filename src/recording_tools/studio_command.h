#pragma once
// What a user does in the recording studio. The studio page's hit regions
// carry it, the shell's command vocabulary holds it as it is, and
// `handle_studio_command` carries it out: one type from the painter to the
// rules, each command a struct of its own payload, so an added command does
// not build until every visit over it handles it. Header only, as the
// interaction layer includes it.

#include <cstdint>
#include <variant>

#include "core/uuid.h"
#include "media/edit_export.h"

namespace recording_tools {

namespace studio_command {
struct SelectClip {
    core::Uuid clip;
    bool operator==(const SelectClip&) const = default;
};
struct ToggleCompareClip {
    core::Uuid clip;
    bool operator==(const ToggleCompareClip&) const = default;
};
struct SeekFraction {
    std::int64_t per_mille = 0;
    bool operator==(const SeekFraction&) const = default;
};
struct ShiftRightClip {
    std::int64_t ms = 0;
    bool operator==(const ShiftRightClip&) const = default;
};
struct SetIn {
    bool operator==(const SetIn&) const = default;
};
struct KeepRange {
    bool operator==(const KeepRange&) const = default;
};
struct ClearCuts {
    bool operator==(const ClearCuts&) const = default;
};
struct TogglePrivacyArea {
    media::PrivacyArea area;
    bool operator==(const TogglePrivacyArea&) const = default;
};
struct ClearBlur {
    bool operator==(const ClearBlur&) const = default;
};
struct ExportEdit {
    bool operator==(const ExportEdit&) const = default;
};
struct ExportComparison {
    bool operator==(const ExportComparison&) const = default;
};
struct ToggleComparisonPlayback {
    bool operator==(const ToggleComparisonPlayback&) const = default;
};
// Opens the name editor on the selected clip's moment at `at` (ms).
struct RenameMoment {
    std::int64_t at = 0;
    bool operator==(const RenameMoment&) const = default;
};
struct SaveMomentName {
    bool operator==(const SaveMomentName&) const = default;
};
struct CancelMomentName {
    bool operator==(const CancelMomentName&) const = default;
};
struct ClipsPage {
    std::int64_t page = 0;
    bool operator==(const ClipsPage&) const = default;
};
struct MomentsPage {
    std::int64_t page = 0;
    bool operator==(const MomentsPage&) const = default;
};
struct ToggleReplay {
    bool operator==(const ToggleReplay&) const = default;
};
struct ReplayLength {
    std::int64_t seconds = 0;
    bool operator==(const ReplayLength&) const = default;
};
struct SaveReplay {
    bool operator==(const SaveReplay&) const = default;
};
}  // namespace studio_command

using StudioCommand =
    std::variant<studio_command::SelectClip, studio_command::ToggleCompareClip, studio_command::SeekFraction,
                 studio_command::ShiftRightClip, studio_command::SetIn, studio_command::KeepRange,
                 studio_command::ClearCuts, studio_command::TogglePrivacyArea, studio_command::ClearBlur,
                 studio_command::ExportEdit, studio_command::ExportComparison, studio_command::ToggleComparisonPlayback,
                 studio_command::RenameMoment, studio_command::SaveMomentName, studio_command::CancelMomentName,
                 studio_command::ClipsPage, studio_command::MomentsPage, studio_command::ToggleReplay,
                 studio_command::ReplayLength, studio_command::SaveReplay>;

}  // namespace recording_tools
