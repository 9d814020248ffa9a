/*
 * Applies one user message at a time to the shared WorkflowState and returns an outcome: nothing,
 * an error text, a request for the caller to send, or a mutation that must wait for evidence
 * uploads. message_steps describes the effects around a message from the message alone, while
 * handle_workflow_message does the work through one helper or lambda per message kind. A change to
 * a record goes through choosing, reviewing and confirming, and the confirmed request is kept for
 * a retry. While the retry sheet is open, only the retry message is accepted. Drawn signatures
 * enter by a separate function.
 */
#include "workflow/message_handling.h"

#include <cerrno>

#include "core/overloaded.h"
#include "core/png_data_url.h"
#include "core/text.h"
#include "platform/fs.h"
#include "platform/read_only_file.h"
#include "workflow/field_choices.h"
#include "workflow/input_validation.h"
#include "workflow/member_search.h"
#include "workflow/operation_body.h"
#include "workflow/record_permissions.h"
#include "workflow/record_requests.h"
#include "workflow/training_content.h"

namespace workflow {

namespace {

namespace wm = workflow_message;
using Outcome = WorkflowOutcome;

// Steps count from 0, so a cadet training has steps 0 to 2 and the other kinds 0 to 4.
unsigned last_step(const WorkflowState& state) { return state.action_type == ActionType::CadetTraining ? 2 : 4; }

// The start is a fresh Promotion state; keep decides what becomes of the work that was open.
void install_start(WorkflowState& state, KeepDraft keep) {
    install_workflow_state(state, WorkflowState(ActionType::Promotion), keep);
}

// Counts characters rather than bytes, which gives the explicit search the same two-character
// minimum as the debounced one.
std::size_t count_non_space(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!core::is_unicode_space(core::next_char(text, pos))) ++count;
    }
    return count;
}

// The file name as UTF-8, invalid sequences shown as U+FFFD.
std::string file_name_text(const std::filesystem::path& path) {
    const std::string raw = platform::path_to_utf8(path.filename());
    std::string text;
    for (std::size_t pos = 0; pos < raw.size();) core::append_utf8(text, core::next_char(raw, pos));
    return text;
}

// Brings the chosen kind to its form by one of three ways. A parked draft that holds the place is
// swapped in; a different kind, an open record or a sheet above the form leads to a new state or
// the parked draft; and a form already open for this kind is left as it is. The type options are
// requested in each case.
Outcome choose_action_type(WorkflowState& state, ActionType kind) {
    const bool editing_kind = state.action_type == kind && !state.record_number &&
                              (state.sheet.is<WorkflowSheet::Form>() || state.sheet.is<WorkflowSheet::Choices>() ||
                               state.sheet.is<WorkflowSheet::Operation>());
    if (editing_kind && parked_draft_holds_place(state, kind)) {
        // The card names the parked draft: it comes forward, in its own
        // place. The open work, another report, goes to its own file (an
        // empty form is no draft and simply goes).
        WorkflowState draft = std::move(*state.drafts.at(kind));
        // The draft has been moved into a local by now, because erasing the entry destroys what it
        // holds. The entry must also be gone before the open work is put away.
        state.drafts.erase(kind);
        install_workflow_state(state, std::move(draft), state.report_key ? KeepDraft::Leaving : KeepDraft::Yes);
    } else if (!editing_kind || !state.sheet.is<WorkflowSheet::Form>()) {
        // Park the open record first: when it is of the chosen kind (a choice
        // list was open), it is the draft to come back to, not an empty form.
        install_workflow_state(state, WorkflowState(kind), KeepDraft::Yes);
        // With no parked draft of this kind, the blank state installed above stays.
        if (auto it = state.drafts.find(kind); it != state.drafts.end()) {
            WorkflowState draft = std::move(*it->second);
            state.drafts.erase(it);
            // What is replaced here is only the blank state from a moment ago, so there is nothing
            // to keep.
            install_workflow_state(state, std::move(draft), KeepDraft::No);
        }
    }
    return Outcome::request(WorkflowRequest::TypeOptions{kind});
}

