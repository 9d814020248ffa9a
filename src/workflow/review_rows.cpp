/*
 * Turns the open record's JSON into labelled text rows and ranks labels for sorting. Rows are
 * first collected from the record's action and training objects through one table of members, then
 * the reviewer feedback, the review route and the recordings follow. A last pass puts the labels
 * and values into display form. Duplicates are dropped while the table is read, so they are
 * compared in the text form from before that pass.
 */
#include "workflow/review_rows.h"

#include <algorithm>
#include <utility>

#include "core/json_read.h"
#include "workflow/field_choices.h"
#include "workflow/panel_json.h"
#include "workflow/record_permissions.h"

namespace workflow {

namespace {

struct ShownMember {
    std::string_view member;
    std::string_view label;
};

// The order here is the order of the rows within one source. "reviewerFeedback" and "feedback"
// share a label, so equal texts fold into one row while different texts both stay.
constexpr ShownMember shown_members[] = {
    {"actionType", "Action"},
    {"status", "Status"},
    {"stage", "Approval stage"},
    {"title", "Title"},
    {"cadetName", "Cadet"},
    {"targetUserName", "Subject"},
    {"targetUserId", "Subject ID"},
    {"sourceRegimentId", "Source regiment"},
    {"targetRegimentId", "Destination regiment"},
    {"requestedRankId", "Resulting rank"},
    {"severity", "Severity"},
    {"trainerRegimentId", "Trainer regiment"},
    {"trainingDate", "Training date"},
    {"reason", "Reason"},
    {"summary", "Summary"},
    {"notes", "Notes"},
    {"evidenceNotes", "Evidence notes"},
    {"linkedPromotionId", "Linked promotion"},
    {"reviewerFeedback", "Reviewer feedback"},
    {"amendmentReason", "Amendment requested"},
    {"feedback", "Reviewer feedback"},
};

// The pointer leads into `object` and lasts no longer than it does. A member holding JSON null is
// still returned, not nullptr.
const core::Json* member_of(const core::Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Labels without a place of their own share rank 3, so neither of two such labels is less than the
// other.
int label_rank(std::string_view label) {
    if (label == "Subject") return 0;
    if (label == "Current rank") return 1;
    if (label == "Proposed rank") return 2;
    return 3;
}

}  // namespace

static std::vector<SummaryRow> collect_record_review_rows(const WorkflowState& state) {
    std::vector<SummaryRow> rows;
    const core::Json& record = state.record;
    if (!record.is_object()) return rows;

    // For cadet training both entries are the same "training" object, and the second pass adds
    // nothing because its rows are already there. For other kinds the action's rows come before
    // those of a training object.
    const core::Json* sources[] = {
        member_of(record, state.action_type == ActionType::CadetTraining ? "training" : "action"),
        member_of(record, "training"),
    };
    for (const core::Json* source : sources) {
        if (!source || !source->is_object()) continue;
        for (const auto& shown : shown_members) {
            auto text = json_display_text(member_of(*source, shown.member));
            if (!text) continue;
            SummaryRow row{std::string(shown.label), std::move(*text)};
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(std::move(row));
        }
    }

    // This text is read from the top level of the record, not from the sources above, and the
    // first of the three members found is used. Its line feeds are kept.
    if (auto text = json_display_text(first_present(record, {"reviewerFeedback", "feedback", "amendmentReason"}),
                                      core::LineFeeds::Keep)) {
        rows.push_back({"Reviewer feedback", std::move(*text)});
    }
    if (auto route = reviewer_mode_text(state)) rows.push_back({"Review route", std::move(*route)});
    for (const auto& clip : attached_clip_ids(state)) {
        std::optional<std::string> text;
        // A clip may be an object or a bare value. {"id": "c7"} shows as "c7" through its member,
        // and a plain "c7" through the fallback below.
        if (clip.is_object()) text = json_display_text(first_present(clip, {"name", "id", "clipId"}));
        if (!text) text = json_display_text(clip);
        if (text) rows.push_back({"Recording", std::move(*text)});
    }
    return rows;
}

bool review_label_order(std::string_view a, std::string_view b) { return label_rank(a) < label_rank(b); }

std::vector<SummaryRow> build_record_review_rows(const WorkflowState& state) {
    auto rows = collect_record_review_rows(state);
    // Read on screen: panel texts in the one display form.
    for (auto& row : rows) {
        row.label = shown_text(row.label, core::LineFeeds::Drop);
        row.value = shown_text(row.value, core::LineFeeds::Keep);
    }
    return rows;
}

}  // namespace workflow
