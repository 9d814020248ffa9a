#pragma once
// The panel's review document of one saved training record, as the signed-in
// reviewer may see it: identity and revision, permissions, recordings,
// rubric, comments, team, amendments, submission changes, the trainee's
// earlier records and the evidence log.
//
// Reading is structural only (types, presence, defaults). The identity,
// revision and recording checks and the pruning by permissions run after it
// (review_jobs.h), on every document before anything else sees it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace review_tools {

struct Permissions {
    // Which sections the reviewer may see.
    bool view_evidence = false;  // recordings, criteria, comments
    bool view_team = false;      // trainers, tasks, lead trainer
    bool view_amendments = false;
    bool view_history = false;
    bool view_audit = false;
    // Which changes the reviewer may prepare (each also needs its section).
    bool comment = false;
    bool resolve = false;
    bool link_criterion = false;
    bool score_criterion = false;
    bool assign = false;
    bool handoff = false;
    bool complete_task = false;
    bool request_amendment = false;
    bool respond = false;

    bool operator==(const Permissions&) const = default;
};

struct Clip {
    std::string id;  // the panel's clip id, used in the private-media path
    std::string name;
    std::uint64_t duration_ms = 0;

    bool operator==(const Clip&) const = default;
};

struct Moment {
    std::string clip_id;  // a clip of the same snapshot
    std::uint64_t at_ms = 0;

    bool operator==(const Moment&) const = default;
};

struct Criterion {
    std::string id;  // sent back as "criterionId"
    std::string title;
    std::string assessment;
    std::vector<Moment> moments;
    std::optional<double> score;
    std::optional<double> score_min;
    std::optional<double> score_max;
    std::optional<double> score_step;

    bool operator==(const Criterion&) const = default;
};

struct Comment {
    std::uint64_t id = 0;  // sent back as "commentId"
    std::string author;
    std::string body;
    bool resolved = false;
    std::optional<std::string> criterion_id;
    // Written beside the comment's own members in the same object.
    Moment moment;

    bool operator==(const Comment&) const = default;
};

struct Trainer {
    std::uint64_t id = 0;  // sent back as "trainerId"
    std::string name;

    bool operator==(const Trainer&) const = default;
};

struct Task {
    std::uint64_t id = 0;  // sent back as "taskId"
    std::string title;
    std::string assignee;
    bool complete = false;

    bool operator==(const Task&) const = default;
};

struct Amendment {
    std::uint64_t id = 0;  // sent back as "amendmentId"
    std::string requested_by;
    std::string request;
    std::optional<std::string> response;
    bool resolved = false;

    bool operator==(const Amendment&) const = default;
};

struct Difference {
    std::string field;
    std::string before;
    std::string after;

    bool operator==(const Difference&) const = default;
};

struct HistoryItem {
    std::string reference;
    std::string title;
    std::string status;
    std::string recorded_at;  // the panel's text, not parsed
    std::string trainer;
    std::string summary;

    bool operator==(const HistoryItem&) const = default;
};

struct AuditItem {
    std::string at;
    std::string actor;
    std::string event;
    std::uint64_t revision = 0;
    std::string clip_name;

    bool operator==(const AuditItem&) const = default;
};

struct Snapshot {
    std::string kind;  // the record's action type as its wire name
    std::uint64_t record_id = 0;
    std::uint64_t revision = 0;  // a change prepared on it is sent with it
    std::string title;
    std::string subject;
    Permissions permissions;
    std::vector<Clip> clips;
    std::vector<Criterion> criteria;
    std::vector<Comment> comments;
    std::vector<Trainer> trainers;
    std::vector<Task> tasks;
    std::string lead_trainer;
    std::vector<Amendment> amendments;
    std::vector<Difference> differences;
    std::string comparison_label;
    std::vector<HistoryItem> history;
    std::vector<AuditItem> audit;

    bool operator==(const Snapshot&) const = default;
};

// Reads the document from the answer's member "review" (JSON null when the
// member is missing), taking the value over. Keys match byte for byte; keys
// of no field are skipped with their values. Records other than comments
// may also come as arrays of their values in declared order. The first
// failure anywhere fails the whole document; the error names where, for
// logs and tests only.
core::Result<Snapshot> deserialize_review_snapshot(core::Json value);

// A panel answer's text read straight into its member "review", without a
// JSON tree: the same as `core::parse_json` of the text and then
// `deserialize_review_snapshot` of that member, in a fraction of the time.
struct ReviewAnswer {
    bool json = false;       // the text is JSON as core::parse_json takes it
    bool confirmed = false;  // an object whose member "ok" is true
    // None when the answer is no object or its "review" is missing or null.
    std::optional<core::Result<Snapshot>> review;
};
ReviewAnswer read_review_answer(std::string_view text);

}  // namespace review_tools
