#pragma once
// Readers of the panel's JSON that the workflow shares: texts, ids, list
// entries as choices, clip and link entries and membership names. They sit
// on the reading rules of core/json_read.h and never fail: a missing or
// malformed part reads as nothing.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "workflow/workflow_state.h"

namespace workflow {

using KeyList = std::span<const std::string_view>;

// "name", "label", "title", "displayName", "username", "fullName",
// "rankName", "regimentName", "sectionName".
extern const std::array<std::string_view, 9> display_keys;

// The first present member of `object` among `names`, in order.
const core::Json* first_present(const core::Json& object, KeyList names);
const core::Json* first_present(const core::Json& object, std::initializer_list<std::string_view> names);

// A list read from `value`: the value itself when it is an array, else the
// first present of the named members when that is an array, else nothing.
const core::Json* read_list(const core::Json& value, KeyList names);
const core::Json* read_list(const core::Json& value, std::initializer_list<std::string_view> names);

// A number's JSON text or a non-empty string; none for anything else.
std::optional<std::string> json_display_text(const core::Json& value);
std::optional<std::string> json_display_text(const core::Json* value);
// A positive id within 64 bits from a number or a decimal text (optional "+").
std::optional<std::uint64_t> json_id(const core::Json& value);
std::optional<std::uint64_t> json_id(const core::Json* value);

// One list element as a choice: the element's own text or that of the first
// present value key is the value; the first present label key's text (or
// the value) is the label; the element is the data.
std::optional<FieldChoice> option_entry_choice(const core::Json& element, KeyList value_keys, KeyList label_keys);
// Every element of a list (nothing when `list` is null or not an array)
// that yields a choice, in order.
std::vector<FieldChoice> list_choices(const core::Json* list, KeyList value_keys, KeyList label_keys);

std::optional<std::string> clip_choice(const core::Json& entry);
std::optional<std::string> link_choice(const core::Json& entry);

// One regiment membership of a member: "{name} · {rank}", or the name alone.
std::optional<std::string> display_name(const core::Json& entry);

}  // namespace workflow
