#pragma once
// The choice lists of the form's choice fields, read from the panel's form
// options, route context and picked member (and the member's evidence
// library for clips), plus the small readers built on the same rules.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "workflow/workflow_state.h"

namespace api {
struct Library;
struct Clip;
}  // namespace api

namespace workflow {

// The choice list of one field key, in list order; empty for a key without
// a source. `library` is the member's panel evidence library, or none.
std::vector<FieldChoice> build_field_choices(const WorkflowState& state, std::string_view field_key,
                                             const api::Library* library);

// The library's clips that may be picked for this record: those attached
// nowhere, and those already picked here.
std::vector<FieldChoice> library_clip_choices(const WorkflowState& state, const api::Library* library);

// One choice per word, value and label both the word.
std::vector<FieldChoice> collect_option_pairs(std::span<const std::string_view> words);

// A library clip as a choice: "{name} · 05 Mar 14:07" (UTC).
FieldChoice format_clip_choice_time(const api::Clip& clip);

// The only choice, unless the context asks for an explicit choice or names
// another default.
std::optional<FieldChoice> default_choice(const std::vector<FieldChoice>& choices, const core::Json& context);

// A saved signature as a choice; `position` counts from 0 in its list.
std::optional<FieldChoice> signature_choice(std::size_t position, const core::Json& entry);

// "Command review", "Trainer authorization" or the panel's own text.
std::optional<std::string> reviewer_mode_text(const WorkflowState& state);

}  // namespace workflow