// Goes back one level. Choices return to the form, a reviewed operation returns to the form or,
// for SendTraining, to the record, and a form returns to its record or, without one, to the start
// with its draft kept. The remaining sheets go to the start without keeping a draft.
Outcome close_sheet(WorkflowState& state) {
    const WorkflowSheet& sheet = state.sheet;
    if (sheet.is<WorkflowSheet::Choices>()) {
        state.sheet = WorkflowSheet::Form{};
    } else if (const auto* op = sheet.get<WorkflowSheet::Operation>()) {
        // The new sheet is built in full before the assignment replaces the one op points into.
        state.sheet = op->operation == ReportOperation::SendTraining ? WorkflowSheet(WorkflowSheet::RefreshRecord{})
                                                                     : WorkflowSheet(WorkflowSheet::Form{});
    } else if (sheet.is<WorkflowSheet::Form>()) {
        if (state.record_number)
            state.sheet = WorkflowSheet::RefreshRecord{};
        else
            install_start(state, KeepDraft::Yes);
    } else {
        install_start(state, KeepDraft::No);
    }
    return Outcome::none();
}

// Clears the subject and what was derived from it, so that select_member accepts another person.
// Raising the generation through invalidate_route_context also sets later requests apart from
// those made for the previous member.
Outcome change_member(WorkflowState& state) {
    invalidate_route_context(state);
    state.subject_lookup_pending = false;
    state.highlighted_result.reset();
    std::vector<std::string> keys = {"query",        "targetUserId",   "cadetUserId",     "cadetName",
                                     "cadetSteamid", "cadetDiscordId", "sourceRegimentId"};
    // Regiments the user chose by hand outlive the change of member; defaulted ones are cleared,
    // since they came from the old subject.
    if (!state.explicit_route) keys.emplace_back("targetRegimentId");
    if (!state.explicit_cadet_regiment) keys.emplace_back("cadetRegimentId");
    for (const auto& key : keys) {
        state.fields.erase(key);
        state.labels.erase(key);
    }
    state.subject = nullptr;
    state.searched_query.reset();
    state.search_results.clear();
    // Keyboard movement through the results works only while "query" has focus, so the next search
    // can be used at once.
    state.focus = "query";
    return Outcome::none();
}

Outcome pick_search_result(WorkflowState& state, std::uint64_t index) {
    const std::string query = trimmed_field(state, "query");
    // The index only has meaning for the list the user saw, so the pick is refused if the query
    // text has changed since that search or the index is past the end.
    if (!state.searched_query || *state.searched_query != query || index >= state.search_results.size()) {
        return Outcome::error("Search results have changed.");
    }
    // A copy is passed because select_member clears search_results while it still uses the picked
    // entry.
    return select_member(state, clone_member_record(state.search_results[index]));
}

Outcome pick_choice(WorkflowState& state, std::uint64_t index) {
    const auto* sheet = state.sheet.get<WorkflowSheet::Choices>();
    if (!sheet) return Outcome::none();
    // Copied, because the key is still needed after the sheet that owns it is replaced by the
    // form.
    const std::string key = sheet->field_key;
    if (index >= state.choices.size()) return Outcome::error("This choice has changed.");
    // Cloned so that the offered list stays whole: picking a clip leaves the list open, and the
    // same entry may be picked again to remove it.
    FieldChoice choice = clone_member_record(state.choices[index]);

    if (key == "companionClipIds") {
        // A clip already attached to the record can be neither picked nor unpicked here.
        if (attached_clip_id_set(state).contains(choice.value)) return Outcome::none();
        if (auto it = std::find(state.clip_ids.begin(), state.clip_ids.end(), choice.value);
            it != state.clip_ids.end()) {
            state.clip_ids.erase(it);
            return Outcome::none();
        }
        // Local recordings take up slots as well. With 2 slots remaining and 1 local recording the
        // clip is added; with 2 local recordings it is refused.
        if (remaining_clip_slots(state) > state.local_evidence.size()) {
            state.clip_ids.push_back(std::move(choice.value));
            return Outcome::none();
        }
        return Outcome::error("Select up to five recordings.");
    }
    if (key == "signatureData") {
        state.signature_data = std::move(choice.value);
        state.signature_label = std::move(choice.label);
        state.sheet = WorkflowSheet::Form{};
        return Outcome::none();
    }
    // Must come before the requests below are built, so that they carry the raised generation.
    if (key == "sourceRegimentId" || key == "targetRegimentId") invalidate_route_context(state);
    set_choice_field(state, key, std::move(choice.value), std::move(choice.label));
    state.sheet = WorkflowSheet::Form{};
    if (key == "targetRegimentId") {
        // From now on the destination counts as the user's choice: defaults no longer overwrite
        // it, and a change of member keeps it. The member is then searched for again within this
        // route.
        state.explicit_route = true;
        return request_subject_context(state);
    }
    if (key == "sourceRegimentId") {
        // The default runs first because the context request needs a destination. No request
        // follows if the member or a regiment is still missing, or if a member lookup is pending.
        apply_target_regiment_default(state);
        if (auto request = context_request(state)) return Outcome::request(std::move(*request));
        return Outcome::none();
    }
    // This flag stops select_member from applying its default and change_member from clearing the
    // field.
    if (key == "cadetRegimentId") state.explicit_cadet_regiment = true;
    // The mark lasts until the route is invalidated, which clears the rank along with it.
    if (key == "requestedRankId") state.manual_rank = true;
    // Answers to checks outside the newly chosen experience path are dropped. This relies on the
    // new value having been stored above, since the fit is judged from the state.
    if (key == "swrpExperience") {
        for (const auto& item : read_checklist_items(state)) {
            if (!check_fits_experience_path(state, item)) state.fields.erase("check." + item.key);
        }
    }
    return Outcome::none();
}

