/*
 * Both conversions decode the text one code point at a time, map each to exactly one other and
 * encode it again; without the locale they change only ASCII letters.
 */
#include "ui/case_mapping.h"

#include <locale>

#include "core/text.h"

namespace ui {

namespace {

// Looked up once and kept. The static locale owns the facet, so the pointer stays valid; a missing
// locale gives null for good.
const std::ctype<wchar_t>* unicode_ctype() {
    static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
        try {
            static const std::locale locale("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>>(locale);
        } catch (...) {
            return nullptr;
        }
    }();
    return facet;
}

template <class F>
std::string map_text(std::string_view text, F map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) core::append_utf8(out, map(core::next_char(text, pos)));
    return out;
}

}  // namespace

std::string to_upper_text(std::string_view text) {
    const auto* ct = unicode_ctype();
    return map_text(text, [ct](char32_t c) -> char32_t {
        if (ct) return static_cast<char32_t>(ct->toupper(static_cast<wchar_t>(c)));
        // 'a' (97) gives 97 - 32 = 65, 'A'; other characters pass unchanged.
        return (c >= U'a' && c <= U'z') ? c - 32 : c;
    });
}

std::string to_lower_text(std::string_view text) {
    const auto* ct = unicode_ctype();
    return map_text(text, [ct](char32_t c) -> char32_t {
        if (ct) return static_cast<char32_t>(ct->tolower(static_cast<wchar_t>(c)));
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    });
}

}  // namespace ui
