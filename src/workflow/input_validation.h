#pragma once
// Pure checks applied to text before the workflow trusts it: typed form
// input, keys and limits sent by the panel, and signature images.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace workflow {

// One complete HTTP or HTTPS link per non-blank line; blank text passes.
bool validate_evidence_links(std::string_view text);

// A rubric section's score limit as a decimal number (infinity and
// not-a-number accepted by name); no surrounding white space.
std::optional<double> parse_score_limit(std::string text);

// A checklist key the panel sent may become a member of a request body.
bool is_supported_checklist_key(std::string_view key);

// A field key may be kept in a saved draft.
bool is_form_field_key(std::string_view key);

// A signature travels as a PNG data URL (core/png_data_url.h): the prefix
// and canonical standard base64, within the URL's length, of bytes that
// begin with the PNG signature.
bool validate_png_data_url(std::string_view text);

// Whether one line parses as an absolute URL whose scheme is http or https,
// with a host and without user name or password.
bool is_complete_web_link(std::string_view line);

}  // namespace workflow
