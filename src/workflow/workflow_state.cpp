/*
 * Keeps one record's editing state consistent while it is swapped, typed into and read. Swapping
 * moves the old state into a parked draft, into the `leaving` list or out of existence, while the
 * editor-wide collections stay put. Typing and erasing act on the field named by `focus`, and a
 * changed field stops counting as a default, which decides later whether the form holds typed
 * content worth parking. The readers turn stored text into trimmed text, panel ids or an error
 * with the field's label.
 */
#include "workflow/workflow_state.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"
#include "workflow/input_validation.h"

namespace workflow {

bool holds_typed_content(const WorkflowState& state) {
    if (!state.clip_ids.empty() || !state.local_evidence.empty()) return true;
    return std::any_of(state.fields.begin(), state.fields.end(), [&](const auto& entry) {
        // A form with just a prefilled trainer regiment gives false; once the member picks that
        // field again, its key leaves `defaulted_fields` and the same value counts.
        return !entry.second.empty() && is_form_field_key(entry.first) && !state.defaulted_fields.contains(entry.first);
    });
}

bool parked_draft_holds_place(const WorkflowState& editor, ActionType kind) {
    const auto it = editor.drafts.find(kind);
    // An entry can exist with a null pointer or with nothing typed; neither holds the place.
    return it != editor.drafts.end() && it->second && holds_typed_content(*it->second);
}

void install_workflow_state(WorkflowState& state, WorkflowState next, KeepDraft keep_old) {
    const ActionType kind = state.action_type;
    // Must be asked before the drafts map is moved out below, or it would find no draft.
    const bool place_held = parked_draft_holds_place(state, kind);
    auto drafts = std::move(state.drafts);
    auto cache = std::move(state.options_cache);
    auto leaving = std::move(state.leaving);
    // A moved-from container has no guaranteed content, so these are emptied explicitly before the
    // rest of the state moves into `old`.
    state.drafts.clear();
    state.options_cache = {};
    state.leaving.clear();

    auto old = std::make_unique<WorkflowState>(std::move(state));
    state = std::move(next);

    // Read from `old`, since `state` already holds the next record's sheet here.
    const bool editing = old->sheet.is<WorkflowSheet::Form>() || old->sheet.is<WorkflowSheet::Choices>() ||
                         old->sheet.is<WorkflowSheet::Operation>();
    // A numbered record is never parked as a draft.
    if (keep_old == KeepDraft::Yes && !old->record_number && editing && holds_typed_content(*old) && !place_held) {
        // A signature is never kept in a draft.
        old->sheet = WorkflowSheet::Form{};
        old->focus.reset();
        old->signature_data.reset();
        old->signature_label.clear();
        old->last_request.reset();
        old->drafts.clear();
        old->options_cache = {};
        // Can overwrite an entry, but just one that is null or holds nothing typed, because
        // `place_held` was false.
        drafts[kind] = std::move(old);
    } else if (keep_old != KeepDraft::No && old->report_key && (editing || old->record_number)) {
        // Its file is its home: the shell writes what it holds now there.
        old->focus.reset();
        old->last_request.reset();
        old->drafts.clear();
        old->options_cache = {};
        // Also reached with `KeepDraft::Yes` when the draft place was taken or the record has a
        // number.
        leaving.push_back(std::move(old));
    }

    // Replaces whatever drafts, cache and leaving reports `next` brought along.
    state.drafts = std::move(drafts);
    state.options_cache = std::move(cache);
    state.leaving = std::move(leaving);
}

void set_workflow_sheet(WorkflowState& state, WorkflowSheet sheet) {
    state.sheet = std::move(sheet);
    // Without a focus, typing and backspace return false until a field is focused again.
    state.focus.reset();
}

bool clear_field_focus(WorkflowState& state) {
    const bool had = state.focus.has_value();
    state.focus.reset();
    return had;
}

bool is_multiline_field(std::string_view key) {
    static constexpr std::string_view multiline[] = {"notes",        "reason",        "summary",
                                                     "supportNotes", "evidenceNotes", "evidenceLinks"};
    for (auto k : multiline) {
        if (k == key) return true;
    }
    // The dot is part of the suffix, so plain "notes" needs its place in the list above.
    return key.ends_with(".notes");
}

// True means a field had the focus, even if it was full and took no text.
bool type_into_focused_field(WorkflowState& state, std::string_view text) {
    if (!state.focus) return false;
    const std::string& key = *state.focus;
    state.defaulted_fields.erase(key);
    std::string& value = state.fields[key];
    const std::size_t cap = key == "query" ? query_text_limit : field_text_limit;
    const std::size_t held = core::count_chars(value);
    // The test keeps the unsigned subtraction from wrapping when the value is already over the
    // cap. A query of 158 characters has room for 2 more.
    const std::size_t room = held >= cap ? 0 : cap - held;
    core::append_sanitized(value, text, room, is_multiline_field(key) ? core::LineFeeds::Keep : core::LineFeeds::Drop);
    return true;
}

bool backspace_focused_field(WorkflowState& state) {
    if (!state.focus) return false;
    auto it = state.fields.find(*state.focus);
    // An empty value is skipped, as `size() - 1` would wrap; the key press still counts as
    // handled.
    if (it != state.fields.end() && !it->second.empty()) {
        state.defaulted_fields.erase(it->first);
        std::string& value = it->second;
        // Step back over UTF-8 continuation bytes to the start of the last
        // character.
        std::size_t cut = value.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        // For "aé" (bytes 61 C3 A9) the cut starts at 2, steps back over A9 to 1, and "a" remains.
        value.erase(cut);
    }
    return true;
}

const std::string& field_text(const WorkflowState& state, std::string_view key) {
    // Static, so the returned reference stays valid for a missing field.
    static const std::string empty;
    auto it = state.fields.find(std::string(key));
    return it == state.fields.end() ? empty : it->second;
}

std::string trimmed_field(const WorkflowState& state, std::string_view key) {
    return std::string(core::trim_unicode_space(field_text(state, key)));
}

// Gives the pick of the highlighted result while the trimmed query still equals the searched one,
// and none once the text differs.
std::optional<WorkflowMessage> search_is_stale(const WorkflowState& state) {
    if (!state.searched_query || !state.highlighted_result) return std::nullopt;
    if (trimmed_field(state, "query") != *state.searched_query) return std::nullopt;
    // The highlight is an index that may lie past the end of the current results.
    if (*state.highlighted_result >= state.search_results.size()) return std::nullopt;
    return workflow_message::PickSearchResult{*state.highlighted_result};
}

std::optional<std::uint64_t> parse_field_id(std::string_view text) {
    // Drops a single sign: "+42" reads as 42.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto value = core::parse_decimal_digits(text);
    if (value && *value == 0) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> field_id(const WorkflowState& state, std::string_view key) {
    auto it = state.fields.find(std::string(key));
    if (it == state.fields.end()) return std::nullopt;
    return parse_field_id(it->second);
}

core::Result<std::uint64_t> require_field(const WorkflowState& state, std::string_view key) {
    if (auto id = field_id(state, key)) return *id;
    // For "targetUserId" the text is "Select Subject first."
    return core::Error{fmt::format("Select {} first.", field_label(key))};
}

void set_choice_field(WorkflowState& state, const std::string& key, std::string value, std::string label) {
    // A picked value counts as the member's own, even when it equals the default.
    state.defaulted_fields.erase(key);
    state.fields[key] = std::move(value);
    state.labels[key] = std::move(label);
}

std::string field_label(std::string_view key) {
    static const std::map<std::string_view, std::string_view> labels = {
        {"query", "Personnel search"},
        {"title", "Title"},
        {"notes", "Trainer notes"},
        {"reason", "Reason"},
        {"summary", "Summary"},
        {"severity", "Severity"},
        {"cadetName", "Cadet name"},
        {"cadetSteamid", "Steam ID"},
        {"targetUserId", "Subject"},
        {"supportNotes", "Supporting notes"},
        {"trainingDate", "Training date (YYYY-MM-DD)"},
        {"recordNumber", "Panel record number"},
        {"evidenceNotes", "Evidence notes"},
        {"evidenceLinks", "Evidence links"},
        {"effectiveDate", "Effective date (YYYY-MM-DD)"},
        {"signatureData", "Your signature"},
        {"cadetDiscordId", "Discord ID"},
        {"swrpExperience", "SWRP experience"},
        {"cadetRegimentId", "Cadet regiment"},
        {"requestedRankId", "Resulting rank"},
        {"selectedStampId", "Your stamp"},
        {"sourceRegimentId", "Source regiment"},
        {"targetRegimentId", "Destination regiment"},
        {"companionClipIds", "Evidence clips"},
        {"trainerRegimentId", "Trainer regiment"},
        {"evidenceSkippedReason", "Reason for skipping evidence"},
    };
    auto it = labels.find(key);
    // An unlisted key is shown as it is.
    return std::string(it == labels.end() ? key : it->second);
}

void discard_last_request(WorkflowState& state) { state.last_request.reset(); }

}  // namespace workflow
