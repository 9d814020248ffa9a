/*
 * Turns the form and the loaded record into the JSON sent with one record change, or stops at the
 * first problem with a sentence for the member. `build_operation_body` checks the operation and
 * the permission, adds the stamp and signature where the operation needs them, then lets a
 * `Builder` run the cadet or the personnel rules. Those rules write ids, rubric arrays and checks
 * straight into the body, but only queue the names of plain text fields. `write_text_keys`
 * resolves the queue at the end, so it has to run after them. The order of the checks decides
 * which sentence the member sees first.
 */
#include "workflow/operation_body.h"

#include <cmath>
#include <vector>

#include "core/json_read.h"
#include "core/text.h"
#include "workflow/input_validation.h"
#include "workflow/panel_json.h"
#include "workflow/record_permissions.h"
#include "workflow/record_requests.h"
#include "workflow/training_content.h"

namespace workflow {

namespace {

using core::Error;
using core::Json;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "selectedStampId": an integer when the whole text is an unsigned decimal
// number within 64 bits (one "+" allowed), else the text as typed.
Json stamp_value(const std::string& text) {
    // Only the digit check skips the "+"; every fallback returns the text as typed. So "+12" gives
    // 12 and "007" gives 7, while "+" alone or "12a" stays a string.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return text;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return text;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value can't wrap. With 1844674407370955161 read so far,
        // a final 5 still fits (UINT64_MAX), but a final 6 lowers the bound to 1844674407370955160
        // and the whole text is kept as a string.
        if (value > (UINT64_MAX - d) / 10) return text;
        value = value * 10 + d;
    }
    return value;
}

// Gives null for a non-object or an absent name. A member that holds JSON null still counts as
// found, and callers see a pointer to it.
const Json* member_of(const Json& value, std::string_view name) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

// The static null lets this return a reference even when the record has no training part;
// `member_of` then finds nothing in it, so callers need no check of their own.
const Json& record_training(const WorkflowState& state) {
    static const Json null_json;
    const Json* training = core::present_member(state.record, "training");
    return training ? *training : null_json;
}

// Rebuilds the one-link-per-line text of a stored list, trimmed at the ends, so that it can be
// compared with the trimmed form field. Entries without a readable link are skipped and leave no
// blank line.
std::string joined_links(const Json& links) {
    std::string text;
    bool first = true;
    for (const auto& entry : links) {
        auto link = link_choice(entry);
        if (!link) continue;
        if (!first) text.push_back('\n');
        text += *link;
        first = false;
    }
    return std::string(core::trim_unicode_space(text));
}

// Collects the body of one operation. It holds the state by reference, so the state must outlive
// it. After any step returns an error the body is incomplete and must not be used.
struct Builder {
    const WorkflowState& state;
    ReportOperation operation;
    Json body = Json::object();
    // Form keys still to be written as text. Queuing them keeps the trimming, date, link and
    // clearing rules in `write_text_keys` alone.
    std::vector<std::string> text_keys;

    bool is_update() const { return operation == ReportOperation::Update; }

    core::Result<void> add_id(const std::string& key) {
        body[key] = TRY(require_field(state, key));
        return core::success();
    }

    core::Result<void> cadet_fields() {
        if (trimmed_field(state, "cadetName").empty()) return Error{"Enter the cadet's name."};
        TRY(add_id("trainerRegimentId"));
        // These two ids are optional: an empty field is left out, but one that is filled in has to
        // pass `require_field` like any other id.
        for (const char* key : {"cadetUserId", "cadetRegimentId"}) {
            if (!field_text(state, key).empty()) TRY(add_id(key));
        }
        for (const char* key : {"cadetName", "cadetSteamid", "cadetDiscordId", "swrpExperience", "summary", "notes"}) {
            text_keys.emplace_back(key);
        }
        // The value is compared exactly as held, without trimming, and an empty one passes.
        if (auto it = state.fields.find("swrpExperience"); it != state.fields.end()) {
            const std::string& v = it->second;
            if (!v.empty() && v != "NO" && v != "YES" && v != "UNKNOWN") {
                return Error{"Choose one of the panel\u2019s SWRP experience options."};
            }
        }
        const auto items = read_checklist_items(state);
        const Json checklist = record_checklist(state);
        // A different count means the readable items don't match the record's checklist one for
        // one. Going on could send a body that lacks some checks, so the build stops here.
        if (!checklist.is_array() || checklist.size() != items.size()) {
            return Error{"The panel did not return a readable cadet checklist. Reload the options before saving."};
        }
        for (const auto& item : items) {
            // The item's key becomes a member name of the body, so it is checked before it is used
            // as one.
            if (!is_supported_checklist_key(item.key))
                return Error{"The panel returned an unsupported checklist field."};
            // Every item is written, set or not. A check that is ticked but doesn't fit the chosen
            // experience path goes out as "0".
            body[item.key] = check_fits_experience_path(state, item) && is_check_set(state, item.key) ? "1" : "0";
        }
        return core::success();
    }

