#include "review_tools/snapshot.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/json_events.h"

namespace review_tools {

namespace {

using core::Json;

// Where the first failure was found ("criteria.[1].moments.[0].atMs") and
// why.
struct Failure {
    std::string where;
    std::string reason;
};

bool refuse(Failure& failure, std::string_view reason) {
    failure.reason = reason;
    return false;
}

// One scalar of the document as the parser gives it; a text can be taken
// over. `Container` stands for an object or an array where a scalar field
// is read, which every scalar reader refuses.
struct Scalar {
    enum class Type : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Container };
    Type type = Type::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double number = 0;
    std::string* text = nullptr;
};

bool read_u64(Scalar& value, std::uint64_t& out, Failure& failure) {
    // Integers only: a fraction or an exponent makes the parser give a
    // float even when the value is whole, and that is refused here.
    if (value.type == Scalar::Type::Unsigned) {
        out = value.unsigned_integer;
        return true;
    }
    if (value.type == Scalar::Type::Integer && value.integer >= 0) {
        out = static_cast<std::uint64_t>(value.integer);
        return true;
    }
    return refuse(failure, "an unsigned integer was expected");
}

// Texts are taken over from the parser, not copied.
bool read_string(Scalar& value, std::string& out, Failure& failure) {
    if (value.type != Scalar::Type::String) return refuse(failure, "a string was expected");
    out = std::move(*value.text);
    return true;
}

bool read_bool(Scalar& value, bool& out, Failure& failure) {
    if (value.type != Scalar::Type::Boolean) return refuse(failure, "true or false was expected");
    out = value.boolean;
    return true;
}

bool read_optional_number(Scalar& value, std::optional<double>& out, Failure& failure) {
    switch (value.type) {
        case Scalar::Type::Null:
            out.reset();
            return true;
        case Scalar::Type::Integer:
            out = static_cast<double>(value.integer);
            return true;
        case Scalar::Type::Unsigned:
            out = static_cast<double>(value.unsigned_integer);
            return true;
        case Scalar::Type::Float:
            out = value.number;
            return true;
        case Scalar::Type::Boolean:
        case Scalar::Type::String:
        case Scalar::Type::Container:
            break;
    }
    return refuse(failure, "a number or null was expected");
}

bool read_optional_string(Scalar& value, std::optional<std::string>& out, Failure& failure) {
    if (value.type == Scalar::Type::Null) {
        out.reset();
        return true;
    }
    if (value.type != Scalar::Type::String) return refuse(failure, "a string or null was expected");
    out = std::move(*value.text);
    return true;
}

// What reads one object or array of the document, fed the parser's events
// for its own level (the reader below keeps the levels). Each record type
// has one, used for every record of that type in turn: the document nests
// no type inside itself.
class Frame {
  public:
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    virtual ~Frame() = default;

    // Its object or array starts; false refuses that form.
    virtual bool begin(bool object, Failure& failure) = 0;
    // A scalar where this object or array is expected.
    virtual bool refuse_scalar(Failure& failure) = 0;
    // Object form: the field of a key, or -1 for a key of no field; and the
    // field the next value is for.
    virtual int field(std::string_view key) const = 0;
    virtual void select(int field) = 0;
    // Array form: the next value is the next element.
    virtual bool next(Failure& failure) = 0;
    // The value at the current place: a scalar, or an object or array
    // (the frame that reads it; none when it is skipped).
    virtual bool scalar(Scalar& value, Failure& failure) = 0;
    virtual Frame* child(bool& accepted, Failure& failure) = 0;
    // Its object or array ended.
    virtual bool end(Failure& failure) = 0;
    // The current place, as a failure names it.
    virtual void where(std::string& out) const = 0;
};

struct Frames;

template <class R>
struct Field {
    std::string_view key;
    // No default: the key must be present.
    bool required;
    // No default in the positional form either (the optional numbers of a
    // criterion must all be given there, null for none).
    bool required_in_array;
    // A scalar field, or else an object or array read by a frame of its own.
    bool (*scalar)(Scalar&, R&, Failure&);
    Frame& (*frame)(Frames&, R&);
};

enum class Forms { ObjectOnly, ObjectOrArray };

template <class R, std::size_t N>
class RecordFrame final : public Frame {
  public:
    static_assert(N <= 32);
    RecordFrame(const std::array<Field<R>, N>& fields, Forms forms, Frames& frames)
        : m_fields(fields), m_forms(forms), m_frames(frames) {}

