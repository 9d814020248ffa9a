/*
 * Prepares panel text for display through one core sanitizer; the two functions differ only in
 * limit and line-feed handling.
 */
#include "review_tools/display_text.h"

#include "core/text.h"

namespace review_tools {

std::string review_display_line(std::string_view text) {
    return core::sanitize_display_text(text, review_line_limit, core::LineFeeds::Drop);
}

// The result can still span several lines, so it does not suit one-line fields.
std::string review_display_paragraph(std::string_view text) {
    return core::sanitize_display_text(text, review_paragraph_limit, core::LineFeeds::Keep);
}

}  // namespace review_tools
