#pragma once
// Our JSON event reader against the JSON library's parser on the same
// bytes: both accept or both refuse, and where they accept they give the
// same events, number kinds and the bits of doubles included.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_events.h"
#include "fuzz_check.h"

namespace fuzz_json {

// Every event as a tag and its value's bytes.
struct EventLog {
    std::string events;

    template <class T>
    bool add(char tag, const T& value) {
        events += tag;
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        events.append(bytes, sizeof(T));
        return true;
    }
    bool add_text(char tag, const std::string& text) {
        add(tag, text.size());
        events += text;
        return true;
    }
    bool null() { return add('n', 0); }
    bool boolean(bool b) { return add('b', b); }
    bool number_integer(std::int64_t n) { return add('i', n); }
    bool number_unsigned(std::uint64_t n) { return add('u', n); }
    bool number_float(double n, const std::string&) { return add('f', n); }
    bool string(std::string& s) { return add_text('s', s); }
    bool key(std::string& k) { return add_text('k', k); }
    bool start_object(std::size_t) { return add('{', 0); }
    bool end_object() { return add('}', 0); }
    bool start_array(std::size_t) { return add('[', 0); }
    bool end_array() { return add(']', 0); }
    bool binary(core::Json::binary_t&) { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

inline void check_json_events_agree(std::string_view text) {
    EventLog ours;
    EventLog theirs;
    const bool ours_read = core::read_json_events(text, ours);
    const bool theirs_read =
        core::Json::sax_parse(text.begin(), text.end(), &theirs, nlohmann::detail::input_format_t::json, true);
    FUZZ_CHECK(ours_read == theirs_read);
    if (ours_read) FUZZ_CHECK(ours.events == theirs.events);
}

}  // namespace fuzz_json