    void target(R& out) { m_out = &out; }

    bool begin(bool object, Failure& failure) override {
        m_object = object;
        m_seen = 0;
        m_current = -1;
        m_position = 0;
        if (!object && m_forms == Forms::ObjectOnly) return refuse(failure, "an object was expected");
        return true;
    }
    bool refuse_scalar(Failure& failure) override {
        return refuse(failure,
                      m_forms == Forms::ObjectOnly ? "an object was expected" : "an object or an array was expected");
    }
    int field(std::string_view key) const override {
        for (std::size_t i = 0; i < N; ++i) {
            if (m_fields[i].key == key) return static_cast<int>(i);
        }
        return -1;
    }
    void select(int field) override {
        m_current = field;
        if (field >= 0) m_seen |= 1u << field;
    }
    bool next(Failure& failure) override {
        if (m_position >= N) return refuse(failure, "the array has more elements than the record has fields");
        m_current = static_cast<int>(m_position++);
        return true;
    }
    bool scalar(Scalar& value, Failure& failure) override {
        if (m_current < 0) return true;
        const Field<R>& field = m_fields[static_cast<std::size_t>(m_current)];
        if (field.scalar) return field.scalar(value, *m_out, failure);
        return field.frame(m_frames, *m_out).refuse_scalar(failure);
    }
    Frame* child(bool& accepted, Failure& failure) override {
        accepted = true;
        if (m_current < 0) return nullptr;
        const Field<R>& field = m_fields[static_cast<std::size_t>(m_current)];
        if (field.frame) return &field.frame(m_frames, *m_out);
        Scalar container{Scalar::Type::Container};
        accepted = field.scalar(container, *m_out, failure);
        return nullptr;
    }
    bool end(Failure& failure) override {
        for (std::size_t i = 0; i < N; ++i) {
            const Field<R>& field = m_fields[i];
            const bool missing = m_object ? field.required && (m_seen & (1u << i)) == 0
                                          : i >= m_position && (field.required || field.required_in_array);
            if (missing) {
                m_current = static_cast<int>(i);
                return refuse(failure, m_object ? "a required member is missing" : "a required element is missing");
            }
        }
        return true;
    }
    void where(std::string& out) const override {
        if (m_current >= 0) out = m_fields[static_cast<std::size_t>(m_current)].key;
    }

  private:
    const std::array<Field<R>, N>& m_fields;
    Forms m_forms;
    Frames& m_frames;
    R* m_out = nullptr;
    bool m_object = true;
    std::uint32_t m_seen = 0;
    int m_current = -1;
    std::size_t m_position = 0;
};

template <class T, class Record>
class ListFrame final : public Frame {
  public:
    explicit ListFrame(Record& element) : m_element(element) {}

    void target(std::vector<T>& out) { m_out = &out; }

    bool begin(bool object, Failure& failure) override {
        if (object) return refuse(failure, "an array was expected");
        m_out->clear();
        m_index = -1;
        return true;
    }
    bool refuse_scalar(Failure& failure) override { return refuse(failure, "an array was expected"); }
    int field(std::string_view) const override { return -1; }
    void select(int) override {}
    bool next(Failure&) override {
        ++m_index;
        return true;
    }
    bool scalar(Scalar&, Failure& failure) override { return m_element.refuse_scalar(failure); }
    Frame* child(bool& accepted, Failure&) override {
        accepted = true;
        m_element.target(m_out->emplace_back());
        return &m_element;
    }
    bool end(Failure&) override { return true; }
    void where(std::string& out) const override { out = "[" + std::to_string(m_index) + "]"; }

