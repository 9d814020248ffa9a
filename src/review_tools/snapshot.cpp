#include "review_tools/snapshot.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace review_tools {

namespace {

using core::Json;

// Where the first failure was found: filled from the inside out, so the
// innermost reason comes first and each level puts its key in front.
struct Failure {
    std::string where;
    std::string reason;
};

bool refuse(Failure& failure, std::string_view reason) {
    failure.reason = reason;
    return false;
}

bool read_u64(Json& value, std::uint64_t& out, Failure& failure) {
    // Integers only: a fraction or an exponent makes the parser keep a
    // float even when the value is whole, and that is refused here.
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return true;
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        out = static_cast<std::uint64_t>(value.get<std::int64_t>());
        return true;
    }
    return refuse(failure, "an unsigned integer was expected");
}

// The reader owns the document: texts are taken over, not copied.
bool read_string(Json& value, std::string& out, Failure& failure) {
    if (!value.is_string()) return refuse(failure, "a string was expected");
    out = std::move(value.get_ref<std::string&>());
    return true;
}

bool read_bool(Json& value, bool& out, Failure& failure) {
    if (!value.is_boolean()) return refuse(failure, "true or false was expected");
    out = value.get<bool>();
    return true;
}

bool read_optional_number(Json& value, std::optional<double>& out, Failure& failure) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    if (!value.is_number()) return refuse(failure, "a number or null was expected");
    out = value.get<double>();
    return true;
}

bool read_optional_string(Json& value, std::optional<std::string>& out, Failure& failure) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    if (!value.is_string()) return refuse(failure, "a string or null was expected");
    out = std::move(value.get_ref<std::string&>());
    return true;
}

template <class R>
using FieldReader = bool (*)(Json&, R&, Failure&);

template <class R>
struct Field {
    std::string_view key;
    // No default: the key must be present.
    bool required;
    // No default in the positional form either (the optional numbers of a
    // criterion must all be given there, null for none).
    bool required_in_array;
    FieldReader<R> read;
};

enum class Forms { ObjectOnly, ObjectOrArray };

template <class R>
bool read_field(const Field<R>& field, Json& value, R& out, Failure& failure) {
    if (field.read(value, out, failure)) return true;
    failure.where = failure.where.empty() ? std::string(field.key) : std::string(field.key) + "." + failure.where;
    return false;
}

template <class R, std::size_t N>
bool read_record(Json& value, R& out, const std::array<Field<R>, N>& fields, Forms forms, Failure& failure) {
    if (value.is_object()) {
        std::array<bool, N> seen{};
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (std::size_t i = 0; i < N; ++i) {
                if (fields[i].key != it.key()) continue;
                if (!read_field(fields[i], it.value(), out, failure)) return false;
                seen[i] = true;
                break;
            }
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].required && !seen[i]) {
                failure.where = fields[i].key;
                return refuse(failure, "a required member is missing");
            }
        }
        return true;
    }
    if (forms == Forms::ObjectOrArray && value.is_array()) {
        if (value.size() > N) return refuse(failure, "the array has more elements than the record has fields");
        for (std::size_t i = 0; i < N; ++i) {
            if (i < value.size()) {
                if (!read_field(fields[i], value[i], out, failure)) return false;
            } else if (fields[i].required || fields[i].required_in_array) {
                failure.where = fields[i].key;
                return refuse(failure, "a required element is missing");
            }
        }
        return true;
    }
    return refuse(failure,
                  forms == Forms::ObjectOnly ? "an object was expected" : "an object or an array was expected");
}

template <class T>
bool read_list(Json& value, std::vector<T>& out, bool (*read_element)(Json&, T&, Failure&), Failure& failure) {
    if (!value.is_array()) return refuse(failure, "an array was expected");
    out.clear();
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!read_element(value[i], out.emplace_back(), failure)) {
            const std::string index = "[" + std::to_string(i) + "]";
            failure.where = failure.where.empty() ? index : index + "." + failure.where;
            return false;
        }
    }
    return true;
}

// Field tables in declared order, which is also the positional order.
#define FIELD(R, key, required, in_array, body)                                          \
    Field<R> {                                                                           \
        key, required, in_array, +[](Json& v, R& r, Failure& f) -> bool { return body; } \
    }

