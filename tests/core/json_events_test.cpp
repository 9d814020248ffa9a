#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/json.h"
#include "core/json_events.h"

namespace {

// The events of a reading as one line: "{", "}", "[", "]", "k:<key>",
// "s:<text>", "u:<n>", "i:<n>", "f:<n>", "true", "false", "null".
struct Recorder {
    std::string line;
    // Stops after this many events (none: never).
    int stop_after = -1;

    bool add(std::string event) {
        if (!line.empty()) line += ' ';
        line += event;
        return stop_after < 0 || --stop_after > 0;
    }
    bool null() { return add("null"); }
    bool boolean(bool b) { return add(b ? "true" : "false"); }
    bool number_integer(std::int64_t n) { return add("i:" + std::to_string(n)); }
    bool number_unsigned(std::uint64_t n) { return add("u:" + std::to_string(n)); }
    bool number_float(double n, const std::string&) { return add(fmt::format("f:{}", n)); }
    bool string(std::string& s) { return add("s:" + s); }
    bool key(std::string& k) { return add("k:" + k); }
    bool start_object(std::size_t) { return add("{"); }
    bool end_object() { return add("}"); }
    bool start_array(std::size_t) { return add("["); }
    bool end_array() { return add("]"); }
    bool binary(core::Json::binary_t&) { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

struct Read {
    bool ok;
    std::string events;
};

Read read_ours(std::string_view text) {
    Recorder recorder;
    const bool ok = core::read_json_events(text, recorder);
    return {ok, recorder.line};
}

Read read_theirs(std::string_view text) {
    Recorder recorder;
    const bool ok =
        core::Json::sax_parse(text.begin(), text.end(), &recorder, nlohmann::detail::input_format_t::json, true);
    return {ok, recorder.line};
}

struct Case {
    std::string_view text;
    // Empty: refused.
    std::string_view events;
};

// Accepted texts with their events, then refused ones; each row is also
// read by the JSON library's own parser, which must agree.
const Case cases[] = {
    // Values and white space.
    {"null", "null"},
    {" \t\r\ntrue \n", "true"},
    {"false", "false"},
    {R"("")", "s:"},
    {"[]", "[ ]"},
    {"{ }", "{ }"},
    {R"({"a":[1,{"b":null}],"c":{}})", "{ k:a [ u:1 { k:b null } ] k:c { } }"},
    {R"([ "x" , [ ] , { "k" : false } ])", "[ s:x [ ] { k:k false } ]"},
    // Numbers: unsigned without a sign, signed with one, a double with a
    // fraction or an exponent or beyond 64 bits.
    {"0", "u:0"},
    {"-0", "i:0"},
    {"18446744073709551615", "u:18446744073709551615"},
    {"18446744073709551616", "f:1.8446744073709552e+19"},
    {"-9223372036854775808", "i:-9223372036854775808"},
    {"-9223372036854775809", "f:-9.223372036854776e+18"},
    {"[1.5,-2.25e1,3E+2,4e-1,0.0]", "[ f:1.5 f:-22.5 f:300 f:0.4 f:0 ]"},
    {"1e-400", "f:0"},
    {"123456789012345678901234567890", "f:1.2345678901234568e+29"},
    // The edges of each kind: the signed range's ends given without a sign,
    // a magnitude that fits 64 bits but not the signed range, one that
    // overflows on its last digit, the largest and smallest doubles, and
    // zeros with a sign or an exponent.
    {"9223372036854775807", "u:9223372036854775807"},
    {"9223372036854775808", "u:9223372036854775808"},
    {"-9223372036854775807", "i:-9223372036854775807"},
    {"-18446744073709551615", "f:-1.8446744073709552e+19"},
    {"99999999999999999999", "f:1e+20"},
    {"1.7976931348623157e308", "f:1.7976931348623157e+308"},
    {"4.9406564584124654e-324", "f:5e-324"},
    {"[-0.0,0e0,-0E-0,1E2,1e+0]", "[ f:-0 f:0 f:-0 f:100 f:1 ]"},
    // Strings: escapes, surrogate pairs, UTF-8 of every length, a NUL.
    {R"("a\"b\\c\/d\b\f\n\r\t")", "s:a\"b\\c/d\b\f\n\r\t"},
    {R"("\u00e9\u20AC\ud83d\ude00")", "s:\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
    // The ends of both surrogate ranges in a pair, in either case, and the
    // code units just outside them alone.
    {R"("\ud800\udc00")", "s:\xf0\x90\x80\x80"},
    {R"("\uDBFF\uDFFF")", "s:\xf4\x8f\xbf\xbf"},
    {R"("\ud83d\udc00")", "s:\xf0\x9f\x90\x80"},
    {R"("\ud83d\udfff")", "s:\xf0\x9f\x9f\xbf"},
    {R"("\uD83d\udE00")", "s:\xf0\x9f\x98\x80"},
    {R"("\ud7ff\ue000\uFFFF")", "s:\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
    {R"("\u0000")", std::string_view("s:\0", 3)},
    {"\"\xc3\xa9\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"",
     "s:\xc3\xa9\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
    // A byte order mark before the text; a NUL byte ends it.
    {"\xef\xbb\xbf{}", "{ }"},
    {std::string_view("{} \0 junk", 9), "{ }"},
    // A key given twice and deep nesting are the handler's to refuse.
    {R"({"a":1,"a":2})", "{ k:a u:1 k:a u:2 }"},

    // Refused: structure.
    {"", ""},
    {" ", ""},
    {std::string_view("\0", 1), ""},
    {"{} {}", ""},
    {"[1,]", ""},
    {"[,1]", ""},
    {R"({"a":1,})", ""},
    {R"({"a" 1})", ""},
    {R"({a:1})", ""},
    {R"({"a":1 "b":2})", ""},
    {"[1 2]", ""},
    {"[1}", ""},
    {R"({"a":1])", ""},
    {"[[]", ""},
    {"]", ""},
    {"tru", ""},
    {"nulll", ""},
    {"True", ""},
    {"/* */ 1", ""},
    {"\xef\xbb{}", ""},
    {"\xef\xbb\xbf\xef\xbb\xbf{}", ""},
    // Refused: numbers.
    {"01", ""},
    {"-", ""},
    {"-a", ""},
    {"+1", ""},
    {"1.", ""},
    {".5", ""},
    {"1e", ""},
    {"1e+", ""},
    {"0x10", ""},
    {"00", ""},
    {"-00", ""},
    {"-01", ""},
    {"01.5", ""},
    {"-.5", ""},
    {"1e+-1", ""},
    {"1.7976931348623159e308", ""},
    {"1e400", ""},
    {"-1e400", ""},
    {"NaN", ""},
    {"Infinity", ""},
    // Refused: strings.
    {"\"abc", ""},
    {"\"a\tb\"", ""},
    {std::string_view("\"a\0b\"", 5), ""},
    {R"("\x41")", ""},
    {R"("\u12")", ""},
    {R"("\u12G4")", ""},
    {R"("\ud83d")", ""},
    {R"("\ud83dx")", ""},
    {R"("\ud83d\u0041")", ""},
    {R"("\ude00")", ""},
    // Surrogates: a high one followed by anything but the escape of a low
    // one (just outside the low range on either side, another high one, an
    // escape cut short or not a \u), a low one alone or first.
    {R"("\ud83d\ue000")", ""},
    {R"("\ud83d\uE000")", ""},
    {R"("\ud83d\udbff")", ""},
    {R"("\ud83d\ud7ff")", ""},
    {R"("\ud83d\ud83d\ude00")", ""},
    {R"("\ud83d\ude0")", ""},
    {R"("\ud83d\u")", ""},
    {R"("\ud83d\\ude00")", ""},
    {R"("\ud83d\n")", ""},
    {R"("\ud800")", ""},
    {R"("\uDBFF")", ""},
    {R"("\udc00")", ""},
    {R"("\uDFFF")", ""},
    {R"("\ude00\ud83d")", ""},
    {"'a'", ""},
    // Refused: ill-formed UTF-8 (a stray continuation, an overlong form, a
    // surrogate, beyond U+10FFFF, a cut sequence, bytes never used).
    {"\"\x80\"", ""},
    {"\"\xc0\xaf\"", ""},
    {"\"\xc1\xbf\"", ""},
    {"\"\xe0\x9f\xbf\"", ""},
    {"\"\xed\xa0\x80\"", ""},
    {"\"\xf0\x8f\xbf\xbf\"", ""},
    {"\"\xf4\x90\x80\x80\"", ""},
    {"\"\xf5\x80\x80\x80\"", ""},
    {"\"\xe2\x82\"", ""},
    {"\"\xe2\x82", ""},
    {"\"\xff\"", ""},
    {"\xc3\xa9", ""},
};

TEST(JsonEvents, AcceptsAndRefusesAsTheParserDoes) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Read ours = read_ours(c.text);
        const Read theirs = read_theirs(c.text);
        EXPECT_EQ(ours.ok, !c.events.empty());
        EXPECT_EQ(theirs.ok, !c.events.empty());
        if (!c.events.empty()) {
            EXPECT_EQ(ours.events, c.events);
            EXPECT_EQ(theirs.events, c.events);
        }
    }
}

// parse_json's own refusals come from its handler: the reader gives it what
// it needs to refuse the same texts.
TEST(JsonEvents, AHandlerStopsTheReading) {
    for (int stop_after : {1, 2, 3, 4}) {
        Recorder recorder;
        recorder.stop_after = stop_after;
        EXPECT_FALSE(core::read_json_events(R"({"a":[true]})", recorder)) << stop_after;
        EXPECT_EQ(std::count(recorder.line.begin(), recorder.line.end(), ' ') + 1, stop_after);
    }
    std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_TRUE(read_ours(deep).ok);
    deep.back() = '}';
    EXPECT_FALSE(read_ours(deep).ok);
}

}  // namespace
