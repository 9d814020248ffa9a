// Header values of the panel's answers (lengths, encodings, ranges, media
// types), the three HTTP date forms with Retry-After, RFC 3339 times, and
// the page paths the panel hands out for the browser.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "api/evidence_library.h"
#include "api/header_values.h"
#include "api/media_range.h"
#include "api/status_message.h"
#include "core/time.h"
#include "fuzz_check.h"

namespace {

const api::PanelEndpoint endpoint{"https://panel.example.test", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // A reference instant anywhere in the range the program can hold.
    const auto reference = core::SystemTime(std::chrono::nanoseconds(input.ConsumeIntegral<std::int64_t>()));
    const auto first = input.ConsumeIntegral<std::uint64_t>();
    const auto last = input.ConsumeIntegral<std::uint64_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    if (const auto length = api::parse_content_length(text)) {
        FUZZ_CHECK(!api::content_length_differs(*length, text));
    }
    (void)api::is_identity_encoding(text);
    (void)api::parse_decimal_u64(text);
    (void)api::is_mp4_content_type(text);
    (void)api::media_type_of(text);
    if (const auto range = api::parse_content_range(text, first, last); range.ok()) {
        FUZZ_CHECK(range->length <= range->total);
    }

    if (const auto url = api::panel_page_url(endpoint, text); url.ok()) {
        FUZZ_CHECK(url->starts_with("https://panel.example.test/"));
    }

    (void)api::parse_http_date(text, reference);
    if (const auto wait = api::parse_retry_after(text, reference)) {
        FUZZ_CHECK(*wait >= api::Wait::zero());
    }

    if (const auto time = core::parse_rfc3339(text)) {
        // What is read writes back as a text that reads to the same instant.
        FUZZ_CHECK(core::parse_rfc3339(core::format_rfc3339_utc(*time)) == time);
    }
    return 0;
}
