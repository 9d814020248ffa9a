#pragma once
// Internal: how both transports make a `PanelResponse` of what they read,
// so that an answer means the same over libcurl and WinHTTP.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/http.h"

namespace api::detail {

// The first value of an answer header (name in any case), or nothing.
using HeaderLookup = std::function<std::optional<std::string>(std::string_view)>;

// The answer's head: its status, the wait its Retry-After asks for (a date
// read against the answer's own Date, else now), and whether its body is
// JSON. The body is left empty.
PanelResponse response_head(std::uint32_t status, const HeaderLookup& header);

// How reading a JSON body ended.
enum class JsonBodyEnd : std::uint8_t { Whole, OverLimit, Broken };

// The answer with the JSON body read for it. A 2xx answer whose body went
// over the limit fails with "The panel response exceeded the supported
// size.", one whose reading broke with `broken()`; any other status is
// reported with an empty body then, as its status says enough.
ApiResult<PanelResponse> with_json_body(PanelResponse response, std::string body, JsonBodyEnd end,
                                        const std::function<ApiError()>& broken);

}  // namespace api::detail
