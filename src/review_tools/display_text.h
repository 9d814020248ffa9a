#pragma once
// Panel texts of a review as the screens show them. The panel's document
// may carry control characters or bidirectional overrides that would break
// the layout or reorder what the reviewer reads; they are removed, and
// lengths capped, only where a text is displayed. Values sent back to the
// panel (ids, the reviewer's own text) never pass through here.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text.h"

namespace review_tools {

// Names, titles, labels and times: one line.
inline constexpr std::size_t review_line_limit = 200;
// Comment bodies, assessments, requests and responses: line feeds kept.
inline constexpr std::size_t review_paragraph_limit = 2000;

std::string review_display_line(std::string_view text);
std::string review_display_paragraph(std::string_view text);

using core::is_bidi_control;

}  // namespace review_tools
