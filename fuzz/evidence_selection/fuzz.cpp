// The evidence selections of the report recovery file, read strictly: what
// reads writes back, in both of its forms, to the same selection.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "evidence/selection.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto selection = evidence::deserialize_selection(text); selection.ok()) {
        const auto again = evidence::deserialize_selection(evidence::selection_text(*selection));
        FUZZ_CHECK(again.ok() && *again == *selection);
        const auto from_value = evidence::selection_from_value(evidence::selection_to_value(*selection));
        FUZZ_CHECK(from_value.ok() && *from_value == *selection);
    } else {
        FUZZ_CHECK(selection.error().message.size() < 400);
    }
    if (const auto trim = evidence::deserialize_trim(text); trim.ok()) {
        const auto from_value = evidence::trim_from_value(evidence::trim_to_value(*trim));
        FUZZ_CHECK(from_value.ok() && *from_value == *trim);
    }
    return 0;
}