  private:
    Record& m_element;
    std::vector<T>* m_out = nullptr;
    long long m_index = -1;
};

// Field tables in declared order, which is also the positional order.
#define SCALAR(R, key, required, in_array, body)                                                    \
    Field<R> {                                                                                      \
        key, required, in_array, +[](Scalar& v, R& r, Failure& f) -> bool { return body; }, nullptr \
    }
#define NESTED(R, key, frame_of)                                                             \
    Field<R> {                                                                               \
        key, false, false, nullptr, +[](Frames& frames, R& r) -> Frame& { return frame_of; } \
    }

extern const std::array<Field<Permissions>, 14> permission_fields;
extern const std::array<Field<Clip>, 3> clip_fields;
extern const std::array<Field<Moment>, 2> moment_fields;
extern const std::array<Field<Criterion>, 8> criterion_fields;
extern const std::array<Field<Comment>, 7> comment_fields;
extern const std::array<Field<Trainer>, 2> trainer_fields;
extern const std::array<Field<Task>, 4> task_fields;
extern const std::array<Field<Amendment>, 5> amendment_fields;
extern const std::array<Field<Difference>, 3> difference_fields;
extern const std::array<Field<HistoryItem>, 6> history_fields;
extern const std::array<Field<AuditItem>, 5> audit_fields;
extern const std::array<Field<Snapshot>, 17> snapshot_fields;

// A list of records and the frame of its records.
template <class T, std::size_t N>
struct ListOf {
    RecordFrame<T, N> record;
    ListFrame<T, RecordFrame<T, N>> list{record};

