#include "api/api_error.h"

#include <fmt/format.h>

#include "core/text.h"

namespace api {

ApiError api_error_from_message(std::string message) {
    ApiError error;
    error.message = std::move(message);
    return error;
}

ApiError network_error(std::string_view cause) {
    // The cause comes from the HTTP library; keep it to one short line.
    std::string text = core::sanitize_display_text(cause, 200, core::LineFeeds::Drop);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    if (text.empty()) text = "unknown failure";
    return api_error_from_message(fmt::format("Could not reach the Ostrel panel (network error: {}).", text));
}

}  // namespace api
