#pragma once
// Reading the panel's JSON replies. A reply is never rejected for its
// shape: a member is present when the object has it and it is not null,
// and a value of an unexpected kind counts as missing.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace core {

// The member's value when `object` is an object holding `name` with a
// value other than null; otherwise nullptr.
const Json* present_member(const Json& object, std::string_view name);

// The first present member in list order. It looks no further, even when
// that value then proves unusable to the caller.
const Json* first_present_member(const Json& object, std::initializer_list<std::string_view> names);

// The grant rule of panel flags and permissions: JSON true, an integer equal
// to 1, or the text "1" or "true" grants; anything else (and nullptr) refuses.
bool grants(const Json* value);

// A number's decimal text (as the JSON writer prints it) or a non-empty
// string unchanged; nothing for any other value.
std::optional<std::string> value_text(const Json* value);

// A positive integer within 64 bits, given as a JSON number or as decimal
// text with an optional leading "+".
std::optional<std::uint64_t> value_id(const Json* value);

// A string member's text, or nothing.
std::optional<std::string> string_member(const Json& object, std::string_view name);

}  // namespace core