    ListOf(const std::array<Field<T>, N>& fields, Forms forms, Frames& frames) : record(fields, forms, frames) {}
    Frame& target(std::vector<T>& out) {
        list.target(out);
        return list;
    }
};

// One frame of each kind the document has.
struct Frames {
    RecordFrame<Snapshot, 17> snapshot{snapshot_fields, Forms::ObjectOrArray, *this};
    RecordFrame<Permissions, 14> permissions{permission_fields, Forms::ObjectOrArray, *this};
    ListOf<Clip, 3> clips{clip_fields, Forms::ObjectOrArray, *this};
    ListOf<Criterion, 8> criteria{criterion_fields, Forms::ObjectOrArray, *this};
    ListOf<Moment, 2> moments{moment_fields, Forms::ObjectOrArray, *this};
    // The moment's two members stand beside the comment's own; reading them
    // as fields of the same object is the same as setting them aside and
    // reading them afterwards.
    ListOf<Comment, 7> comments{comment_fields, Forms::ObjectOnly, *this};
    ListOf<Trainer, 2> trainers{trainer_fields, Forms::ObjectOrArray, *this};
    ListOf<Task, 4> tasks{task_fields, Forms::ObjectOrArray, *this};
    ListOf<Amendment, 5> amendments{amendment_fields, Forms::ObjectOrArray, *this};
    ListOf<Difference, 3> differences{difference_fields, Forms::ObjectOrArray, *this};
    ListOf<HistoryItem, 6> history{history_fields, Forms::ObjectOrArray, *this};
    ListOf<AuditItem, 5> audit{audit_fields, Forms::ObjectOrArray, *this};
};

Frame& permissions_frame(Frames& frames, Permissions& out) {
    frames.permissions.target(out);
    return frames.permissions;
}

const std::array<Field<Permissions>, 14> permission_fields{
    SCALAR(Permissions, "viewEvidence", false, false, read_bool(v, r.view_evidence, f)),
    SCALAR(Permissions, "viewTeam", false, false, read_bool(v, r.view_team, f)),
    SCALAR(Permissions, "viewAmendments", false, false, read_bool(v, r.view_amendments, f)),
    SCALAR(Permissions, "viewHistory", false, false, read_bool(v, r.view_history, f)),
    SCALAR(Permissions, "viewAudit", false, false, read_bool(v, r.view_audit, f)),
    SCALAR(Permissions, "comment", false, false, read_bool(v, r.comment, f)),
    SCALAR(Permissions, "resolve", false, false, read_bool(v, r.resolve, f)),
    SCALAR(Permissions, "linkCriterion", false, false, read_bool(v, r.link_criterion, f)),
    SCALAR(Permissions, "scoreCriterion", false, false, read_bool(v, r.score_criterion, f)),
    SCALAR(Permissions, "assign", false, false, read_bool(v, r.assign, f)),
    SCALAR(Permissions, "handoff", false, false, read_bool(v, r.handoff, f)),
    SCALAR(Permissions, "completeTask", false, false, read_bool(v, r.complete_task, f)),
    SCALAR(Permissions, "requestAmendment", false, false, read_bool(v, r.request_amendment, f)),
    SCALAR(Permissions, "respond", false, false, read_bool(v, r.respond, f)),
};

const std::array<Field<Clip>, 3> clip_fields{
    SCALAR(Clip, "id", true, true, read_string(v, r.id, f)),
    SCALAR(Clip, "name", true, true, read_string(v, r.name, f)),
    SCALAR(Clip, "durationMs", true, true, read_u64(v, r.duration_ms, f)),
};

const std::array<Field<Moment>, 2> moment_fields{
    SCALAR(Moment, "clipId", true, true, read_string(v, r.clip_id, f)),
    SCALAR(Moment, "atMs", true, true, read_u64(v, r.at_ms, f)),
};

const std::array<Field<Criterion>, 8> criterion_fields{
    SCALAR(Criterion, "id", true, true, read_string(v, r.id, f)),
    SCALAR(Criterion, "title", true, true, read_string(v, r.title, f)),
    SCALAR(Criterion, "assessment", false, false, read_string(v, r.assessment, f)),
    NESTED(Criterion, "moments", frames.moments.target(r.moments)),
    SCALAR(Criterion, "score", false, true, read_optional_number(v, r.score, f)),
    SCALAR(Criterion, "scoreMin", false, true, read_optional_number(v, r.score_min, f)),
    SCALAR(Criterion, "scoreMax", false, true, read_optional_number(v, r.score_max, f)),
    SCALAR(Criterion, "scoreStep", false, true, read_optional_number(v, r.score_step, f)),
};

const std::array<Field<Comment>, 7> comment_fields{
    SCALAR(Comment, "id", true, true, read_u64(v, r.id, f)),
    SCALAR(Comment, "author", true, true, read_string(v, r.author, f)),
    SCALAR(Comment, "body", true, true, read_string(v, r.body, f)),
    SCALAR(Comment, "resolved", true, true, read_bool(v, r.resolved, f)),
    SCALAR(Comment, "criterionId", false, false, read_optional_string(v, r.criterion_id, f)),
    SCALAR(Comment, "clipId", true, true, read_string(v, r.moment.clip_id, f)),
    SCALAR(Comment, "atMs", true, true, read_u64(v, r.moment.at_ms, f)),
};

const std::array<Field<Trainer>, 2> trainer_fields{
    SCALAR(Trainer, "id", true, true, read_u64(v, r.id, f)),
    SCALAR(Trainer, "name", true, true, read_string(v, r.name, f)),
};

const std::array<Field<Task>, 4> task_fields{
    SCALAR(Task, "id", true, true, read_u64(v, r.id, f)),
    SCALAR(Task, "title", true, true, read_string(v, r.title, f)),
    SCALAR(Task, "assignee", true, true, read_string(v, r.assignee, f)),
    SCALAR(Task, "complete", true, true, read_bool(v, r.complete, f)),
};

const std::array<Field<Amendment>, 5> amendment_fields{
    SCALAR(Amendment, "id", true, true, read_u64(v, r.id, f)),
    SCALAR(Amendment, "requestedBy", true, true, read_string(v, r.requested_by, f)),
    SCALAR(Amendment, "request", true, true, read_string(v, r.request, f)),
    SCALAR(Amendment, "response", false, false, read_optional_string(v, r.response, f)),
    SCALAR(Amendment, "resolved", true, true, read_bool(v, r.resolved, f)),
};

const std::array<Field<Difference>, 3> difference_fields{
    SCALAR(Difference, "field", true, true, read_string(v, r.field, f)),
    SCALAR(Difference, "before", true, true, read_string(v, r.before, f)),
    SCALAR(Difference, "after", true, true, read_string(v, r.after, f)),
};

const std::array<Field<HistoryItem>, 6> history_fields{
    SCALAR(HistoryItem, "reference", true, true, read_string(v, r.reference, f)),
    SCALAR(HistoryItem, "title", true, true, read_string(v, r.title, f)),
    SCALAR(HistoryItem, "status", true, true, read_string(v, r.status, f)),
    SCALAR(HistoryItem, "recordedAt", true, true, read_string(v, r.recorded_at, f)),
    SCALAR(HistoryItem, "trainer", true, true, read_string(v, r.trainer, f)),
    SCALAR(HistoryItem, "summary", false, false, read_string(v, r.summary, f)),
};

const std::array<Field<AuditItem>, 5> audit_fields{
    SCALAR(AuditItem, "at", true, true, read_string(v, r.at, f)),
    SCALAR(AuditItem, "actor", true, true, read_string(v, r.actor, f)),
    SCALAR(AuditItem, "event", true, true, read_string(v, r.event, f)),
    SCALAR(AuditItem, "revision", true, true, read_u64(v, r.revision, f)),
    SCALAR(AuditItem, "clipName", false, false, read_string(v, r.clip_name, f)),
};

const std::array<Field<Snapshot>, 17> snapshot_fields{
    SCALAR(Snapshot, "kind", true, true, read_string(v, r.kind, f)),
    SCALAR(Snapshot, "recordId", true, true, read_u64(v, r.record_id, f)),
    SCALAR(Snapshot, "revision", true, true, read_u64(v, r.revision, f)),
    SCALAR(Snapshot, "title", true, true, read_string(v, r.title, f)),
    SCALAR(Snapshot, "subject", true, true, read_string(v, r.subject, f)),
    NESTED(Snapshot, "permissions", permissions_frame(frames, r.permissions)),
    NESTED(Snapshot, "clips", frames.clips.target(r.clips)),
    NESTED(Snapshot, "criteria", frames.criteria.target(r.criteria)),
    NESTED(Snapshot, "comments", frames.comments.target(r.comments)),
    NESTED(Snapshot, "trainers", frames.trainers.target(r.trainers)),
    NESTED(Snapshot, "tasks", frames.tasks.target(r.tasks)),
    SCALAR(Snapshot, "leadTrainer", false, false, read_string(v, r.lead_trainer, f)),
    NESTED(Snapshot, "amendments", frames.amendments.target(r.amendments)),
    NESTED(Snapshot, "differences", frames.differences.target(r.differences)),
    SCALAR(Snapshot, "comparisonLabel", false, false, read_string(v, r.comparison_label, f)),
    NESTED(Snapshot, "history", frames.history.target(r.history)),
    NESTED(Snapshot, "audit", frames.audit.target(r.audit)),
};

#undef SCALAR
#undef NESTED

// The parser's events, read into the document as they come. What a JSON
// tree would refuse is refused here too, with no tree made: a key repeated
// in any object, and nesting deeper than `core::json_depth_limit`. After
// the first failure of the document the rest of the text is still checked
// that way (the answer must be JSON however its review reads), but no
// longer read.
class DocumentReader {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;

