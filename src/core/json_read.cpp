/*
 * Lenient readers for values whose JSON type may vary. The member lookups return a pointer into
 * the caller's tree, or nullptr for missing and null alike, and grants, value_text and value_id
 * accept that pointer directly, nullptr included, so calls chain without a check in between. The
 * pointer is usable only while the tree is neither changed nor destroyed.
 */
#include "core/json_read.h"

#include "core/text.h"

namespace core {

const Json* present_member(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json* first_present_member(const Json& object, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        if (const Json* v = present_member(object, name)) return v;
    }
    return nullptr;
}

bool grants(const Json* value) {
    if (value == nullptr) return false;
    if (value->is_boolean()) return value->get<bool>();
    // Unsigned goes first because is_number_integer is true for unsigned values as well. A float
    // such as 1.0 matches neither and refuses.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>() == 1;
    if (value->is_number_integer()) return value->get<std::int64_t>() == 1;
    if (value->is_string()) {
        const auto& s = value->get_ref<const std::string&>();
        return s == "1" || s == "true";
    }
    return false;
}

std::optional<std::string> value_text(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number()) return value->dump();
    if (value->is_string()) {
        const auto& s = value->get_ref<const std::string&>();
        if (!s.empty()) return s;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> value_id(const Json* value) {
    if (value == nullptr) return std::nullopt;
    // Read through the signed branch below, an id above INT64_MAX would come out negative and be
    // dropped.
    if (value->is_number_unsigned()) {
        auto v = value->get<std::uint64_t>();
        return v > 0 ? std::optional(v) : std::nullopt;
    }
    if (value->is_number_integer()) {
        auto v = value->get<std::int64_t>();
        return v > 0 ? std::optional(static_cast<std::uint64_t>(v)) : std::nullopt;
    }
    if (value->is_string()) {
        std::string_view s = value->get_ref<const std::string&>();
        if (s.starts_with('+')) s.remove_prefix(1);
        auto v = parse_decimal_digits(s);
        if (v && *v > 0) return v;
    }
    return std::nullopt;
}

std::optional<std::string> string_member(const Json& object, std::string_view name) {
    const Json* v = present_member(object, name);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace core
