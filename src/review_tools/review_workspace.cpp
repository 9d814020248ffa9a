/*
 * Keeps the open review's state consistent while it is typed into, scrolled, closed and sent to
 * workers. A new workspace has a session id and a live flag but no action type, and
 * new_review_request makes no job until one is set. Both scroll limits start at 0, so
 * scroll_review can move nothing until a paint has called fit_review_scroll or fit_draft_scroll.
 * Closing or renewing a session clears the flag that workers share before a new one takes its
 * place. The section table at the top decides both labels and visibility.
 */
#include "review_tools/review_workspace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

#include "core/text.h"
#include "review_tools/review_rules.h"

namespace review_tools {

namespace {

// One row per section, in tab order: its label and whether a snapshot shows
// it. History and the evidence log also need something to list.
struct SectionRow {
    ReviewSection section;
    std::string_view label;
    bool (*visible)(const Snapshot&);
};

// Evidence stays first: review_section_label falls back to row 0 for a section with no row.
constexpr std::array<SectionRow, 5> kSectionRows{{
    {ReviewSection::Evidence, "Evidence", [](const Snapshot& s) { return s.permissions.view_evidence; }},
    {ReviewSection::Team, "Team", [](const Snapshot& s) { return s.permissions.view_team; }},
    {ReviewSection::Changes, "Changes", [](const Snapshot& s) { return s.permissions.view_amendments; }},
    {ReviewSection::TraineeHistory, "Trainee history",
     [](const Snapshot& s) { return s.permissions.view_history && !s.history.empty(); }},
    {ReviewSection::EvidenceLog, "Evidence log",
     [](const Snapshot& s) { return s.permissions.view_audit && !s.audit.empty(); }},
}};

// Null for a value with no row, which review_section_visible reports as not visible.
const SectionRow* section_row(ReviewSection section) {
    for (const SectionRow& row : kSectionRows) {
        if (row.section == section) return &row;
    }
    return nullptr;
}

}  // namespace

std::string_view review_section_label(ReviewSection section) {
    const SectionRow* row = section_row(section);
    return row ? row->label : kSectionRows[0].label;
}

std::string_view review_change_type_name(ReviewChangeType type) {
    switch (type) {
        case ReviewChangeType::Comment:
            return "COMMENT";
        case ReviewChangeType::ResolveComment:
            return "RESOLVE_COMMENT";
        case ReviewChangeType::LinkCriterion:
            return "LINK_CRITERION";
        case ReviewChangeType::AssignTask:
            return "ASSIGN_TASK";
        case ReviewChangeType::Handoff:
            return "HANDOFF";
        case ReviewChangeType::CompleteTask:
            return "COMPLETE_TASK";
        case ReviewChangeType::RequestAmendment:
            return "REQUEST_AMENDMENT";
        case ReviewChangeType::RespondAmendment:
            return "RESPOND_AMENDMENT";
    }
    // Reached only by a value that is none of the enumerators above.
    return "COMMENT";
}

ReviewJob clone_review_job(const ReviewJob& job) { return job; }

// fetch_add returns the value before the addition, so the first serial is 1 and 0 stays free for
// snapshots put in place by other means. The atomic keeps serials distinct across threads.
std::uint64_t new_snapshot_serial() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1) + 1;
}

ReviewWorkspace new_review_workspace() {
    ReviewWorkspace workspace;
    edit(workspace).session_id = core::Uuid::random_v4();
    edit(workspace).session_open = new_session_flag();
    return workspace;
}

void stop_review_playback(ReviewWorkspace& workspace) {
    if (!workspace.view().playback) return;
    edit(workspace).playback.reset();
}

void close_review(ReviewWorkspace& workspace) {
    // Cleared while the workspace still holds it: after the assignment below, this flag could no
    // longer be reached from here, and workers sharing it would go on seeing it set.
    if (workspace.view().session_open) workspace.view().session_open->store(false);
    stop_review_playback(workspace);
    // The stopped preview may still be ending on them: joined with the last
    // workspace, never here.
    auto threads = std::move(edit(workspace).media_threads);
    // Replaces every field, the media threads included, which is why the old ones are moved out
    // first and put back afterwards.
    workspace = new_review_workspace();
    edit(workspace).media_threads = std::move(threads);
}

// --- the workspace -------------------------------------------------------------

void renew_session_flag(ReviewWorkspace& workspace) {
    // The old flag is cleared before the pointer changes, since its readers hold that flag and not
    // the new one. Unlike close_review, the session id stays, so jobs already sent still carry the
    // current one.
    if (workspace.view().session_open) workspace.view().session_open->store(false);
    edit(workspace).session_open = new_session_flag();
}