    // In an answer, the document is the member "review" of the top object;
    // otherwise the top value is the document.
    explicit DocumentReader(bool answer) : m_answer(answer) {}

    bool null() {
        Scalar v{Scalar::Type::Null};
        return put(v);
    }
    bool boolean(bool b) {
        Scalar v{Scalar::Type::Boolean};
        v.boolean = b;
        return put(v);
    }
    bool number_integer(number_integer_t n) {
        Scalar v{Scalar::Type::Integer};
        v.integer = n;
        return put(v);
    }
    bool number_unsigned(number_unsigned_t n) {
        Scalar v{Scalar::Type::Unsigned};
        v.unsigned_integer = n;
        return put(v);
    }
    bool number_float(number_float_t n, const string_t&) {
        Scalar v{Scalar::Type::Float};
        v.number = n;
        return put(v);
    }
    bool string(string_t& text) {
        Scalar v{Scalar::Type::String};
        v.text = &text;
        return put(v);
    }

    bool start_object(std::size_t = 0) { return open(true); }
    bool start_array(std::size_t = 0) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        Level& level = m_levels.back();
        int field = -1;
        if (level.answer) {
            field = key == "review" ? 0 : key == "ok" ? 1 : -1;
        } else if (level.frame) {
            field = level.frame->field(key);
        }
        if (field >= 0) {
            if (level.seen & (1u << field)) return false;
            level.seen |= 1u << field;
        } else {
            if (m_other_keys.size() < m_levels.size()) m_other_keys.resize(m_levels.size());
            auto& keys = m_other_keys[m_levels.size() - 1];
            if (!keys) keys = std::make_unique<std::unordered_set<std::string>>();
            if (!keys->insert(key).second) return false;
            level.other_keys = true;
        }
        if (level.frame && !m_failed) level.frame->select(field);
        if (level.answer) {
            m_at_review = field == 0;
            m_at_ok = field == 1;
        }
        return true;
    }