bool read_permissions(Json& value, Permissions& out, Failure& failure) {
    static const std::array<Field<Permissions>, 14> fields{
        FIELD(Permissions, "viewEvidence", false, false, read_bool(v, r.view_evidence, f)),
        FIELD(Permissions, "viewTeam", false, false, read_bool(v, r.view_team, f)),
        FIELD(Permissions, "viewAmendments", false, false, read_bool(v, r.view_amendments, f)),
        FIELD(Permissions, "viewHistory", false, false, read_bool(v, r.view_history, f)),
        FIELD(Permissions, "viewAudit", false, false, read_bool(v, r.view_audit, f)),
        FIELD(Permissions, "comment", false, false, read_bool(v, r.comment, f)),
        FIELD(Permissions, "resolve", false, false, read_bool(v, r.resolve, f)),
        FIELD(Permissions, "linkCriterion", false, false, read_bool(v, r.link_criterion, f)),
        FIELD(Permissions, "scoreCriterion", false, false, read_bool(v, r.score_criterion, f)),
        FIELD(Permissions, "assign", false, false, read_bool(v, r.assign, f)),
        FIELD(Permissions, "handoff", false, false, read_bool(v, r.handoff, f)),
        FIELD(Permissions, "completeTask", false, false, read_bool(v, r.complete_task, f)),
        FIELD(Permissions, "requestAmendment", false, false, read_bool(v, r.request_amendment, f)),
        FIELD(Permissions, "respond", false, false, read_bool(v, r.respond, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_clip(Json& value, Clip& out, Failure& failure) {
    static const std::array<Field<Clip>, 3> fields{
        FIELD(Clip, "id", true, true, read_string(v, r.id, f)),
        FIELD(Clip, "name", true, true, read_string(v, r.name, f)),
        FIELD(Clip, "durationMs", true, true, read_u64(v, r.duration_ms, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_moment(Json& value, Moment& out, Failure& failure) {
    static const std::array<Field<Moment>, 2> fields{
        FIELD(Moment, "clipId", true, true, read_string(v, r.clip_id, f)),
        FIELD(Moment, "atMs", true, true, read_u64(v, r.at_ms, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_criterion(Json& value, Criterion& out, Failure& failure) {
    static const std::array<Field<Criterion>, 8> fields{
        FIELD(Criterion, "id", true, true, read_string(v, r.id, f)),
        FIELD(Criterion, "title", true, true, read_string(v, r.title, f)),
        FIELD(Criterion, "assessment", false, false, read_string(v, r.assessment, f)),
        FIELD(Criterion, "moments", false, false, read_list(v, r.moments, read_moment, f)),
        FIELD(Criterion, "score", false, true, read_optional_number(v, r.score, f)),
        FIELD(Criterion, "scoreMin", false, true, read_optional_number(v, r.score_min, f)),
        FIELD(Criterion, "scoreMax", false, true, read_optional_number(v, r.score_max, f)),
        FIELD(Criterion, "scoreStep", false, true, read_optional_number(v, r.score_step, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_comment(Json& value, Comment& out, Failure& failure) {
    // The moment's two members stand beside the comment's own; reading them
    // as fields of the same object is the same as setting them aside and
    // reading them afterwards.
    static const std::array<Field<Comment>, 7> fields{
        FIELD(Comment, "id", true, true, read_u64(v, r.id, f)),
        FIELD(Comment, "author", true, true, read_string(v, r.author, f)),
        FIELD(Comment, "body", true, true, read_string(v, r.body, f)),
        FIELD(Comment, "resolved", true, true, read_bool(v, r.resolved, f)),
        FIELD(Comment, "criterionId", false, false, read_optional_string(v, r.criterion_id, f)),
        FIELD(Comment, "clipId", true, true, read_string(v, r.moment.clip_id, f)),
        FIELD(Comment, "atMs", true, true, read_u64(v, r.moment.at_ms, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOnly, failure);
}

bool read_trainer(Json& value, Trainer& out, Failure& failure) {
    static const std::array<Field<Trainer>, 2> fields{
        FIELD(Trainer, "id", true, true, read_u64(v, r.id, f)),
        FIELD(Trainer, "name", true, true, read_string(v, r.name, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_task(Json& value, Task& out, Failure& failure) {
    static const std::array<Field<Task>, 4> fields{
        FIELD(Task, "id", true, true, read_u64(v, r.id, f)),
        FIELD(Task, "title", true, true, read_string(v, r.title, f)),
        FIELD(Task, "assignee", true, true, read_string(v, r.assignee, f)),
        FIELD(Task, "complete", true, true, read_bool(v, r.complete, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_amendment(Json& value, Amendment& out, Failure& failure) {
    static const std::array<Field<Amendment>, 5> fields{
        FIELD(Amendment, "id", true, true, read_u64(v, r.id, f)),
        FIELD(Amendment, "requestedBy", true, true, read_string(v, r.requested_by, f)),
        FIELD(Amendment, "request", true, true, read_string(v, r.request, f)),
        FIELD(Amendment, "response", false, false, read_optional_string(v, r.response, f)),
        FIELD(Amendment, "resolved", true, true, read_bool(v, r.resolved, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_difference(Json& value, Difference& out, Failure& failure) {
    static const std::array<Field<Difference>, 3> fields{
        FIELD(Difference, "field", true, true, read_string(v, r.field, f)),
        FIELD(Difference, "before", true, true, read_string(v, r.before, f)),
        FIELD(Difference, "after", true, true, read_string(v, r.after, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_history_item(Json& value, HistoryItem& out, Failure& failure) {
    static const std::array<Field<HistoryItem>, 6> fields{
        FIELD(HistoryItem, "reference", true, true, read_string(v, r.reference, f)),
        FIELD(HistoryItem, "title", true, true, read_string(v, r.title, f)),
        FIELD(HistoryItem, "status", true, true, read_string(v, r.status, f)),
        FIELD(HistoryItem, "recordedAt", true, true, read_string(v, r.recorded_at, f)),
        FIELD(HistoryItem, "trainer", true, true, read_string(v, r.trainer, f)),
        FIELD(HistoryItem, "summary", false, false, read_string(v, r.summary, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_audit_item(Json& value, AuditItem& out, Failure& failure) {
    static const std::array<Field<AuditItem>, 5> fields{
        FIELD(AuditItem, "at", true, true, read_string(v, r.at, f)),
        FIELD(AuditItem, "actor", true, true, read_string(v, r.actor, f)),
        FIELD(AuditItem, "event", true, true, read_string(v, r.event, f)),
        FIELD(AuditItem, "revision", true, true, read_u64(v, r.revision, f)),
        FIELD(AuditItem, "clipName", false, false, read_string(v, r.clip_name, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

bool read_snapshot(Json& value, Snapshot& out, Failure& failure) {
    static const std::array<Field<Snapshot>, 17> fields{
        FIELD(Snapshot, "kind", true, true, read_string(v, r.kind, f)),
        FIELD(Snapshot, "recordId", true, true, read_u64(v, r.record_id, f)),
        FIELD(Snapshot, "revision", true, true, read_u64(v, r.revision, f)),
        FIELD(Snapshot, "title", true, true, read_string(v, r.title, f)),
        FIELD(Snapshot, "subject", true, true, read_string(v, r.subject, f)),
        FIELD(Snapshot, "permissions", false, false, read_permissions(v, r.permissions, f)),
        FIELD(Snapshot, "clips", false, false, read_list(v, r.clips, read_clip, f)),
        FIELD(Snapshot, "criteria", false, false, read_list(v, r.criteria, read_criterion, f)),
        FIELD(Snapshot, "comments", false, false, read_list(v, r.comments, read_comment, f)),
        FIELD(Snapshot, "trainers", false, false, read_list(v, r.trainers, read_trainer, f)),
        FIELD(Snapshot, "tasks", false, false, read_list(v, r.tasks, read_task, f)),
        FIELD(Snapshot, "leadTrainer", false, false, read_string(v, r.lead_trainer, f)),
        FIELD(Snapshot, "amendments", false, false, read_list(v, r.amendments, read_amendment, f)),
        FIELD(Snapshot, "differences", false, false, read_list(v, r.differences, read_difference, f)),
        FIELD(Snapshot, "comparisonLabel", false, false, read_string(v, r.comparison_label, f)),
        FIELD(Snapshot, "history", false, false, read_list(v, r.history, read_history_item, f)),
        FIELD(Snapshot, "audit", false, false, read_list(v, r.audit, read_audit_item, f)),
    };
    return read_record(value, out, fields, Forms::ObjectOrArray, failure);
}

#undef FIELD

}  // namespace

core::Result<Snapshot> deserialize_review_snapshot(core::Json value) {
    Snapshot snapshot;
    Failure failure;
    if (!read_snapshot(value, snapshot, failure)) {
        std::string message = "The review document is unreadable";
        if (!failure.where.empty()) message += " at " + failure.where;
        return core::Error{message + ": " + failure.reason + "."};
    }
    return snapshot;
}

}  // namespace review_tools
