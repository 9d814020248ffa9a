/*
 * Gives one lookup over two JSON shapes, so that code reading a record need not know which one the
 * panel sent. RecordReader::open resolves the listed keys once and stores pointers into the JSON
 * value. The typed getters pass the pointer from find to required or optional, which apply a
 * single-value reader and decide what nullptr means. A caller opens first, gives up if that yields
 * nothing, and then checks the result of the getters.
 */
#include "api/record_reader.h"

namespace api {

// The keys are kept as views, so their characters have to outlive the reader too; string literals
// do.
std::optional<RecordReader> RecordReader::open(const core::Json& value, std::initializer_list<std::string_view> keys) {
    RecordReader reader;
    if (value.is_object()) {
        for (std::string_view key : keys) {
            const auto it = value.find(key);
            reader.m_fields.emplace_back(key, it == value.end() || it->is_null() ? nullptr : &*it);
        }
        return reader;
    }
    // A shorter array leaves the last keys empty: with the keys index and sha256, [3] gives index
    // 3 and no sha256.
    if (value.is_array() && value.size() <= keys.size()) {
        std::size_t i = 0;
        for (std::string_view key : keys) {
            const core::Json* item = i < value.size() ? &value[i] : nullptr;
            reader.m_fields.emplace_back(key, item == nullptr || item->is_null() ? nullptr : item);
            ++i;
        }
        return reader;
    }
    return std::nullopt;
}

const core::Json* RecordReader::find(std::string_view key) const {
    for (const auto& [name, value] : m_fields) {
        if (name == key) return value;
    }
    // A key that was not passed to open ends up here too and looks like a missing one.
    return nullptr;
}

std::optional<std::string> read_text(const core::Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::uint64_t> read_count(const core::Json& value) {
    // Values above 2^63-1 fit only the unsigned form. The signed branch serves nonnegative
    // integers stored as signed; -1 and 3.0 are refused.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<core::SystemTime> read_date_time(const core::Json& value) {
    if (!value.is_string()) return std::nullopt;
    return core::parse_rfc3339(value.get_ref<const std::string&>());
}

namespace {

template <class T, class Read>
bool required(const core::Json* value, T& out, Read read) {
    if (value == nullptr) return false;
    auto read_value = read(*value);
    if (!read_value) return false;
    out = std::move(*read_value);
    return true;
}

template <class T, class Read>
bool optional(const core::Json* value, std::optional<T>& out, Read read) {
    // Cleared first, so a missing value or a failed read leaves no older one behind.
    out.reset();
    if (value == nullptr) return true;
    auto read_value = read(*value);
    if (!read_value) return false;
    out = std::move(*read_value);
    return true;
}

std::optional<bool> read_boolean(const core::Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

}  // namespace

bool RecordReader::text(std::string_view key, std::string& out) const { return required(find(key), out, read_text); }
bool RecordReader::count(std::string_view key, std::uint64_t& out) const {
    return required(find(key), out, read_count);
}
bool RecordReader::boolean(std::string_view key, bool& out) const { return required(find(key), out, read_boolean); }
bool RecordReader::date_time(std::string_view key, core::SystemTime& out) const {
    return required(find(key), out, read_date_time);
}
// The type of `out` picks the rule: a std::optional selects these overloads, which accept null.
bool RecordReader::text(std::string_view key, std::optional<std::string>& out) const {
    return optional(find(key), out, read_text);
}
bool RecordReader::count(std::string_view key, std::optional<std::uint64_t>& out) const {
    return optional(find(key), out, read_count);
}
bool RecordReader::boolean(std::string_view key, std::optional<bool>& out) const {
    return optional(find(key), out, read_boolean);
}
bool RecordReader::date_time(std::string_view key, std::optional<core::SystemTime>& out) const {
    return optional(find(key), out, read_date_time);
}

ApiError unexpected_response() { return api_error_from_message("The panel returned an unexpected response."); }

}  // namespace api
