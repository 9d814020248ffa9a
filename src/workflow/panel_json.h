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
#include "core/text.h"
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

// A number's JSON text or a non-empty string, as the panel sent it; none
// for anything else. For values kept, compared and sent back.
std::optional<std::string> json_value_text(const core::Json& value);
std::optional<std::string> json_value_text(const core::Json* value);
// The same text in the one display form (core::sanitize_display_text), for
// what a member reads: names, labels, messages. None when nothing readable
// is left.
inline constexpr std::size_t panel_text_limit = 4000;
// Any text bound for the screen in the display form, uncut below a bound
// no form text reaches.
inline constexpr std::size_t shown_text_limit = 65536;
std::string shown_text(std::string_view text, core::LineFeeds line_feeds);
std::optional<std::string> json_display_text(const core::Json& value,
                                             core::LineFeeds line_feeds = core::LineFeeds::Drop);
std::optional<std::string> json_display_text(const core::Json* value,
                                             core::LineFeeds line_feeds = core::LineFeeds::Drop);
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