    // Writes the rubric as parallel arrays: ids, scores and notes get one entry per section in
    // template order, so index 2 in each is the same section. The verified array instead lists
    // only the ids of verified sections and can be shorter. An unscored section sends an empty
    // score, which keeps the arrays aligned.
    core::Result<void> rubric() {
        const auto sections = list_template_sections(state);
        const Json& tmpl = training_template(state);
        if (!tmpl.is_array() || tmpl.size() != sections.size()) {
            return Error{"The panel did not return the configured training rubric. Reload the context before saving."};
        }
        Json ids = Json::array(), scores = Json::array(), notes = Json::array(), verified = Json::array();
        for (const auto& section : sections) {
            const std::string s = "rubric." + section.id;
            ids.push_back(section.id);
            const std::string score = trimmed_field(state, s + ".score");
            if (!score.empty()) {
                const auto value = parse_score_limit(score);
                // NaN would slip through the range tests below, since its comparisons are all
                // false, so it has to be refused here.
                if (!value || !std::isfinite(*value)) {
                    return Error{"Enter a numeric score for " + section.label + "."};
                }
                const std::string out_of_range = "The score for " + section.label + " is outside its configured range.";
                // Allows one decimal place at most. 7.3 gives about 73 and passes within the
                // tolerance that absorbs binary rounding; 7.25 gives 72.5, half a unit from a
                // whole number, and is refused.
                const double tenths = *value * 10;
                if (*value < 0 || *value > 10 || std::abs(tenths - std::round(tenths)) > 0.0000001) {
                    return Error{out_of_range};
                }
                // The section's own limit can only narrow the fixed 0 to 10 range: with a maxScore
                // of 5, a 5.5 is refused, while a maxScore of 20 still leaves 10 as the top.
                if (auto max_text = json_value_text(core::present_member(section.definition, "maxScore"))) {
                    // A limit of NaN compares false and so limits nothing.
                    if (auto max = parse_score_limit(*max_text); max && *value > *max) return Error{out_of_range};
                }
            }
            scores.push_back(score);
            notes.push_back(field_text(state, s + ".notes"));
            if (field_text(state, s + ".verified") == "1") verified.push_back(section.id);
        }
        body["trainingSectionId"] = std::move(ids);
        body["trainingSectionScore"] = std::move(scores);
        body["trainingSectionNotes"] = std::move(notes);
        body["trainingSectionVerified"] = std::move(verified);
        return core::success();
    }

    core::Result<void> personnel_fields(bool create) {
        const Json& c = state.route_context;
        // Only an update whose training template is already an array may go on without a route
        // context.
        if (c.is_null()) {
            if (!(is_update() && training_template(state).is_array())) {
                return Error{"Load panel context for this subject and both regiments first."};
            }
        }
        // The context may itself be the list of blockers or an object that carries one. Any
        // message found stops the build, and the first is shown.
        std::vector<Json> blockers;
        if (c.is_array()) {
            blockers.assign(c.begin(), c.end());
        } else if (c.is_object()) {
            const Json* list = first_present(c, {"blockers", "blockingReasons"});
            if (list && list->is_array()) blockers.assign(list->begin(), list->end());
        }
        if (auto messages = collect_blocker_messages(blockers); !messages.empty()) return Error{messages.front()};

        const ActionType type = state.action_type;
        if (create) {
            body["actionType"] = std::string(wire_name(type));
            for (const char* key : {"targetUserId", "sourceRegimentId", "targetRegimentId"}) TRY(add_id(key));
            if (trimmed_field(state, "title").empty() || trimmed_field(state, "reason").empty()) {
                return Error{"Enter a title and reason for this action."};
            }
            for (const char* key : {"title", "reason", "summary", "supportNotes", "effectiveDate"}) {
                text_keys.emplace_back(key);
            }
        }
        if (type == ActionType::NcoTraining || type == ActionType::CoTraining) {
            if (operation == ReportOperation::Submit)
                return Error{"Save a training draft before submitting it for review."};
            TRY(rubric());
            text_keys.emplace_back("trainingDate");
            text_keys.emplace_back("evidenceLinks");
            // The promotion links are copied from the stored record in their original JSON form,
            // from its training part first and from its action otherwise. A link found in neither
            // is left out of the body.
            if (is_update()) {
                for (const char* key : {"linkedPromotionActionId", "linkedPromotionId", "linkedPromotionIds"}) {
                    if (const Json* found = record_object(member_of(record_training(state), key), state, key)) {
                        body[key] = *found;
                    }
                }
            }
            // Skipping evidence needs both the panel's permission and a reason. Without the
            // confirmation neither skip field is queued.
            if (field_text(state, "evidenceSkippedConfirmation") == "1") {
                if (!evidence_skip_allowed(state)) return Error{"The panel requires evidence for this training."};
                if (trimmed_field(state, "evidenceSkippedReason").empty()) {
                    return Error{"Give a reason for skipping evidence."};
                }
                text_keys.emplace_back("evidenceSkippedConfirmation");
                text_keys.emplace_back("evidenceSkippedReason");
            }
            text_keys.emplace_back("evidenceNotes");
        } else if (type == ActionType::Reprimand) {
            if (field_text(state, "severity").empty()) return Error{"Select a reprimand severity."};
            text_keys.emplace_back("severity");
            text_keys.emplace_back("evidenceNotes");
        } else {
            TRY(add_id("requestedRankId"));
            text_keys.emplace_back("evidenceNotes");
        }
        return core::success();
    }

