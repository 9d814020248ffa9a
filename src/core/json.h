#pragma once
// The program's JSON layer over nlohmann-json.
//
// `Json` keeps object members in ascending byte order of their keys (the
// order our request bodies and drafts must have); `OrderedJson` keeps the
// order in which members were added, for records whose writer lists a
// declared order. Integers within 64 bits (signed or unsigned) stay exact.
// Parsing is strict: a key given twice in one object is refused.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace core {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

enum class JsonForm { Pretty, Compact };

// Parses UTF-8 JSON text. Errors name the position or the repeated key.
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