void type_review_draft_text(ReviewWorkspace& workspace, std::string_view typed) {
    if (!workspace.view().draft_text_active || !workspace.view().draft) return;
    std::string& text = edit(workspace).draft->text;
    const std::size_t held = core::count_chars(text);
    // Counted in characters, not bytes. Returning here also keeps the subtraction below from
    // wrapping round when the text is already over the limit. With 1,990 held, at most 10 more are
    // taken.
    if (held >= review_draft_text_limit) return;
    core::append_sanitized(text, typed, review_draft_text_limit - held, core::LineFeeds::Keep);
    edit(workspace).draft_scroll_follows_caret = true;
}

void erase_review_draft_char(ReviewWorkspace& workspace) {
    if (!workspace.view().draft_text_active || !workspace.view().draft) return;
    std::string& text = edit(workspace).draft->text;
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // The loop has dropped the UTF-8 continuation bytes, and this drops the lead byte: for "é" (C3
    // A9), first A9, then C3. A combining mark goes on its own, leaving its base letter.
    if (!text.empty()) text.pop_back();
    edit(workspace).draft_scroll_follows_caret = true;
}

void end_review_typing(ReviewWorkspace& workspace) { edit(workspace).draft_text_active = false; }

std::optional<api::ApiError> take_review_media_error(ReviewWorkspace& workspace) {
    // The exchange empties the field as it reads it, so a second call returns none.
    return std::exchange(edit(workspace).media_error, std::nullopt);
}

bool take_review_reload_request(ReviewWorkspace& workspace) {
    return std::exchange(edit(workspace).reload_requested, false);
}

void fit_review_scroll(ReviewWorkspace& workspace, float scroll_max) {
    edit(workspace).scroll_max = scroll_max;
    // Only ever lowers the offset: 300 with a new limit of 200 becomes 200, and stays 200 if the
    // limit grows again.
    edit(workspace).scroll_offset = std::min(workspace.view().scroll_offset, scroll_max);
}

void fit_draft_scroll(ReviewWorkspace& workspace, float furthest) {
    edit(workspace).draft_scroll_max = furthest;
    // Typing appends at the end of the text, so following the caret means staying at the furthest
    // scroll.
    edit(workspace).draft_scroll =
        review_draft_follows_caret(workspace) ? furthest : std::min(workspace.view().draft_scroll, furthest);
}

namespace {

// The wheel reads a long text before it is confirmed, typing or not.
bool scroll_draft_text(ReviewWorkspace& workspace, float delta) {
    const float before = workspace.view().draft_scroll;
    const float moved = std::min(std::max(before + delta, 0.0f), workspace.view().draft_scroll_max);
    // A wheel turn that is stopped at either end leaves the caret-following flag alone, so the box
    // keeps following as the text grows.
    if (!(moved != before)) return false;
    edit(workspace).draft_scroll = moved;
    edit(workspace).draft_scroll_follows_caret = false;
    return true;
}

}  // namespace

bool scroll_review(ReviewWorkspace& workspace, float delta) {
    // The sections are not shown while a change is prepared.
    if (workspace.view().draft) return scroll_draft_text(workspace, delta);
    const float before = workspace.view().scroll_offset;
    const float moved = std::max(before + delta, 0.0f);
    edit(workspace).scroll_offset = std::min(moved, workspace.view().scroll_max);
    // Compares the stored, clamped value: from 0, a delta of -30 gives 0 again and returns false.
    return workspace.view().scroll_offset != before;
}

bool review_section_visible(const Snapshot& snapshot, ReviewSection section) {
    const SectionRow* row = section_row(section);
    return row && row->visible(snapshot);
}

// The order of `candidates` decides, not the tab order; none when the list is empty or nothing in
// it is visible.
std::optional<ReviewSection> first_visible_section(const Snapshot& snapshot,
                                                   std::span<const ReviewSection> candidates) {
    for (ReviewSection section : candidates) {
        if (review_section_visible(snapshot, section)) return section;
    }
    return std::nullopt;
}

std::optional<ReviewJob> new_review_request(ReviewWorkspace& workspace, ReviewJobKind kind) {
    // Leaves before any change, so a refused request keeps the awaited id and the message as they
    // were.
    if (!workspace.view().action_type) return std::nullopt;
    // Replaces the awaited id, so the answer to an earlier request no longer matches.
    edit(workspace).request_id = core::Uuid::random_v4();
    edit(workspace).request_in_flight = true;
    edit(workspace).message.clear();
    return ReviewJob{std::move(kind), workspace.view().record_number, *workspace.view().action_type,
                     workspace.view().session_id, workspace.view().request_id};
}

}  // namespace review_tools
