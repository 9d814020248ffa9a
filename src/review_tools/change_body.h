#pragma once
// The review changes a reviewer sends: which one may be prepared, whether
// its draft takes text, and the body of a confirmed draft, checked against
// the current snapshot. Bodies are JSON objects whose members stand in byte
// order of their keys, written compactly; a retry resends the same bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"

namespace review_tools {

// The permissions and, for changes acting on one item, that the item is
// listed and still open (a comment not resolved, a task not complete, an
// amendment not resolved).
bool review_change_allowed(const Snapshot& snapshot, ReviewChangeType type, std::uint64_t target_id);

// Whether the criterion can take a score: the reviewer may score, and its
// range is finite and ordered with a finite step above 0.
bool scoring_possible(const Snapshot& snapshot, const Criterion& criterion);

// Whether a change of this type is sent with a text the reviewer types (a
// comment, a task's or hand-off's note, an amendment's request or answer).
bool change_takes_plain_text(ReviewChangeType type);

// Whether the draft's editor takes text: the plain text above, or a score
// for a criterion link whose criterion can be scored.
bool review_draft_takes_text(const Snapshot& snapshot, const ReviewDraft& draft);

// The id when a criterion with exactly that id is listed.
std::optional<std::string> find_criterion(const std::optional<std::string>& id, const std::vector<Criterion>& criteria);

// The change body, or a sentence for the reviewer; a failure changes nothing.
core::Result<core::Json> build_review_change(const ReviewDraft& draft, const Snapshot& snapshot);

// The body as compact JSON text: the bytes sent and kept for a retry.
core::Result<std::string> write_review_change(const core::Json& body);

// A number as the score messages show it: shortest form, no exponent.
std::string plain_number_text(double value);

}  // namespace review_tools
