/*
 * Turns text and name-value pairs into form-encoded output; the pair overloads share one loop that
 * sends both halves of a pair through the single-text encoder, so a literal "&" or "=" inside a
 * value cannot pass for a separator.
 */
#include "workflow/form_encoding.h"

namespace workflow {

std::string form_urlencode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Plain char may be signed, and a negative value would index hex out of range; byte 0xE9
        // gives "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string form_urlencode(const FormPair* pairs, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out.push_back('&');
        out += form_urlencode(pairs[i].first);
        out.push_back('=');
        out += form_urlencode(pairs[i].second);
    }
    return out;
}

std::string form_urlencode(std::initializer_list<FormPair> pairs) {
    return form_urlencode(pairs.begin(), pairs.size());
}

}  // namespace workflow
