#pragma once
// A JSON text read as a stream of events, with no tree: for answers large
// enough that building nlohmann's tree, or running its lexer, is most of
// the time they take to read.
//
// It accepts and refuses exactly what `core::parse_json`'s parser does
// before its own checks (those of a key given twice and of nesting depth
// are the handler's): RFC 8259 text, UTF-8 checked in strings as strictly
// as the parser checks it, one leading byte order mark allowed, nothing
// but white space after the value up to the end or a NUL byte. Numbers
// come as the parser gives them: an integer without a sign as unsigned, a
// negative one as signed, and one with a fraction or an exponent, or
// beyond 64 bits, as a double (refused when infinite). The fuzz targets
// `json` and `review_snapshot` compare the events of both on every input.
//
// The handler has the parser's event functions (nlohmann::json_sax):
// null(), boolean(bool), number_integer(std::int64_t),
// number_unsigned(std::uint64_t), number_float(double, const std::string&),
// string(std::string&), key(std::string&), start_object(std::size_t),
// end_object(), start_array(std::size_t), end_array(); each returns false
// to stop the reading. A string or key may be moved out of its argument.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace json_events_detail {

// The number token [begin, end), already checked against the grammar.
struct Number {
    enum class Kind : std::uint8_t { Unsigned, Integer, Float, Infinite } kind = Kind::Float;
    std::uint64_t unsigned_value = 0;
    std::int64_t integer_value = 0;
    double float_value = 0;
};
Number convert_number(const char* begin, const char* end, bool integer);

// Reads a string's text after its opening quote up to and past its closing
// quote into `out`; false when it is not a valid string.
bool read_string(const char*& pos, const char* end, std::string& out);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace json_events_detail

template <class Handler>
bool read_json_events(std::string_view text, Handler& handler) {
    using namespace json_events_detail;
    const char* pos = text.data();
    const char* const end = pos + text.size();
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (!text.empty() && text[0] == bom[0]) {
        if (!text.starts_with(bom)) return false;
        pos += bom.size();
    }
    const auto skip_space = [&] {
        while (pos != end && is_space(*pos)) ++pos;
    };
    // Open containers, innermost last: '{' or '['.
    std::vector<char> open;
    std::string key;
    // A member's key and its colon, up to where its value starts.
    const auto read_key = [&] {
        skip_space();
        if (pos == end || *pos != '"') return false;
        ++pos;
        if (!read_string(pos, end, key) || !handler.key(key)) return false;
        skip_space();
        if (pos == end || *pos != ':') return false;
        ++pos;
        return true;
    };

    // Each turn reads one value (at the top, after a key or after an
    // element's separator), then what follows it up to where the next
    // value starts.
    for (;;) {
        skip_space();
        if (pos == end) return false;
        switch (*pos) {
            case '{':
                ++pos;
                if (!handler.start_object(static_cast<std::size_t>(-1))) return false;
                skip_space();
                if (pos != end && *pos == '}') {
                    ++pos;
                    if (!handler.end_object()) return false;
                    break;
                }
                open.push_back('{');
                if (!read_key()) return false;
                continue;
            case '[':
                ++pos;
                if (!handler.start_array(static_cast<std::size_t>(-1))) return false;
                skip_space();
                if (pos != end && *pos == ']') {
                    ++pos;
                    if (!handler.end_array()) return false;
                    break;
                }
                open.push_back('[');
                continue;
            case '"': {
                ++pos;
                std::string value;
                if (!read_string(pos, end, value) || !handler.string(value)) return false;
                break;
            }
            case 't':
            case 'f':
            case 'n': {
                const std::string_view rest(pos, static_cast<std::size_t>(end - pos));
                bool ok = false;
                if (rest.starts_with("true")) {
                    pos += 4;
                    ok = handler.boolean(true);
                } else if (rest.starts_with("false")) {
                    pos += 5;
                    ok = handler.boolean(false);
                } else if (rest.starts_with("null")) {
                    pos += 4;
                    ok = handler.null();
                }
                if (!ok) return false;
                break;
            }
            default: {
                // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
                const char* start = pos;
                if (*pos == '-') ++pos;
                if (pos == end || !is_digit(*pos)) return false;
                if (*pos++ != '0') {
                    while (pos != end && is_digit(*pos)) ++pos;
                }
                bool integer = true;
                if (pos != end && *pos == '.') {
                    integer = false;
                    if (++pos == end || !is_digit(*pos)) return false;
                    while (pos != end && is_digit(*pos)) ++pos;
                }
                if (pos != end && (*pos == 'e' || *pos == 'E')) {
                    integer = false;
                    if (++pos != end && (*pos == '+' || *pos == '-')) ++pos;
                    if (pos == end || !is_digit(*pos)) return false;
                    while (pos != end && is_digit(*pos)) ++pos;
                }
                const Number number = convert_number(start, pos, integer);
                bool ok = false;
                switch (number.kind) {
                    case Number::Kind::Unsigned:
                        ok = handler.number_unsigned(number.unsigned_value);
                        break;
                    case Number::Kind::Integer:
                        ok = handler.number_integer(number.integer_value);
                        break;
                    case Number::Kind::Float: {
                        const std::string token(start, pos);
                        ok = handler.number_float(number.float_value, token);
                        break;
                    }
                    case Number::Kind::Infinite:
                        break;
                }
                if (!ok) return false;
                break;
            }
        }

        // A value was read: close what ends after it, up to a separator.
        for (;;) {
            skip_space();
            if (open.empty()) return pos == end || *pos == '\0';
            if (pos == end) return false;
            const char c = *pos++;
            if (c == ',') {
                if (open.back() == '{' && !read_key()) return false;
                break;
            }
            if (c != (open.back() == '{' ? '}' : ']')) return false;
            open.pop_back();
            if (!(c == '}' ? handler.end_object() : handler.end_array())) return false;
        }
    }
}

}  // namespace core