// Flips a yes/no field. Keys under "check." must also name an item on the current experience path,
// so "check.abc" is accepted only if an item "abc" is among the filtered checks; other keys are
// flipped without that test.
Outcome toggle_check(WorkflowState& state, const std::string& key) {
    if (key.size() >= 6 && key.starts_with("check.")) {
        const std::string_view item_key = std::string_view(key).substr(6);
        bool on_path = false;
        for (const auto& item : filter_path_checks(read_checklist_items(state), state)) {
            if (item.key == item_key) on_path = true;
        }
        if (!on_path) return Outcome::error("This check belongs to another experience path.");
    }
    // A field not yet present is created empty and so becomes "1". Only an exact "1" turns into
    // "0".
    std::string& value = state.fields[key];
    value = value == "1" ? "0" : "1";
    return Outcome::none();
}

Outcome recheck_route(WorkflowState& state) {
    // Raised before either request is built, so a recheck carries a different generation from the
    // request it repeats.
    ++state.request_generation;
    // An unfinished member lookup has to be repeated first, because context_request returns
    // nothing while it is pending.
    if (state.subject_lookup_pending) return request_subject_context(state);
    if (auto request = context_request(state)) return Outcome::request(std::move(*request));
    return Outcome::error("Choose the member and both regiments first.");
}

// The signature fields are written only after the file has been read, encoded and checked, so a
// failed or cancelled choice leaves an earlier signature in place.
Outcome choose_png_signature(WorkflowState& state, const PngFileChooser& choose_png) {
    auto chosen = choose_png();
    if (!chosen) return Outcome::error(chosen.error().message);
    // The chooser reports failure in the outer result and an empty inner value when no file was
    // chosen, which is not an error.
    if (!*chosen) return Outcome::none();
    const std::filesystem::path& path = **chosen;
    // A file the member picked: a link to it is theirs and is followed.
    auto bytes = platform::read_small_file(path, png_signature_read_limit, platform::LinkRule::Follow);
    if (!bytes) {
        // EFBIG is how the bounded read reports a file over the limit; it gets its own message
        // because the user can act on it.
        if (bytes.error().system_code == EFBIG) return Outcome::error("Select a PNG signature under 475 KiB.");
        return Outcome::error("Could not read the selected PNG file.");
    }
    // Encoding can give no URL, and the check also refuses content that does not begin with the
    // PNG signature, whatever the file is called. Both cases show the same message.
    std::optional<std::string> url = core::png_data_url(*bytes);
    if (!url || !validate_png_data_url(*url)) return Outcome::error("Select a PNG signature under 475 KiB.");
    state.signature_data = std::move(url);
    state.signature_label = file_name_text(path);
    state.sheet = WorkflowSheet::Form{};
    return Outcome::none();
}

// Choosing, reviewing and confirming a change.
Outcome choose_operation(WorkflowState& state, ReportOperation operation) {
    if (!operation_permitted(state, operation)) {
        return Outcome::error("The panel has not granted this operation on this record.");
    }
    if (!state.record_number) return Outcome::error("Open a panel record first.");
    // The chosen operation travels with the request for the record and its options; the state
    // itself is not changed here.
    return Outcome::request(WorkflowRequest::RecordWithOptions{*state.record_number, state.action_type, operation});
}

Outcome review_operation(WorkflowState& state, ReportOperation operation) {
    // The body is built only to learn whether it can be, and is then discarded. confirm_operation
    // builds it again from the state as it stands at that time.
    auto body = build_operation_body(state, operation);
    if (!body) return Outcome::error(body.error().message);
    set_workflow_sheet(state, WorkflowSheet::Operation{operation});
    return Outcome::none();
}

