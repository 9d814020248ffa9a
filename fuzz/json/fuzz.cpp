// The JSON layer: both parsers over any bytes. What parses must write back
// and read again to the same tree, copy and compare without trouble (the
// depth limit keeps those recursions shallow), and refusals must carry a
// short text. The event reader must agree with the JSON library's parser
// event for event.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "core/json_read.h"
#include "fuzz_check.h"
#include "json_events_agree.h"

namespace {

template <class BasicJson>
void round_trip(const core::Result<BasicJson>& parsed, core::Result<BasicJson> (*parse)(std::string_view)) {
    if (!parsed) {
        FUZZ_CHECK(parsed.error().message.size() < 400);
        return;
    }
    const BasicJson copy = *parsed;
    FUZZ_CHECK(copy == *parsed);
    for (auto form : {core::JsonForm::Compact, core::JsonForm::Pretty}) {
        // The parser takes valid UTF-8 only, so the writer never refuses.
        auto text = core::dump_json(*parsed, form);
        FUZZ_CHECK(text.ok());
        auto again = parse(*text);
        FUZZ_CHECK(again.ok());
        // Floats may not survive a round trip bit for bit (NaN, -0); the
        // text written the second time must be the same.
        auto second = core::dump_json(*again, form);
        FUZZ_CHECK(second.ok() && *second == *text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz_json::check_json_events_agree(text);
    const auto sorted = core::parse_json(text);
    round_trip<core::Json>(sorted, &core::parse_json);
    round_trip<core::OrderedJson>(core::parse_json_ordered(text), &core::parse_json_ordered);

    if (sorted) {
        // The panel reading rules over whatever came.
        const core::Json& value = *sorted;
        for (std::string_view name : {"id", "ok", "error", "name", ""}) {
            const core::Json* member = core::present_member(value, name);
            (void)core::grants(member);
            (void)core::value_text(member);
            (void)core::value_id(member);
            (void)core::string_member(value, name);
        }
        (void)core::first_present_member(value, {"a", "b", "id"});
        (void)core::json_kind_name(value);
    }
    return 0;
}
