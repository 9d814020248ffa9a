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

// A signature travels as a data URL: the prefix, then the PNG's bytes in
// standard base64 with padding, at most 650,000 characters in all.
inline constexpr std::string_view png_data_url_prefix = "data:image/png;base64,";
inline constexpr std::size_t png_data_url_max_length = 650'000;
// The largest PNG such a URL carries: base64 writes every 3 bytes as 4
// characters (the last group padded to 4), after the prefix. 487,482 bytes.
inline constexpr std::size_t png_data_url_max_image_bytes =
    (png_data_url_max_length - png_data_url_prefix.size()) / 4 * 3;

// The prefix followed by canonical standard base64 of bytes that begin with
// the PNG signature; 22 to png_data_url_max_length bytes in all.
bool validate_png_data_url(std::string_view text);

// Whether one line parses as an absolute URL whose scheme is http or https,
// with a host and without user name or password.
bool is_complete_web_link(std::string_view line);

}  // namespace workflow