// Turns the reviewed operation into a mutation. Path, body and text must all succeed before
// last_request is replaced, so a failure leaves the earlier request available for a retry.
Outcome confirm_operation(WorkflowState& state) {
    const auto* sheet = state.sheet.get<WorkflowSheet::Operation>();
    if (!sheet) return Outcome::error("Review the record first.");
    const ReportOperation operation = sheet->operation;
    auto path = operation_path(operation, state.action_type, state.record_number);
    if (!path) return Outcome::error(path.error().message);
    // Each confirmation draws a new key, while a retry resends a clone of the stored request and
    // does not pass through here.
    const core::Uuid key = core::Uuid::random_v4();
    auto body = build_operation_body(state, operation);
    if (!body) return Outcome::error(body.error().message);
    auto text = core::dump_json(*body, core::JsonForm::Compact);
    if (!text) return Outcome::error(text.error().message);
    WorkflowRequest mutation =
        WorkflowRequest::Mutation{std::move(*path), std::move(*text), key, operation, state.action_type};
    // Stored before either return, and as a clone because the mutation itself is moved into the
    // outcome.
    state.last_request = clone_workflow_request(mutation);
    // With local recordings present, the mutation is handed back to wait until they are uploaded,
    // instead of being sent now.
    if (!state.local_evidence.empty()) return Outcome::UploadEvidenceFirst{std::move(mutation)};
    return Outcome::request(std::move(mutation));
}

}  // namespace

// Looks only at the message, never at the state. may_reach_panel therefore means just that: the
// handler can still refuse, as it does for a search result that has changed. Members not named in
// an initializer keep their defaults.
MessageSteps message_steps(const WorkflowMessage& message) {
    const auto record_page = [](bool training) -> EditorPage {
        if (training) return editor_page::CadetTraining{};
        return editor_page::Current{};
    };
    // There is a lambda for each message kind and no catch-all, so a new kind does not compile
    // until it is given its steps here and a handler below.
    return std::visit(
        core::Overloaded{
            [](const wm::ChooseActionType& m) {
                // The personnel page is the fallback; NCO and CO trainings share one page that is
                // told which of the two it shows.
                EditorPage page = editor_page::PersonnelActions{};
                if (m.type == ActionType::NcoTraining || m.type == ActionType::CoTraining)
                    page = editor_page::Training{m.type};
                else if (m.type == ActionType::CadetTraining)
                    page = editor_page::CadetTraining{};
                return MessageSteps{
                    .may_reach_panel = true, .page = page, .resets_scroll = true, .overtakes_refresh = true};
            },
            [](const wm::ShowStart&) { return MessageSteps{.resets_scroll = true}; },
            [](const wm::CloseSheet&) { return MessageSteps{.resets_scroll = true}; },
            [](const wm::GoToStep&) { return MessageSteps{.resets_scroll = true}; },
            [](const wm::ChangeMember&) { return MessageSteps{.overtakes_refresh = true}; },
            [](const wm::PickSearchResult&) {
                return MessageSteps{.may_reach_panel = true, .overtakes_refresh = true};
            },
            [](const wm::ToggleSection&) { return MessageSteps{}; },
            [](const wm::FocusField&) { return MessageSteps{}; },
            [](const wm::OpenChoices&) { return MessageSteps{.resets_scroll = true}; },
            [](const wm::PickChoice&) { return MessageSteps{}; },
            [](const wm::ToggleCheck&) { return MessageSteps{}; },
            [](const wm::SearchMembers&) { return MessageSteps{.may_reach_panel = true, .overtakes_refresh = true}; },
            [](const wm::RecheckRoute&) { return MessageSteps{.may_reach_panel = true}; },
            [&](const wm::OpenRecordNumber& m) {
                return MessageSteps{.may_reach_panel = true, .page = record_page(m.training), .resets_scroll = true};
            },
            [&](const wm::ShowOpenRecord& m) {
                return MessageSteps{.page = record_page(m.training), .keeps_origin_page = true, .resets_scroll = true};
            },
            [](const wm::ChooseOperation&) { return MessageSteps{.may_reach_panel = true, .resets_scroll = true}; },
            [](const wm::ReviewOperation&) { return MessageSteps{.resets_scroll = true}; },
            [](const wm::ConfirmOperation&) { return MessageSteps{.may_reach_panel = true}; },
            [](const wm::RetryLastRequest&) { return MessageSteps{.may_reach_panel = true}; },
            [](const wm::ChoosePngSignature&) { return MessageSteps{}; },
            [](const wm::ClearFocus&) { return MessageSteps{}; },
        },
        message);
}

