/*
 * Derives from the workflow state what the member sees about how complete a record is: the route
 * summary, the identity line, a progress line, a done/total count and the list of what is still
 * open. Nothing here changes the state. Cadet trainings are measured by the checks on their
 * experience path, other types by the route context and form fields. The collect_ helpers gather
 * raw text, and the public build functions pass it through shown_text once at the end, so a new
 * row or line needs no formatting of its own.
 */
#include "workflow/readiness.h"

#include <fmt/format.h>

#include "core/json_read.h"
#include "core/text.h"
#include "workflow/field_choices.h"
#include "workflow/member_search.h"
#include "workflow/panel_json.h"
#include "workflow/training_content.h"

namespace workflow {

namespace {

constexpr std::string_view middle_dot_gap = " \u00B7 ";

// These types are judged by blockers and rank instead of training progress, and they have a fifth
// readiness item.
bool is_personnel_action(ActionType type) {
    return type == ActionType::Promotion || type == ActionType::Demotion || type == ActionType::Reprimand;
}

// An object's name: its first present display member's text; anything else
// is read through its own text.
std::optional<std::string> panel_name(const core::Json* value) {
    if (!value) return std::nullopt;
    if (value->is_object()) {
        if (auto name = json_display_text(first_present(*value, display_keys))) return name;
    }
    return json_display_text(value);
}

// Prefers the readable label, such as a regiment's name, and falls back to the stored value, which
// for these fields is an id.
std::string label_or_field(const WorkflowState& state, const std::string& key) {
    if (auto it = state.labels.find(key); it != state.labels.end()) return it->second;
    return field_text(state, key);
}

bool is_set(const WorkflowState& state, std::string_view key) { return !field_text(state, key).empty(); }

bool has_text_after_trim(const WorkflowState& state, std::string_view key) {
    return !trimmed_field(state, key).empty();
}

// An empty result can mean no blockers or no context at all. Callers for whom that matters must
// check route_context for null themselves.
std::vector<std::string> blocker_messages(const WorkflowState& state) {
    const core::Json* list = read_list(state.route_context, {"blockers", "blockingReasons"});
    if (!list) return {};
    return collect_blocker_messages(std::span<const core::Json>(list->get_ref<const core::Json::array_t&>()));
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

// Progress, count and open checks all start from this filtered list, so their totals agree with
// each other.
std::vector<ChecklistItem> path_checks(const WorkflowState& state) {
    return filter_path_checks(read_checklist_items(state), state);
}

std::string_view experience_path_name(const WorkflowState& state) {
    const std::string& path = field_text(state, "swrpExperience");
    if (path == "NO") return "Full walkthrough";
    if (path == "YES") return "Basics / refresher";
    // Covers "UNKNOWN", the default set when training options load, as well as an empty field.
    return "Experience undecided";
}

// Readiness items of the route summary: (label, value) pairs in array order.
std::vector<SummaryRow> readiness_item_rows(const core::Json& context) {
    std::vector<SummaryRow> rows;
    const core::Json* readiness = core::present_member(context, "readiness");
    if (!readiness) return rows;
    // The items may be the "readiness" array itself or an "items" array inside an object; any
    // other form gives no rows.
    const core::Json* items = nullptr;
    if (readiness->is_array())
        items = readiness;
    else if (readiness->is_object()) {
        const core::Json* inner = core::present_member(*readiness, "items");
        if (inner && inner->is_array()) items = inner;
    }
    if (!items) return rows;
    for (const auto& item : *items) {
        if (!item.is_object()) continue;
        auto label = item.find("label");
        // An item needs both a text label and a value that can be shown; otherwise it is skipped
        // without affecting the rest.
        if (label == item.end() || !label->is_string()) continue;
        auto value = json_display_text(core::present_member(item, "value"));
        if (!value) continue;
        rows.push_back({label->get<std::string>(), std::move(*value)});
    }
    return rows;
}

// Gives none for anything without readable text, such as an empty string, a boolean or an object
// whose message is itself an object, so no blank warnings appear.
std::optional<std::string> warning_line(const core::Json& element) {
    if (element.is_string()) {
        if (element.get_ref<const std::string&>().empty()) return std::nullopt;
        return element.get<std::string>();
    }
    if (element.is_number()) return json_display_text(element);
    if (element.is_object()) {
        const core::Json* member = first_present(element, {"message", "reason", "label", "title"});
        if (member && (member->is_string() || member->is_number())) return json_display_text(member);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> subject_current_rank(const WorkflowState& state) {
    if (!state.route_context.is_object()) return std::nullopt;
    return panel_name(
        first_present(state.route_context, {"currentRank", "currentRole", "sourceRank", "currentRankName"}));
}

// Has three outcomes in order: a fixed prompt while no context is loaded, the joined blockers if
// there are any, and otherwise the current rank with the suggested one.
std::string collect_blockers(const WorkflowState& state) {
    if (state.route_context.is_null()) return "Resolve ranks, permissions and training requirements";
    auto blockers = blocker_messages(state);
    if (!blockers.empty()) return join_texts(blockers, middle_dot_gap);
    auto rank = subject_current_rank(state);
    std::string line = rank ? fmt::format("Current rank \u00B7 {}", *rank) : std::string("Context loaded");
    if (state.route_context.is_object()) {
        auto suggested =
            panel_name(first_present(state.route_context, {"suggestedRank", "suggestedRankName", "suggestedRankId"}));
        if (suggested) line += fmt::format(" \u00B7 Suggested {}", *suggested);
    }
    return line;
}

// Builds the rows in the order they are shown. Cadet trainings return early because they have no
// route context to summarise.
static std::vector<SummaryRow> collect_route_summary(const WorkflowState& state) {
    std::vector<SummaryRow> rows;
    if (state.action_type == ActionType::CadetTraining) {
        rows.push_back({"Cadet", field_text(state, "cadetName")});
        rows.push_back({"Trainer regiment", label_or_field(state, "trainerRegimentId")});
        rows.push_back({"Checks", record_progress_line(state)});
        // Counts clips and local evidence together: two clips and one local file show as 3.
        rows.push_back({"Recordings", std::to_string(state.clip_ids.size() + state.local_evidence.size())});
        if (auto route = reviewer_mode_text(state)) rows.push_back({"Review route", std::move(*route)});
        return rows;
    }
    rows.push_back({"Subject", label_or_field(state, "targetUserId")});
    rows.push_back({"Current regiment", label_or_field(state, "sourceRegimentId")});
    rows.push_back({"Record regiment", label_or_field(state, "targetRegimentId")});
    if (auto rank = subject_current_rank(state)) rows.push_back({"Current rank", std::move(*rank)});
    if (state.route_context.is_object()) {
        auto mode = state.route_context.find("promotionMode");
        if (mode != state.route_context.end() && mode->is_string()) {
            std::string text = mode->get<std::string>();
            // Makes the panel's value readable by turning underscores into spaces, so "A_B" shows
            // as "A B".
            for (char& c : text) {
                if (c == '_') c = ' ';
            }
            rows.push_back({"Panel route", std::move(text)});
        }
    }
    switch (state.action_type) {
        case ActionType::Promotion:
        case ActionType::Demotion:
            rows.push_back({"Proposed rank", label_or_field(state, "requestedRankId")});
            break;
        case ActionType::NcoTraining:
        case ActionType::CoTraining:
            rows.push_back({"Training rubric", record_progress_line(state)});
            break;
        case ActionType::Reprimand:
        case ActionType::CadetTraining:
            break;
    }
    for (auto& row : readiness_item_rows(state.route_context)) rows.push_back(std::move(row));
    return rows;
}

// Without a subject id there is no line at all. The steamid and regiments are added only as far as
// the subject data has them.
static std::optional<IdentityLine> collect_identity_line(const WorkflowState& state) {
    const std::string key(subject_field_key(state.action_type));
    const std::string& id = field_text(state, key);
    if (id.empty()) return std::nullopt;
    std::vector<std::string> parts{fmt::format("Panel #{}", id)};
    if (state.subject.is_object()) {
        auto steamid = state.subject.find("steamid");
        if (steamid != state.subject.end() && steamid->is_string()) parts.push_back(steamid->get<std::string>());
    }
    for (auto& regiment : member_regiments(state.subject)) parts.push_back(std::move(regiment));
    return IdentityLine{label_or_field(state, key), join_texts(parts, "  \u00B7  ")};
}

// Picks the line by type: blockers or rank for personnel actions, checks for cadet trainings,
// verified rubric sections for the rest.
std::string record_progress_line(const WorkflowState& state) {
    if (is_personnel_action(state.action_type)) return collect_blockers(state);
    if (state.action_type == ActionType::CadetTraining) {
        const auto checks = path_checks(state);
        std::size_t done = 0;
        for (const auto& item : checks) {
            if (is_check_set(state, item.key)) ++done;
        }
        // done counts every ticked check on the path, while remaining counts only required ones,
        // so the two need not add up to the total. With 14 checks, 10 ticked and 1 of the open
        // ones required, the line begins "10/14 checks" and gives 1 required remaining.
        const std::size_t remaining = missing_required_checks(checks, state).size();
        if (remaining == 0) {
            return fmt::format("{}/{} checks \u00B7 {}", done, checks.size(), experience_path_name(state));
        }
        return fmt::format("{}/{} checks \u00B7 {} required remaining \u00B7 {}", done, checks.size(), remaining,
                           experience_path_name(state));
    }
    const auto sections = list_template_sections(state);
    std::size_t verified = 0;
    for (const auto& section : sections) {
        // A section counts only when its field holds exactly "1"; the key is built from the
        // section id, as in "rubric.s1.verified" for id "s1".
        if (field_text(state, "rubric." + section.id + ".verified") == "1") ++verified;
    }
    return fmt::format("{}/{} sections verified", verified, sections.size());
}

// Cadet trainings count their checks. Other types count member, both regiments, a context without
// blockers, and title with reason; personnel actions add severity or rank. A promotion with a
// member, both regiments, a clear context and a title but no reason or rank stands at 3 of 5.
ReadinessCount count_readiness_items(const WorkflowState& state) {
    if (state.action_type == ActionType::CadetTraining) {
        const auto checks = path_checks(state);
        ReadinessCount count{0, checks.size()};
        for (const auto& item : checks) {
            if (is_check_set(state, item.key)) ++count.done;
        }
        return count;
    }
    const bool personnel = is_personnel_action(state.action_type);
    ReadinessCount count{0, personnel ? 5u : 4u};
    if (is_set(state, "targetUserId")) ++count.done;
    if (is_set(state, "sourceRegimentId") && is_set(state, "targetRegimentId")) ++count.done;
    // The null check matters: before the context is loaded there are no blockers to list, and that
    // must not count as ready.
    if (!state.route_context.is_null() && blocker_messages(state).empty()) ++count.done;
    // Both texts are trimmed first, so a title or reason of spaces alone does not count.
    if (has_text_after_trim(state, "title") && has_text_after_trim(state, "reason")) ++count.done;
    if (personnel) {
        const bool fifth =
            state.action_type == ActionType::Reprimand ? is_set(state, "severity") : is_set(state, "requestedRankId");
        if (fifth) ++count.done;
    }
    return count;
}

// Lists open points in a fixed order: blockers, then warnings, then unmet training requirements.
// For a cadet training the open required checks are the whole list.
static std::vector<std::string> collect_readiness_lines(const WorkflowState& state) {
    if (state.action_type == ActionType::CadetTraining) return missing_required_checks(path_checks(state), state);
    std::vector<std::string> lines = blocker_messages(state);
    const core::Json& context = state.route_context;
    if (!context.is_object()) return lines;
    for (std::string_view key : {"warning", "warnings", "duplicateWarnings"}) {
        const core::Json* member = core::present_member(context, key);
        if (!member) continue;
        // Each of these members may be a list or a single warning, and both are read the same way.
        if (member->is_array()) {
            for (const auto& element : *member) {
                if (auto line = warning_line(element)) lines.push_back(std::move(*line));
            }
        } else if (auto line = warning_line(*member)) {
            lines.push_back(std::move(*line));
        }
    }
    static constexpr std::pair<std::string_view, std::string_view> requirements[] = {
        {"ncoRequirement", "NCO training"},
        {"coRequirement", "CO training"},
    };
    for (const auto& [key, label] : requirements) {
        const core::Json* r = core::present_member(context, key);
        if (!r || !r->is_object()) continue;
        // A requirement is listed only when it is required and nothing marks it as met: completed,
        // satisfied or completedTraining. The last may also be an object describing the training,
        // whose presence alone is enough.
        if (!core::grants(core::present_member(*r, "required"))) continue;
        if (core::grants(core::present_member(*r, "completed"))) continue;
        if (core::grants(core::present_member(*r, "satisfied"))) continue;
        const core::Json* completed_training = core::present_member(*r, "completedTraining");
        if (completed_training && (completed_training->is_object() || core::grants(completed_training))) continue;
        auto text = json_display_text(first_present(*r, {"message", "reason"}));
        // Falls back to the label when the panel gives no text of its own, as in "NCO training
        // required".
        lines.push_back(text ? std::move(*text) : fmt::format("{} required", label));
    }
    return lines;
}

// Returns the first row in view order that toggles a check or a rubric verification and is not yet
// done. Whether it is done is read from the row's text, so a change to those texts elsewhere must
// be matched here.
std::optional<WorkflowRow> first_open_check(WorkflowView rows) {
    for (auto& row : rows) {
        const auto* toggle = row_action<workflow_message::ToggleCheck>(row);
        if (!toggle) continue;
        const std::string& key = toggle->field;
        // Other toggles are skipped; only fields such as "check.x" or "rubric.s1.verified" take
        // part.
        const bool check = key.size() >= 6 && key.starts_with("check.");
        const bool verified = key.size() >= 9 && key.ends_with(".verified");
        if (!check && !verified) continue;
        if (row.text == "Checked" || row.text == "Verified" || row.text == "Completed") continue;
        // The form's rubric rows read "Yes" once the section is verified;
        // such a section is done, not the next thing to tick.
        if (verified && row.text == "Yes") continue;
        return std::move(row);
    }
    return std::nullopt;
}

// What these give is read on screen: every text in the one display form,
// whatever panel text went into it.
std::vector<SummaryRow> build_route_summary(const WorkflowState& state) {
    auto rows = collect_route_summary(state);
    for (auto& row : rows) {
        row.label = shown_text(row.label, core::LineFeeds::Drop);
        row.value = shown_text(row.value, core::LineFeeds::Drop);
    }
    return rows;
}

std::optional<IdentityLine> subject_identity_line(const WorkflowState& state) {
    auto line = collect_identity_line(state);
    if (line) {
        line->title = shown_text(line->title, core::LineFeeds::Drop);
        line->detail = shown_text(line->detail, core::LineFeeds::Drop);
    }
    return line;
}

// The lines are brought into display form last, so panel messages and texts made here are treated
// alike.
std::vector<std::string> build_readiness_panel(const WorkflowState& state) {
    auto lines = collect_readiness_lines(state);
    for (auto& line : lines) line = shown_text(line, core::LineFeeds::Drop);
    return lines;
}

}  // namespace workflow
