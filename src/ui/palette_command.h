#pragma once
// A command of the command palette. It lives with the interaction layer
// because hit targets carry it; the palette itself is its own module.

#include <cstdint>

#include "core/uuid.h"
#include "ui/page.h"
#include "workflow/record_kinds.h"

namespace ui {

enum class PaletteCommandKind : std::uint8_t {
    Open = 0,
    Close = 1,
    GoToPage = 2,
    StartRecord = 3,
    ResumeDraft = 4,
    ToggleRecording = 5,
    MarkMoment = 6,
    ResumeReportUpload = 7,
    CancelUnsubmittedUpload = 8,
    OpenPanelRecord = 9,
    // A report given back by a cancelled upload that waits for its kind's
    // draft place.
    ResumeGivenBackReport = 10,
    // A given-back report's file that does not load: discarded after a
    // confirmation.
    DiscardGivenBackReport = 11,
};

// Only the payload of the command's kind is set; the rest stays default, so
// two commands are equal exactly when kind and own payload are.
struct PaletteCommand {
    PaletteCommandKind kind = PaletteCommandKind::Close;
    Page page = Page::Recorder;                                          // GoToPage
    workflow::ActionType action_type = workflow::ActionType::Promotion;  // StartRecord, ResumeDraft
    bool cadet = false;                                                  // OpenPanelRecord
    std::uint64_t record_number = 0;                                     // OpenPanelRecord
    core::Uuid report_key{};  // ResumeGivenBackReport, DiscardGivenBackReport
    bool operator==(const PaletteCommand&) const = default;

    static PaletteCommand plain(PaletteCommandKind kind) { return {kind}; }
    static PaletteCommand go_to(Page page) { return {PaletteCommandKind::GoToPage, page}; }
    static PaletteCommand start_record(workflow::ActionType type) {
        PaletteCommand c{PaletteCommandKind::StartRecord};
        c.action_type = type;
        return c;
    }
    static PaletteCommand resume_draft(workflow::ActionType type) {
        PaletteCommand c{PaletteCommandKind::ResumeDraft};
        c.action_type = type;
        return c;
    }
    static PaletteCommand resume_given_back(const core::Uuid& key) {
        PaletteCommand c{PaletteCommandKind::ResumeGivenBackReport};
        c.report_key = key;
        return c;
    }
    static PaletteCommand discard_given_back(const core::Uuid& key) {
        PaletteCommand c{PaletteCommandKind::DiscardGivenBackReport};
        c.report_key = key;
        return c;
    }
    static PaletteCommand open_panel_record(bool cadet, std::uint64_t number) {
        PaletteCommand c{PaletteCommandKind::OpenPanelRecord};
        c.cadet = cadet;
        c.record_number = number;
        return c;
    }
};

}  // namespace ui