// Takes the message by value, which lets the focus handler move the field name out of it.
WorkflowOutcome handle_workflow_message(WorkflowState& state, WorkflowMessage message, const api::Library* library,
                                        const PngFileChooser& choose_png) {
    // This comes before any change to the state, so a refused message leaves even the focus
    // untouched.
    if (state.sheet.is<WorkflowSheet::RetryRequest>() && !std::holds_alternative<wm::RetryLastRequest>(message)) {
        return Outcome::error("Resolve the previous request before starting another.");
    }
    // Cleared before the dispatch so that FocusField and ChangeMember can set a new focus. It is
    // also all that ClearFocus needs, hence its empty handler.
    state.focus.reset();

    return std::visit(core::Overloaded{
                          [&](const wm::ChooseActionType& m) { return choose_action_type(state, m.type); },
                          [&](const wm::ShowStart&) {
                              install_start(state, KeepDraft::Yes);
                              return Outcome::none();
                          },
                          [&](const wm::CloseSheet&) { return close_sheet(state); },
                          [&](const wm::GoToStep& m) {
                              // Authorizing stays on step 0. Otherwise the step is capped: a
                              // request for step 9 gives 2 for a cadet training and 4 for the
                              // other kinds.
                              state.step = state.record_operation == ReportOperation::Authorize
                                               ? 0
                                               : std::min(m.step, last_step(state));
                              return Outcome::none();
                          },
                          [&](const wm::ChangeMember&) { return change_member(state); },
                          [&](const wm::PickSearchResult& m) { return pick_search_result(state, m.index); },
                          [&](const wm::ToggleSection& m) {
                              // erase returns how many entries it removed, so 0 means the section
                              // was collapsed and is now expanded.
                              if (!state.expanded_sections.erase(m.section)) state.expanded_sections.insert(m.section);
                              return Outcome::none();
                          },
                          [&](wm::FocusField& m) {
                              state.focus = std::move(m.field);
                              return Outcome::none();
                          },
                          [&](const wm::OpenChoices& m) {
                              // The list is stored in the state because a later PickChoice refers
                              // to it by index.
                              state.choices = build_field_choices(state, m.field, library);
                              set_workflow_sheet(state, WorkflowSheet::Choices{m.field});
                              return Outcome::none();
                          },
                          [&](const wm::PickChoice& m) { return pick_choice(state, m.index); },
                          [&](const wm::ToggleCheck& m) { return toggle_check(state, m.field); },
                          [&](const wm::SearchMembers&) {
                              // Unlike the debounced search, this one does not compare with the
                              // last searched query, so the same text can be searched again.
                              std::string query = trimmed_field(state, "query");
                              if (count_non_space(query) < 2)
                                  return Outcome::error("Enter at least two characters to search.");
                              return Outcome::request(WorkflowRequest::Search{std::move(query), state.action_type});
                          },
                          [&](const wm::RecheckRoute&) { return recheck_route(state); },
                          [&](const wm::OpenRecordNumber& m) {
                              if (m.number == 0) return Outcome::error("Enter a positive panel record number.");
                              return Outcome::request(WorkflowRequest::Record{m.number, m.training});
                          },
                          [&](const wm::ShowOpenRecord& m) {
                              // The start state goes in first; a sheet set before it would be
                              // replaced along with the old state.
                              install_start(state, KeepDraft::Yes);
                              state.sheet = WorkflowSheet::OpenRecord{m.training};
                              return Outcome::none();
                          },
                          [&](const wm::ChooseOperation& m) { return choose_operation(state, m.operation); },
                          [&](const wm::ReviewOperation& m) { return review_operation(state, m.operation); },
                          [&](const wm::ConfirmOperation&) { return confirm_operation(state); },
                          [&](const wm::RetryLastRequest&) {
                              if (!state.last_request) return Outcome::none();
                              // Cloned so that last_request remains for a further retry.
                              return Outcome::request(clone_workflow_request(*state.last_request));
                          },
                          [&](const wm::ChoosePngSignature&) { return choose_png_signature(state, choose_png); },
                          [&](const wm::ClearFocus&) { return Outcome::none(); },
                      },
                      message);
}

// Returns the error text, or nothing on success. Either refusal leaves the present signature and
// sheet unchanged.
std::optional<std::string> use_drawn_signature(WorkflowState& state, std::string_view data_url) {
    if (!can_authorize(state)) return "Open the authorized signature field before confirming ink.";
    if (!validate_png_data_url(data_url)) return "The signature pad did not produce a supported PNG.";
    // The view does not own its text, so the state takes a copy.
    state.signature_data = std::string(data_url);
    state.signature_label = "Confirmed drawn signature";
    state.sheet = WorkflowSheet::Form{};
    // This path does not pass through handle_workflow_message, so it has to clear the focus
    // itself.
    state.focus.reset();
    return std::nullopt;
}

}  // namespace workflow