    // The answer was no object, or its "review" was missing or null.
    bool no_document() const { return !m_document; }
    bool failed() const { return m_failed; }
    bool confirmed() const { return m_confirmed; }
    Snapshot& snapshot() { return m_snapshot; }
    const Failure& failure() const { return m_failure; }

  private:
    struct Level {
        Frame* frame = nullptr;  // none: skipped, only checked
        bool object = false;
        bool answer = false;      // the answer's top object
        std::uint32_t seen = 0;   // the fields given so far
        bool other_keys = false;  // keys of no field were given too
    };

    // Where the value now given belongs: the frame that takes it, if any.
    // A value that starts the document is taken by the document's frame.
    enum class Place { Skipped, Document, Frame };
    Place place() {
        if (m_levels.empty()) {
            if (m_answer) return Place::Skipped;
            m_document = true;
            return Place::Document;
        }
        Level& level = m_levels.back();
        if (level.answer) {
            if (!m_at_review) return Place::Skipped;
            m_at_review = false;
            return Place::Document;
        }
        if (!level.frame || m_failed) return Place::Skipped;
        if (!level.object && !level.frame->next(m_failure)) {
            fail(m_levels.size() - 1);
            return Place::Skipped;
        }
        return Place::Frame;
    }

    bool put(Scalar& value) {
        if (m_at_ok && !m_levels.empty() && m_levels.back().answer) {
            m_confirmed = value.type == Scalar::Type::Boolean && value.boolean;
            m_at_ok = false;
        }
        switch (place()) {
            case Place::Skipped:
                break;
            case Place::Document:
                if (value.type == Scalar::Type::Null && !m_levels.empty()) break;  // "review": null
                m_document = true;
                if (!m_frames.snapshot.refuse_scalar(m_failure)) fail(m_levels.size());
                break;
            case Place::Frame:
                if (!m_levels.back().frame->scalar(value, m_failure)) fail(m_levels.size());
                break;
        }
        return true;
    }