    core::Result<void> write_text_keys() {
        const Json& training = record_training(state);
        for (const auto& key : text_keys) {
            const std::string t = trimmed_field(state, key);
            // A stored link array that the member hasn't changed goes back as the same array, not
            // as joined text. An empty field also matches a list with no readable links, so that
            // list is returned as it is.
            if (key == "evidenceLinks" && is_update()) {
                const Json* links = member_of(training, "evidenceLinks");
                if (links && links->is_array() && joined_links(*links) == t) {
                    body[key] = *links;
                    continue;
                }
            }
            if (!t.empty()) {
                if ((key == "trainingDate" || key == "effectiveDate") && !is_calendar_date(t)) {
                    return Error{"Enter " + field_label(key) + " as YYYY-MM-DD."};
                }
                if (key == "evidenceLinks") {
                    const Json* stored = member_of(training, "evidenceLinks");
                    // A stored link text that is unchanged skips validation, so an old value the
                    // link rules would refuse doesn't block an edit to another field.
                    const bool unchanged = stored && stored->is_string() && stored->get_ref<const std::string&>() == t;
                    if (!unchanged && !validate_evidence_links(t)) {
                        return Error{"Use one complete HTTP or HTTPS evidence link per line."};
                    }
                }
                // A cleared field differs by operation: an update sends "" when the form holds the
                // key, while a create leaves the key out. Text of spaces only counts as cleared.
                body[key] = t;
            } else if (is_update() && state.fields.contains(key)) {
                body[key] = "";
            }
        }
        return core::success();
    }
};

}  // namespace

// A found pointer wins even if it points to JSON null. The result points into the caller's value
// or the state's record, so it is valid only as long as that is unchanged.
const core::Json* record_object(const core::Json* found, const WorkflowState& state, std::string_view name) {
    if (found) return found;
    const Json* action = member_of(state.record, "action");
    if (!action || !action->is_object()) return nullptr;
    return member_of(*action, name);
}

bool is_calendar_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // Checking the eight digit positions first means `std::stoi` below can't throw or meet a sign
    // or space.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_digit(text[i])) return false;
    }
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(5, 2)));
    const int day = std::stoi(std::string(text.substr(8, 2)));
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: 2000-02-29 is accepted, 1900-02-29
    // is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

core::Result<core::Json> build_operation_body(const WorkflowState& state, ReportOperation operation) {
    // Called only for its refusal; the path it yields isn't used here.
    TRY(operation_path(operation, state.action_type, state.record_number));
    if (!operation_permitted(state, operation)) return Error{"Refresh permissions before making this change."};
    if (operation == ReportOperation::SendTraining) return Json::object();

    Builder b{state, operation, Json::object(), {}};
    const ActionType type = state.action_type;
    if (operation == ReportOperation::Submit || operation == ReportOperation::Authorize) {
        if (type == ActionType::CadetTraining) {
            // Only the checks on the cadet's experience path are demanded, and only when signing,
            // so a draft can be saved with checks open.
            auto missing = missing_required_checks(filter_path_checks(read_checklist_items(state), state), state);
            if (!missing.empty()) {
                std::string text = "Complete the required checks before signing: ";
                for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
                return Error{text + "."};
            }
            if (!record_checklist(state).is_array()) return Error{"Refresh the cadet checklist before signing."};
        }
        const std::string& stamp = field_text(state, "selectedStampId");
        if (stamp.empty()) return Error{"Select your stamp before authorizing."};
        b.body["selectedStampId"] = stamp_value(stamp);
        if (!state.signature_data || !validate_png_data_url(*state.signature_data)) {
            return Error{"Select your signature before authorizing."};
        }
        b.body["signatureData"] = *state.signature_data;
        // Authorizing sends just the stamp and signature, while a submit carries on and adds the
        // form's fields.
        if (operation == ReportOperation::Authorize) return std::move(b.body);
    }
    const bool create = operation == ReportOperation::Draft || operation == ReportOperation::Submit;
    if (create) b.body["intent"] = operation == ReportOperation::Submit ? "submit" : "draft";

    if (type == ActionType::CadetTraining) {
        TRY(b.cadet_fields());
    } else {
        TRY(b.personnel_fields(create));
    }
    // For training types the clip list is written even when empty.
    if (is_training(type)) {
        Json clips = Json::array();
        for (auto& id : newly_selected_clip_ids(state)) clips.push_back(std::move(id));
        b.body["companionClipIds"] = std::move(clips);
    }
    TRY(b.write_text_keys());
    // `b.body` is a member, not a local variable, so without the move the whole JSON would be
    // copied.
    return std::move(b.body);
}

}  // namespace workflow
