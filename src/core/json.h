#pragma once
// The program's JSON layer over nlohmann-json.
//
// `Json` keeps object members in ascending byte order of their keys (the
// order our request bodies and drafts must have); `OrderedJson` keeps the
// order in which members were added, for records whose writer lists a
// declared order. Integers within 64 bits (signed or unsigned) stay exact.
// Parsing is strict: a key given twice in one object is refused, and so
// is nesting deeper than `json_depth_limit` arrays and objects. Copying,
// comparing and writing a tree recurse once per level; bounding the depth
// where outside text becomes a tree keeps every later step shallow.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace core {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

enum class JsonForm { Pretty, Compact };

// Far beyond what the panel's answers and our files use (under 10 levels).
inline constexpr std::size_t json_depth_limit = 64;

// Parses UTF-8 JSON text. Errors name the position or the repeated key,
// quoting at most a short excerpt of the text. Both run in time linear in
// the text's length, however many keys an object holds.
Result<Json> parse_json(std::string_view text);
Result<OrderedJson> parse_json_ordered(std::string_view text);

// Compact: no white space at all. Pretty: two-space indentation, one member
// or element per line, ": " between key and value. Neither adds a line feed.
// Non-ASCII text is written as UTF-8, not escaped. Invalid UTF-8 in a string
// is an error.
Result<std::string> dump_json(const Json& value, JsonForm form);
Result<std::string> dump_json(const OrderedJson& value, JsonForm form);

// A human name for a value's kind ("a string", "an object", ...), for
// readers' error texts.
std::string json_kind_name(const Json& value);
std::string json_kind_name(const OrderedJson& value);

}  // namespace core
