// Base64 in both alphabets, with and without padding, and UUID texts. The
// decoder is strict, so a text it accepts is the one text of its bytes.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base64.h"
#include "core/uuid.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto alphabet : {core::Base64Alphabet::Standard, core::Base64Alphabet::UrlSafe}) {
        for (auto padding : {core::Base64Padding::With, core::Base64Padding::Without}) {
            const auto bytes = core::base64_decode(text, alphabet, padding);
            if (!bytes) continue;
            FUZZ_CHECK(core::base64_encode(*bytes, alphabet, padding) == text);
        }
    }
    // Encoding any bytes reads back to them.
    const auto encoded = core::base64_encode(text);
    const auto decoded = core::base64_decode(encoded);
    FUZZ_CHECK(decoded && std::string(decoded->begin(), decoded->end()) == text);

    if (const auto id = core::Uuid::parse(text)) {
        std::string lower(text);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        FUZZ_CHECK(id->hyphenated() == lower);
        FUZZ_CHECK(core::Uuid::parse(id->simple()) == std::nullopt);
    }
    return 0;
}
