#pragma once
// Reading the records of the panel's JSON answers. A record is a JSON
// object whose listed keys are matched exactly (case included) with other
// keys skipped, or a JSON array of its values in the listed order. A key
// given twice never gets here: the JSON parser refuses it. A required key
// must be present and not null; an optional one may be missing or null; a
// value of the wrong kind fails the read either way.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_error.h"
#include "core/json.h"
#include "core/time.h"

namespace api {

class RecordReader {
  public:
    // Nothing when `value` is neither an object nor an array of at most as
    // many values as there are keys. `value` must outlive the reader.
    static std::optional<RecordReader> open(const core::Json& value, std::initializer_list<std::string_view> keys);

    // The value of a listed key; nullptr when missing or null.
    const core::Json* find(std::string_view key) const;

    // Required values: false when missing, null or of another kind.
    bool text(std::string_view key, std::string& out) const;
    bool count(std::string_view key, std::uint64_t& out) const;  // integer 0..2^64-1
    bool boolean(std::string_view key, bool& out) const;
    bool date_time(std::string_view key, core::SystemTime& out) const;  // RFC 3339 with an offset

    // Optional values: true and nothing when missing or null; false only
    // when present with another kind.
    bool text(std::string_view key, std::optional<std::string>& out) const;
    bool count(std::string_view key, std::optional<std::uint64_t>& out) const;
    bool boolean(std::string_view key, std::optional<bool>& out) const;
    bool date_time(std::string_view key, std::optional<core::SystemTime>& out) const;

  private:
    std::vector<std::pair<std::string_view, const core::Json*>> m_fields;
};

// Reads of single values by the same rules.
std::optional<std::string> read_text(const core::Json& value);
std::optional<std::uint64_t> read_count(const core::Json& value);
std::optional<core::SystemTime> read_date_time(const core::Json& value);

// "The panel returned an unexpected response."
ApiError unexpected_response();

}  // namespace api
