#include "review_tools/display_text.h"

#include "core/text.h"

namespace review_tools {

namespace {

std::string display_text(std::string_view text, std::size_t limit, core::LineFeeds line_feeds) {
    // Bidirectional controls go first so that the cap counts only what is
    // shown.
    std::string kept;
    kept.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = core::next_char(text, pos);
        if (!is_bidi_control(c)) core::append_utf8(kept, c);
    }
    return core::sanitize_display_text(kept, limit, line_feeds);
}

}  // namespace

bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string review_display_line(std::string_view text) {
    return display_text(text, review_line_limit, core::LineFeeds::Drop);
}

std::string review_display_paragraph(std::string_view text) {
    return display_text(text, review_paragraph_limit, core::LineFeeds::Keep);
}

}  // namespace review_tools
