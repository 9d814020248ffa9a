/*
 * Turns report forms into JSON and back for two uses: the account's drafts file, with one place
 * for each kind of report, and the editor copy, which adds the signature, the seal and the record
 * a change was made on. `draft_object` writes the part both share and `restore_draft` reads it
 * back, checking each member again. An account's drafts are opened once, saved while the dirty
 * flag is set, and closed with a last save. Questions about which drafts are held are answered
 * from the document `write_drafts_json` would save now, so the lists agree with the file.
 */
#include "workflow/drafts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "core/json_file.h"
#include "core/json_read.h"
#include "core/sha256.h"
#include "core/text.h"
#include "evidence/selection.h"
#include "platform/read_only_file.h"
#include "workflow/input_validation.h"
#include "workflow/member_search.h"
#include "workflow/readiness.h"
#include "workflow/record_kinds.h"
#include "workflow/record_permissions.h"

namespace workflow {

namespace {

using evidence::Selection;
using evidence::Trim;

constexpr std::size_t account_text_limit = 255;
constexpr std::size_t fields_considered_limit = 1024;
constexpr std::size_t draft_clip_limit = 5;
constexpr std::size_t clip_id_byte_limit = 160;
constexpr std::size_t lookup_byte_limit = 160;
constexpr std::size_t subject_label_limit = 200;
constexpr std::uint64_t trim_end_limit_ms = 600'000;
constexpr std::uint64_t trim_min_length_ms = 100;
// The member of a draft that names the report handed to the evidence
// upload (`WorkflowState::report_key`).
constexpr std::string_view report_key_member = "reportKey";
// The seal chosen beside the signature, which drafts never keep.
constexpr std::string_view seal_key = "selectedStampId";

// The three sheets on which the member fills in a report. The retry sheet is not one of them, so
// callers that care about a waiting request test for it separately.
bool is_editing(const WorkflowState& state) {
    return state.sheet.is<WorkflowSheet::Form>() || state.sheet.is<WorkflowSheet::Choices>() ||
           state.sheet.is<WorkflowSheet::Operation>();
}

// Empty values are left out, so a field that was cleared and one that was never touched give the
// same JSON and cause no new write.
bool is_kept_field(const std::string& key, const std::string& value) {
    return !value.empty() && is_form_field_key(key);
}

bool qualifies_as_draft(const WorkflowState& state) {
    // A change of an existing record never takes a draft place; `editor_copy` is what carries its
    // record number.
    if (state.record_number) return false;
    // Confirmed, a report is no draft, unless it is handed on under its key
    // (to the evidence upload, or straight to the panel): until its recovery
    // file holds it or the panel's answer says it is saved, the draft is its
    // only copy on disk, also while its request waits for a retry.
    const bool handed_on = state.last_request && state.report_key && confirmed_report_key(state) == state.report_key;
    if (state.last_request && !handed_on) return false;
    if (!is_editing(state) && !(handed_on && state.sheet.is<WorkflowSheet::RetryRequest>())) return false;
    // An empty form, also one the panel's options filled in by default, is
    // no draft: it never takes a place another report could hold.
    return holds_typed_content(state);
}

// Accepts both ways the JSON type can hold a whole number: unsigned, or signed and not negative.
// -1, 2.0 and "3" all give nothing.
std::optional<std::uint64_t> unsigned_integer(const core::Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// The hyphenated form in either case, also in braces, or 32 hex digits.
std::optional<core::Uuid> parse_uuid_text(std::string_view text) {
    // 38 is the 36 characters of the hyphenated form and two braces. Without its braces the text
    // goes on to the last return, not to the 32-digit branch.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() == 32) {
        if (!std::all_of(text.begin(), text.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            return std::nullopt;
        }
        std::string hyphenated;
        // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12, which start at 0, 8, 12, 16 and 20,
        // because the parser is given the hyphenated form.
        hyphenated.append(text.substr(0, 8)).append("-").append(text.substr(8, 4)).append("-");
        hyphenated.append(text.substr(12, 4))
            .append("-")
            .append(text.substr(16, 4))
            .append("-")
            .append(text.substr(20));
        return core::Uuid::parse(hyphenated);
    }
    return core::Uuid::parse(text);
}

// Absent or null: no trim (an empty optional inside); unreadable: none.
std::optional<std::optional<Trim>> trim_from_value(const core::Json* value) {
    if (!value || value->is_null()) return std::optional<Trim>{};
    const core::Json* start = nullptr;
    const core::Json* end = nullptr;
    // Two shapes are read: an object with `start_ms` and `end_ms`, or a pair such as [1000, 5000].
    // One end alone is unreadable, not an open trim. Whether the range makes sense is left to
    // `restore_draft`.
    if (value->is_object()) {
        auto s = value->find("start_ms");
        auto e = value->find("end_ms");
        if (s == value->end() || e == value->end()) return std::nullopt;
        start = &*s;
        end = &*e;
    } else if (value->is_array() && value->size() == 2) {
        start = &(*value)[0];
        end = &(*value)[1];
    } else {
        return std::nullopt;
    }
    auto start_ms = unsigned_integer(*start);
    auto end_ms = unsigned_integer(*end);
    if (!start_ms || !end_ms) return std::nullopt;
    return std::optional<Trim>(Trim{*start_ms, *end_ms});
}

std::optional<Selection> selection_from_value(const core::Json& value) {
    const core::Json* id = nullptr;
    const core::Json* trim = nullptr;
    // Like the trim, a selection is read as an object or as an array: the id alone, or the id and
    // its trim.
    if (value.is_object()) {
        auto it = value.find("id");
        if (it == value.end()) return std::nullopt;
        id = &*it;
        if (auto t = value.find("trim"); t != value.end()) trim = &*t;
    } else if (value.is_array() && (value.size() == 1 || value.size() == 2)) {
        id = &value[0];
        if (value.size() == 2) trim = &value[1];
    } else {
        return std::nullopt;
    }
    if (!id->is_string()) return std::nullopt;
    auto uuid = parse_uuid_text(id->get_ref<const std::string&>());
    if (!uuid) return std::nullopt;
    auto read_trim = trim_from_value(trim);
    // An unreadable trim drops the whole selection. Keeping the clip without it would bring back
    // the full recording where the member had chosen a part.
    if (!read_trim) return std::nullopt;
    return Selection{*uuid, *read_trim};
}

core::Json draft_object(const WorkflowState& state) {
    core::Json fields = core::Json::object();
    for (const auto& [key, value] : state.fields) {
        if (is_kept_field(key, value)) fields[key] = value;
    }
    core::Json clips = core::Json::array();
    for (const auto& id : state.clip_ids) clips.push_back(id);
    core::Json evidence = core::Json::array();
    for (const auto& selection : state.local_evidence) evidence.push_back(evidence::selection_to_value(selection));

    const std::string subject_key(subject_field_key(state.action_type));
    core::Json subject_label = nullptr;
    if (auto it = state.labels.find(subject_key); it != state.labels.end()) subject_label = it->second;
    // A picked choice's label beside its value, so that a restored draft
    // reads as it did ("Minor", not "MINOR"); the subject has its own member.
    core::Json labels = core::Json::object();
    for (const auto& [key, label] : state.labels) {
        // `fields` holds only the kept fields here, so the label of an emptied field goes with it.
        // The loop must run before `fields` is moved into the object below.
        if (key == subject_key || !fields.contains(key)) continue;
        labels[key] = label;
    }
    core::Json lookup = nullptr;
    if (state.subject.is_object()) {
        // Of the panel's data on the subject only the steamid is kept, as that is enough to look
        // the subject up again. Anything but a string leaves `lookup` null.
        auto steamid = state.subject.find("steamid");
        if (steamid != state.subject.end() && steamid->is_string()) lookup = *steamid;
    }
    // The signature, the last request and all panel data stay out: a
    // signature is never stored, and panel data is fetched again on resume.
    core::Json object = {
        {"clips", std::move(clips)},
        {"explicitCadetRegiment", state.explicit_cadet_regiment},
        {"explicitRoute", state.explicit_route},
        {"fields", std::move(fields)},
        {"localEvidence", std::move(evidence)},
        {"lookup", std::move(lookup)},
        {"manualRank", state.manual_rank},
        {"step", state.step},
        {"subjectLabel", std::move(subject_label)},
    };
    // Left out when empty, so a draft without labels still equals one read from a file that has no
    // such member, and is not written again for it.
    if (!labels.empty()) object["labels"] = std::move(labels);
    if (state.report_key) object[std::string(report_key_member)] = state.report_key->hyphenated();
    return object;
}

// A missing, non-text or unreadable key counts as no key: the draft is then treated as one that
// was never handed on.
std::optional<core::Uuid> handed_report_key(const core::Json& draft) {
    if (!draft.is_object()) return std::nullopt;
    const auto key = draft.find(report_key_member);
    if (key == draft.end() || !key->is_string()) return std::nullopt;
    return core::Uuid::parse(key->get_ref<const std::string&>());
}

// 1 to 160 bytes of ASCII letters, digits, "_" and "-". A stored id is checked again because the
// file may hold any text.
bool is_valid_clip_id(const std::string& id) {
    if (id.empty() || id.size() > clip_id_byte_limit) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool is_restorable_field(const std::string& key, const std::string& value) {
    // The limit counts characters, not bytes, so text with accents or in another script gets the
    // same room.
    if (core::count_chars(value) > field_text_limit) return false;
    // Fields whose key ends in "Id" must hold an id that parses; `cadetDiscordId` is the one
    // exception and is kept as text.
    if (key.ends_with("Id") && key != "cadetDiscordId") return parse_field_id(value).has_value();
    return true;
}

// `record`: the panel's record a report on an existing record was made on
// (null for a new record). Its own clips are no new picks: they take none of
// the places left for recordings of this PC.
std::optional<std::unique_ptr<WorkflowState>> restore_draft(ActionType type, const core::Json& draft,
                                                            const core::Json& record = nullptr) {
    // Only a draft that is no object, or has no `fields` object, is refused as a whole. Each other
    // unreadable member is skipped or gets its default, so one bad entry does not cost the member
    // the rest of the report.
    if (!draft.is_object()) return std::nullopt;
    auto fields = draft.find("fields");
    if (fields == draft.end() || !fields->is_object()) return std::nullopt;

    auto state = std::make_unique<WorkflowState>(type);
    state->sheet = WorkflowSheet::Form{};
    if (record.is_object()) state->record = record;

    std::size_t considered = 0;
    for (const auto& [key, value] : fields->items()) {
        if (!is_form_field_key(key)) continue;
        // Counts form fields looked at, not fields restored: the first 1024 are examined and the
        // next one ends the loop. Unknown keys are passed over above and do not count.
        if (considered++ == fields_considered_limit) break;
        if (!value.is_string()) continue;
        const std::string& text = value.get_ref<const std::string&>();
        if (is_restorable_field(key, text)) state->fields[key] = text;
    }

    if (auto clips = draft.find("clips"); clips != draft.end() && clips->is_array()) {
        // The record's own clips stand beside the five new picks.
        const std::set<std::string> attached = attached_clip_id_set(*state);
        std::size_t picked = 0;
        for (const auto& clip : *clips) {
            // Two bounds. `picked` stops after five new clips, while the total also stops a list
            // that repeats the record's own ids, which never raise `picked`. With two attached
            // clips the list ends at seven entries.
            if (picked == draft_clip_limit || state->clip_ids.size() == draft_clip_limit + attached.size()) break;
            if (clip.is_string() && is_valid_clip_id(clip.get_ref<const std::string&>())) {
                if (!attached.contains(clip.get_ref<const std::string&>())) ++picked;
                state->clip_ids.push_back(clip.get<std::string>());
            }
        }
    }

    if (is_training(type)) {
        if (auto evidence = draft.find("localEvidence"); evidence != draft.end() && evidence->is_array()) {
            // Only the first five entries are examined, refused ones included: if two of them are
            // unreadable, three at most come back and a sixth is not tried.
            const std::size_t examined = std::min<std::size_t>(evidence->size(), 5);
            for (std::size_t i = 0; i < examined; ++i) {
                auto selection = selection_from_value((*evidence)[i]);
                if (!selection || selection->id == core::Uuid()) continue;
                if (selection->trim) {
                    const Trim& trim = *selection->trim;
                    if (trim.end_ms > trim_end_limit_ms) continue;
                    // The order of the two tests matters: with the end before the start, the
                    // unsigned subtraction would wrap to a huge length and pass. 1000 to 1099 ms
                    // is dropped as too short, 1000 to 1100 ms is kept.
                    if (trim.end_ms < trim.start_ms || trim.end_ms - trim.start_ms < trim_min_length_ms) continue;
                }
                const bool duplicate = std::any_of(state->local_evidence.begin(), state->local_evidence.end(),
                                                   [&](const Selection& held) { return held.id == selection->id; });
                // A recording is held once, by id. Of two entries with different trims the first
                // one stays.
                if (duplicate) continue;
                // Asked with the clips above already in the state, so they come first when places
                // run short. A lack of places ends the loop, while a bad entry only skips itself.
                if (state->local_evidence.size() >= remaining_clip_slots(*state)) break;
                state->local_evidence.push_back(std::move(*selection));
            }
        }
    }

    auto flag = [&](std::string_view name) {
        auto it = draft.find(name);
        return it != draft.end() && core::grants(&*it);
    };
    state->explicit_route = flag("explicitRoute");
    state->explicit_cadet_regiment = flag("explicitCadetRegiment");
    state->manual_rank = flag("manualRank");

    const std::string subject_key(subject_field_key(type));
    // Files written before labels were kept have none: those fields show
    // their values until they are picked again.
    if (auto labels = draft.find("labels"); labels != draft.end() && labels->is_object()) {
        for (const auto& [key, label] : labels->items()) {
            // A label comes back only beside a field that did: if the value was refused above, its
            // label would name something the form does not hold. The subject's label has its own
            // member and is read below.
            if (key == subject_key || !label.is_string() || !state->fields.contains(key)) continue;
            state->labels[key] = core::sanitize_display_text(label.get_ref<const std::string&>(),
                                                             core::display_line_limit, core::LineFeeds::Drop);
        }
    }
    // The label, the lookup and the pending mark all describe the subject, so they are restored
    // only when its field is there.
    if (require_field(*state, subject_key)) {
        if (auto label = draft.find("subjectLabel"); label != draft.end() && label->is_string()) {
            state->labels[subject_key] =
                core::truncate_chars(label->get_ref<const std::string&>(), subject_label_limit);
        }
        if (auto lookup = draft.find("lookup"); lookup != draft.end() && lookup->is_string() &&
                                                lookup->get_ref<const std::string&>().size() <= lookup_byte_limit) {
            state->subject = {{"steamid", lookup->get<std::string>()}};
        }
        // The draft holds no panel data on the subject, so every kind but cadet training is marked
        // as still needing its lookup.
        state->subject_lookup_pending = type != ActionType::CadetTraining;
    }

    std::uint64_t step = 0;
    if (auto it = draft.find("step"); it != draft.end()) step = unsigned_integer(*it).value_or(0);
    // Steps count from 0, so in a form of four steps a stored 9 becomes 3. The bound is applied in
    // 64 bits before the cast; casting first could turn a huge number into a small one that looks
    // valid.
    state->step = static_cast<unsigned>(std::min<std::uint64_t>(step, step_count(type) - 1));
    state->report_key = handed_report_key(draft);
    return state;
}

// The pointer points into `document`, so it is good only while that document lives unchanged.
const core::Json* draft_member(const core::Json& document, ActionType type) {
    if (!document.is_object()) return nullptr;
    auto drafts = document.find("drafts");
    if (drafts == document.end() || !drafts->is_object()) return nullptr;
    auto draft = drafts->find(wire_name(type));
    return draft == drafts->end() ? nullptr : &*draft;
}

// A file that cannot be read and one that does not parse both give nothing. `last_written` then
// stays empty, so the next save is sure to write.
std::optional<core::Json> read_document(const std::filesystem::path& path) {
    auto text = platform::read_small_file(path, drafts_file_limit);
    if (!text) return std::nullopt;
    auto parsed = core::parse_json(*text);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

}  // namespace

std::optional<std::string> draft_account_text(const core::Json& account_id) {
    if (account_id.is_string()) {
        const std::string& raw = account_id.get_ref<const std::string&>();
        // Measured in bytes before trimming, so the spaces around an id count towards the limit.
        if (raw.size() > account_text_limit) return std::nullopt;
        std::string_view trimmed = core::trim_unicode_space(raw);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    if (account_id.is_number()) return core::value_text(&account_id);
    return std::nullopt;
}

std::optional<DraftStore> draft_file_path(const core::Json& account_id,
                                          const std::optional<std::filesystem::path>& app_data_dir) {
    auto account = draft_account_text(account_id);
    if (!account || !app_data_dir) return std::nullopt;
    DraftStore store;
    // The account text is hashed, so the file name has a fixed length and only hex digits,
    // whatever characters the id holds.
    store.path = *app_data_dir / "Drafts" / (core::sha256_hex(*account) + ".json");
    // Starting from what is on disk lets the first save be skipped when the drafts have not
    // changed.
    store.last_written = read_document(store.path);
    return store;
}

core::Json write_drafts_json(const WorkflowState& state) {
    core::Json drafts = core::Json::object();
    auto add = [&](const WorkflowState& candidate) {
        if (qualifies_as_draft(candidate))
            drafts[std::string(wire_name(candidate.action_type))] = draft_object(candidate);
    };
    // The parked drafts go in first, so that the open report, added last, replaces a parked one of
    // its own kind unless that one holds the place.
    for (const auto& [type, draft] : state.drafts) {
        if (draft) add(*draft);
    }
    // A parked report holds its kind's place: the open one never pushes it
    // out (it has a home of its own, or the parked one was brought forward).
    if (!parked_draft_holds_place(state, state.action_type)) add(state);
    return {{"drafts", std::move(drafts)}, {"version", 1}};
}

void give_cached_options(const WorkflowState& editor, WorkflowState& report) {
    // Options the report already has are kept; the editor's cache only fills a report that has
    // none.
    if (report.options.is_object() && !report.options.empty()) return;
    const auto& cached = editor.options_cache[options_slot(report.action_type)];
    if (cached && cached->is_object()) report.options = *cached;
}

core::Result<void> save_json_if_changed(DraftStore& store, const core::Json& document) {
    // Compares whole documents, so a change that was undone again costs no write.
    if (store.last_written && *store.last_written == document) return core::success();
    auto written = core::write_json_atomically(store.path, document);
    if (!written) return written.take_error();
    // Set only after the write succeeded. After a failure the old value stays, and the same
    // document is tried again on the next save.
    store.last_written = document;
    return core::success();
}

void read_drafts_json(WorkflowState& state, const core::Json& document, const ReportWaits& waits) {
    if (!document.is_object()) return;
    auto version = document.find("version");
    // Any version but 1 leaves the state as it is; a file of another layout is not read in part.
    if (version == document.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) return;
    for (ActionType type : all_action_types) {
        const core::Json* draft = draft_member(document, type);
        if (!draft) continue;
        // A handed-on report that `waits` says is waiting elsewhere is not brought back as a draft
        // as well. With an empty `waits` nothing is skipped, and a draft without a key is never
        // asked about.
        if (const auto key = handed_report_key(*draft); key && waits && waits(*key)) continue;
        auto restored = restore_draft(type, *draft);
        if (!restored) continue;
        // A draft already held (typed in this run) wins over the file.
        state.drafts.try_emplace(type, std::move(*restored));
    }
}

std::optional<core::Uuid> confirmed_report_key(const WorkflowState& state) {
    if (!state.last_request) return std::nullopt;
    const auto* mutation = state.last_request->get<WorkflowRequest::Mutation>();
    // Only a mutation carries a report key; a last request of another sort gives nothing.
    if (!mutation) return std::nullopt;
    return mutation->key;
}

bool holds_report(const WorkflowState& editor, const core::Uuid& report_key) {
    // Goes through the document that would be saved, so a parked form that does not qualify as a
    // draft does not count as holding the report.
    const core::Json document = write_drafts_json(editor);
    for (const auto& [kind, draft] : document.at("drafts").items()) {
        if (handed_report_key(draft) == report_key) return true;
    }
    return false;
}

bool shows_report(const WorkflowState& editor, const core::Uuid& report_key) {
    // The key alone is not enough: on the start and open-record sheets the editor may still carry
    // it while the report is not on screen.
    return editor.report_key == report_key && !editor.sheet.is<WorkflowSheet::StartRecord>() &&
           !editor.sheet.is<WorkflowSheet::OpenRecord>();
}

std::optional<std::string> open_form_holds_screen(const WorkflowState& editor, const core::Uuid& coming) {
    // Nothing means the coming report may take the screen; a text says why it may not. The report
    // that is already shown never blocks itself.
    if (shows_report(editor, coming)) return std::nullopt;
    // Stands before the editing test, which does not include the retry sheet and would let a
    // waiting request be replaced.
    if (editor.sheet.is<WorkflowSheet::RetryRequest>()) return std::string(resolve_request_first_text);
    if (!is_editing(editor) || !holds_typed_content(editor)) return std::nullopt;
    // Its own file (given back, or a refused upload's) takes it, or its
    // kind's draft place does when no other report holds it (the coming
    // report's own draft leaves that place).
    if (editor.report_key) return std::nullopt;
    if (!editor.record_number) {
        const auto parked = editor.drafts.find(editor.action_type);
        const bool held = parked != editor.drafts.end() && parked->second && parked->second->report_key != coming &&
                          holds_typed_content(*parked->second);
        if (!held) return std::nullopt;
        return fmt::format("Confirm or close the {} on screen first.", action_type_in_sentence(editor.action_type));
    }
    // A record's change is no draft: its one home is this form.
    return fmt::format("Confirm or close the change of record #{} on screen first.", *editor.record_number);
}

void forget_saved_report(WorkflowState& editor, const core::Uuid& report_key) {
    // The open form keeps its contents and only loses the link to the report, whereas parked and
    // leaving copies of it are dropped whole.
    if (editor.report_key == report_key) editor.report_key.reset();
    std::erase_if(editor.drafts,
                  [&](const auto& entry) { return entry.second && entry.second->report_key == report_key; });
    std::erase_if(editor.leaving, [&](const auto& report) { return report && report->report_key == report_key; });
}

core::Json editor_copy(const WorkflowState& state) {
    core::Json draft = draft_object(state);
    // The copy carries no report key, and `restore_editor_copy` clears it again, so a form made
    // from a copy starts without one.
    draft.erase(std::string(report_key_member));
    core::Json copy = {
        {"kind", wire_name(state.action_type)},
        {"draft", std::move(draft)},
        {"signature", state.signature_data ? core::Json(*state.signature_data) : core::Json(nullptr)},
        {"signatureLabel", state.signature_label},
        // The seal goes with the signature: the drafts file keeps neither.
        {"seal", core::Json(field_text(state, seal_key))},
        {"sealLabel", core::Json(state.labels.contains(std::string(seal_key)) ? state.labels.at(std::string(seal_key))
                                                                              : std::string())},
    };
    // A report on an existing record: it comes back to that record's
    // operation form, never as a new record. Copies written before these
    // members have none; the recovery file's own record and request say it.
    if (state.record_number) {
        copy["recordNumber"] = *state.record_number;
        if (state.record_operation) copy["operation"] = wire_name(*state.record_operation);
        if (state.record.is_object()) copy["record"] = state.record;
    }
    return copy;
}

void name_record_in_copy(core::Json& copy, std::optional<std::uint64_t> record_number,
                         std::optional<ReportOperation> operation) {
    // A number the copy already has wins, so calling this twice, or on a newer copy, changes
    // nothing.
    if (!copy.is_object() || !record_number || copy.contains("recordNumber")) return;
    copy["recordNumber"] = *record_number;
    if (operation) copy["operation"] = wire_name(*operation);
}

std::optional<WorkflowState> restore_editor_copy(const core::Json& copy) {
    if (!copy.is_object()) return std::nullopt;
    const auto kind = copy.find("kind");
    const auto draft = copy.find("draft");
    if (kind == copy.end() || !kind->is_string() || draft == copy.end()) return std::nullopt;
    const auto type = action_type_from_wire(kind->get_ref<const std::string&>());
    if (!type) return std::nullopt;
    // The record first: the recordings of this PC are counted against the
    // places its own clips leave.
    std::optional<std::uint64_t> record_number;
    core::Json record = nullptr;
    if (const auto number = copy.find("recordNumber"); number != copy.end()) {
        record_number = unsigned_integer(*number);
        // A record number that is present but unreadable or 0 fails the whole copy. Ignoring it
        // would bring a change of an existing record back as a new report.
        if (!record_number || *record_number == 0) return std::nullopt;
        if (const auto found = copy.find("record"); found != copy.end() && found->is_object()) record = *found;
    }
    auto restored = restore_draft(*type, *draft, record);
    if (!restored) return std::nullopt;
    WorkflowState state = std::move(**restored);
    state.report_key.reset();
    if (record_number) {
        state.record_number = record_number;
        if (const auto operation = copy.find("operation"); operation != copy.end() && operation->is_string())
            state.record_operation = report_operation_from_wire(operation->get_ref<const std::string&>());
    }
    const auto signature = copy.find("signature");
    const auto label = copy.find("signatureLabel");
    // The signature's label is read only together with the signature, so it never stands alone on
    // an unsigned form.
    if (signature != copy.end() && signature->is_string()) {
        state.signature_data = signature->get<std::string>();
        if (label != copy.end() && label->is_string()) state.signature_label = label->get<std::string>();
    }
    const auto seal = copy.find("seal");
    const auto seal_label = copy.find("sealLabel");
    // `editor_copy` writes the seal members even when no seal was chosen, so an empty text here
    // means none. The seal is put into `fields` directly, since the draft part does not carry it.
    if (seal != copy.end() && seal->is_string() && !seal->get_ref<const std::string&>().empty()) {
        state.fields[std::string(seal_key)] = seal->get<std::string>();
        if (seal_label != copy.end() && seal_label->is_string() && !seal_label->get_ref<const std::string&>().empty())
            state.labels[std::string(seal_key)] = seal_label->get<std::string>();
    }
    return state;
}

void return_signature(WorkflowState& editor, const core::Uuid& report_key, const core::Json& copy) {
    const auto restored = restore_editor_copy(copy);
    if (!restored || !restored->signature_data) return;
    auto give = [&](WorkflowState& held) {
        // Only a form of this very report gets the signature, and one the member has signed since
        // is not overwritten.
        if (held.report_key != report_key || held.signature_data) return;
        held.signature_data = restored->signature_data;
        held.signature_label = restored->signature_label;
        const std::string key(seal_key);
        // A seal already chosen on the form stays. Otherwise the copy's seal comes back with its
        // label, as the drafts file kept neither.
        if (field_text(held, key).empty() && !field_text(*restored, key).empty()) {
            held.fields[key] = field_text(*restored, key);
            if (restored->labels.contains(key)) held.labels[key] = restored->labels.at(key);
        }
    };
    give(editor);
    for (auto& [type, draft] : editor.drafts) {
        if (draft) give(*draft);
    }
}

std::optional<DraftEntry> read_draft_entry(const core::Json& document, const WorkflowState& state, ActionType type) {
    const core::Json* draft = draft_member(document, type);
    if (!draft || !draft->is_object()) return std::nullopt;
    DraftEntry entry;
    entry.action_type = type;
    // The checks are counted on the live form, so only the open report's own kind gets a count.
    // Other drafts leave `readiness_known` unset instead of showing a wrong number.
    if (type == state.action_type && !state.record_number && is_editing(state)) {
        const ReadinessCount count = count_readiness_items(state);
        if (count.required > 0) {
            entry.readiness_known = true;
            // The counts are subtracted only when something is left, so 5 done of 4 required reads
            // 0 and does not go below zero.
            entry.checks_left = count.done >= count.required ? 0 : count.required - count.done;
        }
    }
    std::optional<std::string> subject;
    // The cadet's name is tried only when the label is no text, null included. A label that is
    // text but blank does not fall through to it and ends as "Subject not selected".
    if (auto label = draft->find("subjectLabel"); label != draft->end() && label->is_string()) {
        subject = label->get<std::string>();
    } else if (auto fields = draft->find("fields"); fields != draft->end() && fields->is_object()) {
        if (auto name = fields->find("cadetName"); name != fields->end() && name->is_string())
            subject = name->get<std::string>();
    }
    // A label typed or stored anywhere reaches the cards and the palette
    // only in the display form: nothing in it may reorder or break a row.
    if (subject) subject = core::sanitize_display_text(*subject, core::display_line_limit, core::LineFeeds::Drop);
    entry.subject_text = subject && !core::trim_unicode_space(*subject).empty() ? std::move(*subject)
                                                                                : std::string("Subject not selected");
    if (auto step = draft->find("step"); step != draft->end()) {
        // Shown counting from 1: a stored 0 reads as step 1, 4 as step 5, and anything from 5 up
        // as step 6. Comparing before the cast keeps a huge stored value from being cut down to a
        // small one.
        if (auto s = unsigned_integer(*step)) entry.step_number = *s < 5 ? static_cast<unsigned>(*s) + 1 : 6;
    }
    for (std::string_view list : {"clips", "localEvidence"}) {
        // Adds the lengths of both lists as stored, so two clips and one local recording give 3.
        // Entries that a restore would refuse are counted too.
        if (auto it = draft->find(list); it != draft->end() && it->is_array()) entry.evidence_count += it->size();
    }
    return entry;
}

std::vector<DraftEntry> list_draft_entries(const WorkflowState& state) {
    const core::Json document = write_drafts_json(state);
    std::vector<DraftEntry> entries;
    for (ActionType type : all_action_types) {
        if (!creatable_action_types(state, type)) continue;
        if (auto entry = read_draft_entry(document, state, type)) entries.push_back(std::move(*entry));
    }
    // Brings the open kind to the front. The stable form keeps the other entries in the order of
    // `all_action_types`, so the list does not shuffle between calls.
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const DraftEntry& entry) { return entry.action_type == state.action_type; });
    return entries;
}

std::optional<DraftEntry> editor_copy_entry(const core::Json& copy) {
    const auto restored = restore_editor_copy(copy);
    if (!restored) return std::nullopt;
    const ActionType type = restored->action_type;
    // Wraps the copy in a document of one draft, so its card is made by the same reader as the
    // others. `qualifies_as_draft` is not asked, so a change of a record gets a card here too.
    const core::Json document = {{"drafts", {{std::string(wire_name(type)), draft_object(*restored)}}}};
    // Read as no open record: its checks are counted once it is open.
    return read_draft_entry(document, WorkflowState(), type);
}

DraftPlace draft_place(const WorkflowState& editor, ActionType kind) {
    if (auto holder = read_draft_entry(write_drafts_json(editor), editor, kind))
        return DraftPlaceHeld{std::move(*holder)};
    // A confirmed report that was not handed on is no draft and is missing from the document
    // above, yet its request still occupies the kind. Without this test the place would look free.
    if (editor.action_type == kind && editor.last_request) return DraftPlaceRequestWaits{};
    return DraftPlaceFree{};
}

void take_draft_place(WorkflowState& editor, WorkflowState report) {
    const ActionType kind = report.action_type;
    // Asked before the erase below, which removes the parked draft this answer depends on.
    const bool parked_held = parked_draft_holds_place(editor, kind);
    editor.drafts.erase(kind);
    if (editor.action_type == kind && !editor.record_number && is_editing(editor)) {
        // The report takes the open record's place: the open one held the
        // draft place the member chose to give up, or (the place was a
        // parked draft's) it is another report with a file of its own, which
        // it goes back to.
        const bool other = parked_held && editor.report_key && editor.report_key != report.report_key;
        install_workflow_state(editor, std::move(report), other ? KeepDraft::Leaving : KeepDraft::No);
        return;
    }
    // Another kind, a record's change or a sheet without a form is on screen: that stays as it is,
    // and the report waits as its kind's parked draft.
    editor.drafts[kind] = std::make_unique<WorkflowState>(std::move(report));
}

std::optional<DraftStore> open_account_drafts(WorkflowState& editor, const core::Json& account_id,
                                              const std::optional<std::filesystem::path>& app_data_dir,
                                              const ReportWaits& waits) {
    auto store = draft_file_path(account_id, app_data_dir);
    // Uses the document read while the store was made, so what is restored and what later saves
    // are compared with are the same. Without a file the store is still returned, ready for the
    // first save.
    if (store && store->last_written) read_drafts_json(editor, *store->last_written, waits);
    return store;
}

bool marks_drafts_changed(const WorkflowOutcome& outcome) { return !outcome.is<WorkflowOutcome::Error>(); }

core::Result<void> save_local_draft(std::optional<DraftStore>& store, bool& draft_dirty, const WorkflowState& editor) {
    if (!draft_dirty) return core::success();
    if (!store) {
        // With no store there is nowhere to write, so the mark is cleared instead of being carried
        // over to a store opened later.
        draft_dirty = false;
        return core::success();
    }
    auto saved = save_json_if_changed(*store, write_drafts_json(editor));
    // `draft_dirty` stays set, so the next call tries again. The member sees the general text,
    // while the system's code is passed on with it.
    if (!saved) return core::Error{std::string(draft_save_failed_text), saved.error().system_code};
    draft_dirty = false;
    return core::success();
}

core::Result<void> close_account_drafts(std::optional<DraftStore>& store, bool& draft_dirty,
                                        const WorkflowState& editor) {
    auto saved = save_local_draft(store, draft_dirty, editor);
    // The store and the mark go even when the last save failed, so nothing of this account can be
    // written into the next one's file. The failure reaches the caller only through the returned
    // result.
    store.reset();
    draft_dirty = false;
    return saved;
}

}  // namespace workflow
