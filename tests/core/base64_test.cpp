/*
 * Checks the base64 encoder and decoder against tables of short texts. The first test runs both
 * directions, so a row fails if either side strays; the second feeds the decoder texts that are
 * close to valid and expects no result. Two pairings are used throughout: the standard alphabet
 * with padding and the URL-safe one without.
 */
#include <gtest/gtest.h>

#include "core/base64.h"

using core::Base64Alphabet;
using core::Base64Padding;

namespace {

// Turns a refusal into a marker text, so that it differs from the empty string, which is a valid
// result for empty input.
std::string decode_text(std::string_view text, Base64Alphabet alphabet, Base64Padding padding) {
    auto bytes = core::base64_decode(text, alphabet, padding);
    if (!bytes) return "<refused>";
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

TEST(Base64, EncodesTheRfcVectorsInBothAlphabets) {
    struct Case {
        std::string_view plain, standard, url_unpadded;
    };
    // Only the last row tells the alphabets apart; in the others the two encodings differ at most
    // by padding.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::base64_encode(c.plain), c.standard) << c.plain;
        EXPECT_EQ(core::base64_encode(c.plain, Base64Alphabet::UrlSafe, Base64Padding::Without), c.url_unpadded);
        EXPECT_EQ(decode_text(c.standard, Base64Alphabet::Standard, Base64Padding::With), c.plain);
        EXPECT_EQ(decode_text(c.url_unpadded, Base64Alphabet::UrlSafe, Base64Padding::Without), c.plain);
    }
}

TEST(Base64, StrictDecoderRefusesEveryNonCanonicalText) {
    struct Case {
        std::string_view text;
        Base64Alphabet alphabet;
        Base64Padding padding;
    };
    // For "Zh==", h is 33, or 100001 in binary; one byte uses only its top two bits, and the
    // remaining 0001 must be zero, as in g (32). A lone last character carries 6 bits, too few for
    // a byte, so lengths 1 and 5 are impossible.
    const Case refused[] = {
        {"Zg=", Base64Alphabet::Standard, Base64Padding::With},       // short padding
        {"Zg", Base64Alphabet::Standard, Base64Padding::With},        // padding missing
        {"Zh==", Base64Alphabet::Standard, Base64Padding::With},      // non-zero trailing bits
        {"Zm9=", Base64Alphabet::Standard, Base64Padding::With},      // non-zero trailing bits
        {"Z===", Base64Alphabet::Standard, Base64Padding::With},      // three pads
        {"Zg==Zg==", Base64Alphabet::Standard, Base64Padding::With},  // padding in the middle
        {"Zm 9v", Base64Alphabet::Standard, Base64Padding::With},     // white space
        {"-_-_", Base64Alphabet::Standard, Base64Padding::With},      // other alphabet
        {"+/+/", Base64Alphabet::UrlSafe, Base64Padding::Without},    // other alphabet
        {"Zg==", Base64Alphabet::UrlSafe, Base64Padding::Without},    // padding where none belongs
        {"Z", Base64Alphabet::UrlSafe, Base64Padding::Without},       // impossible length
        {"Zm9vY", Base64Alphabet::UrlSafe, Base64Padding::Without},   // impossible length
    };
    for (const auto& c : refused) {
        EXPECT_EQ(decode_text(c.text, c.alphabet, c.padding), "<refused>") << c.text;
    }
}
