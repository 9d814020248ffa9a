// The review document reader over any bytes, as a panel answer: the member
// "review" read (from the text straight, agreeing with its JSON tree, and
// the event reader under it agreeing with the JSON library's parser event
// for event), checked against the request and pruned, then applied to an
// open workspace. A document that reads must read the same again, its texts
// must display without control or direction characters, and a change
// prepared on it must either be refused with a sentence or write as JSON.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_check.h"
#include "json_events_agree.h"
#include "review_tools/change_body.h"
#include "review_tools/display_text.h"
#include "review_tools/review_jobs.h"
#include "testing/review_setup.h"

namespace {

void check_displayed(std::string_view text) {
    const std::string line = review_tools::review_display_line(text);
    const std::string paragraph = review_tools::review_display_paragraph(text);
    FUZZ_CHECK(core::count_chars(line) <= review_tools::review_line_limit);
    FUZZ_CHECK(core::count_chars(paragraph) <= review_tools::review_paragraph_limit);
    for (const std::string* shown : {&line, &paragraph}) {
        std::size_t pos = 0;
        while (pos < shown->size()) {
            const char32_t c = core::next_char(*shown, pos);
            FUZZ_CHECK(!review_tools::is_bidi_control(c));
            FUZZ_CHECK(c == U'\n' || !core::is_control_char(c));
        }
    }
}

void try_changes(const review_tools::Snapshot& snapshot) {
    for (std::uint8_t type = 0; type < 8; ++type) {
        review_tools::ReviewDraft draft;
        draft.change_type = static_cast<review_tools::ReviewChangeType>(type);
        draft.revision = snapshot.revision;
        draft.text = "7.5";
        if (!snapshot.clips.empty()) {
            draft.clip_id = snapshot.clips.front().id;
            draft.at_ms = snapshot.clips.front().duration_ms / 2;
        }
        if (!snapshot.criteria.empty()) draft.criterion_id = snapshot.criteria.front().id;
        if (!snapshot.trainers.empty()) draft.trainer = snapshot.trainers.front().id;
        if (!snapshot.comments.empty()) draft.target_id = snapshot.comments.front().id;
        const auto body = review_tools::build_review_change(draft, snapshot);
        if (!body.ok()) {
            FUZZ_CHECK(!body.error().message.empty() && body.error().message.size() < 200);
            continue;
        }
        const auto written = review_tools::write_review_change(*body);
        FUZZ_CHECK(written.ok());
        FUZZ_CHECK(core::parse_json(*written).ok());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz_json::check_json_events_agree(text);
    const auto parsed = core::parse_json(text);
    // As an answer's text read straight into its review: the same as the
    // tree of the text gives (failures may name another place first).
    const auto direct = review_tools::read_review_answer(text);
    FUZZ_CHECK(direct.json == parsed.ok());
    if (!parsed.ok()) return 0;
    {
        const auto member = parsed->is_object() ? parsed->find("review") : parsed->end();
        const bool has_review = parsed->is_object() && member != parsed->end() && !member->is_null();
        FUZZ_CHECK(direct.review.has_value() == has_review);
        if (has_review) {
            const auto read = review_tools::deserialize_review_snapshot(*member);
            FUZZ_CHECK(direct.review->ok() == read.ok());
            if (read.ok()) FUZZ_CHECK(direct.review->value() == read.value());
        }
    }

    // The document itself, read twice.
    const auto first = review_tools::deserialize_review_snapshot(*parsed);
    const auto again = review_tools::deserialize_review_snapshot(*parsed);
    FUZZ_CHECK(first.ok() == again.ok());
    if (first.ok()) {
        FUZZ_CHECK(*first == *again);
        check_displayed(first->title);
        check_displayed(first->subject);
        for (const auto& comment : first->comments) check_displayed(comment.body);
        for (const auto& clip : first->clips) check_displayed(clip.name);
        try_changes(*first);
    }

    // The same bytes as a whole answer to a load, applied to an open review.
    review_tools::ReviewWorkspace workspace = review_tools::new_review_workspace();
    auto& fields = test_setup::review_fields(workspace);
    fields.action_type = workflow::ActionType::CadetTraining;
    fields.record_number = 501;
    fields.selected_clip = "drill-1";
    fields.selected_trainer = 3001;
    const auto job = review_tools::new_review_request(workspace, review_tools::LoadJob{});
    FUZZ_CHECK(job.has_value());
    auto outcome = review_tools::review_outcome_from_answer(*job, *parsed);
    if (const auto* snapshot = std::get_if<std::unique_ptr<review_tools::Snapshot>>(&outcome.value)) {
        FUZZ_CHECK(*snapshot && (*snapshot)->revision != 0 && (*snapshot)->record_id == 501);
        FUZZ_CHECK((*snapshot)->permissions.view_team || (*snapshot)->trainers.empty());
        try_changes(**snapshot);
    }
    review_tools::apply_review_result(workspace, *job, std::move(outcome));
    const auto& view = workspace.view();
    FUZZ_CHECK(!view.request_in_flight);
    if (view.snapshot) {
        FUZZ_CHECK(review_tools::review_section_visible(*view.snapshot, view.section) ||
                   view.section == review_tools::ReviewSection::Evidence);
    }
    return 0;
}