    bool open(bool object) {
        if (m_levels.size() >= core::json_depth_limit) return false;
        m_at_ok = false;  // "ok" given an object or array confirms nothing
        Level level{nullptr, object, m_answer && m_levels.empty() && object};
        Frame* frame = nullptr;
        switch (place()) {
            case Place::Skipped:
                break;
            case Place::Document:
                m_document = true;
                m_frames.snapshot.target(m_snapshot);
                frame = &m_frames.snapshot;
                break;
            case Place::Frame: {
                bool accepted = true;
                frame = m_levels.back().frame->child(accepted, m_failure);
                if (!accepted) fail(m_levels.size());
                break;
            }
        }
        if (frame && !m_failed && !frame->begin(object, m_failure)) {
            fail(m_levels.size());
            frame = nullptr;
        }
        level.frame = m_failed ? nullptr : frame;
        m_levels.push_back(level);
        return true;
    }

    bool close() {
        const Level& level = m_levels.back();
        if (level.frame && !m_failed && !level.frame->end(m_failure)) fail(m_levels.size());
        if (level.other_keys) m_other_keys[m_levels.size() - 1]->clear();
        m_levels.pop_back();
        return true;
    }

    // The first failure; the places of the first `levels` levels name it.
    void fail(std::size_t levels) {
        m_failed = true;
        std::string where;
        std::string part;
        for (std::size_t i = 0; i < levels; ++i) {
            if (!m_levels[i].frame) continue;
            part.clear();
            m_levels[i].frame->where(part);
            if (part.empty()) continue;
            if (!where.empty()) where += '.';
            where += part;
        }
        m_failure.where = std::move(where);
    }

    bool m_answer;
    bool m_at_review = false;
    bool m_at_ok = false;
    bool m_confirmed = false;
    bool m_document = false;
    bool m_failed = false;
    Failure m_failure;
    Snapshot m_snapshot;
    Frames m_frames;
    std::vector<Level> m_levels;
    // By depth: the keys of no field in the object open there, kept to find
    // one given twice.
    std::vector<std::unique_ptr<std::unordered_set<std::string>>> m_other_keys;
};

// Feeds a JSON value to the reader as the parser would have; false when the
// reader stops.
bool walk(Json& value, DocumentReader& reader) {
    switch (value.type()) {
        case Json::value_t::null:
            return reader.null();
        case Json::value_t::boolean:
            return reader.boolean(value.get<bool>());
        case Json::value_t::number_integer:
            return reader.number_integer(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return reader.number_unsigned(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return reader.number_float(value.get<double>(), {});
        case Json::value_t::string:
            return reader.string(value.get_ref<std::string&>());
        case Json::value_t::object: {
            if (!reader.start_object()) return false;
            for (auto it = value.begin(); it != value.end(); ++it) {
                std::string key = it.key();
                if (!reader.key(key) || !walk(it.value(), reader)) return false;
            }
            return reader.end_object();
        }
        case Json::value_t::array: {
            if (!reader.start_array()) return false;
            for (auto& element : value) {
                if (!walk(element, reader)) return false;
            }
            return reader.end_array();
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            // Neither comes out of parsing JSON text.
            break;
    }
    return false;
}

core::Error unreadable(const Failure& failure) {
    std::string message = "The review document is unreadable";
    if (!failure.where.empty()) message += " at " + failure.where;
    return core::Error{message + ": " + failure.reason + "."};
}

}  // namespace

core::Result<Snapshot> deserialize_review_snapshot(core::Json value) {
    DocumentReader reader(false);
    if (!walk(value, reader)) return core::Error{"The review document nests deeper than a document may."};
    if (reader.failed()) return unreadable(reader.failure());
    return std::move(reader.snapshot());
}

ReviewAnswer read_review_answer(std::string_view text) {
    DocumentReader reader(true);
    ReviewAnswer answer;
    answer.json = core::read_json_events(text, reader);
    answer.confirmed = answer.json && reader.confirmed();
    if (!answer.json || reader.no_document()) return answer;
    if (reader.failed()) {
        answer.review = unreadable(reader.failure());
    } else {
        answer.review = std::move(reader.snapshot());
    }
    return answer;
}

}  // namespace review_tools
