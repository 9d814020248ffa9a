#pragma once
// The failure of a panel call, and the result type that carries it.
//
// Every panel call ends with an accepted answer or an `ApiError`: a finished
// sentence for the member plus what the shell needs to act on it (the
// panel's error code, the wait the panel asked for, the page a 428 answer
// names, the HTTP status).

#include <cassert>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/result.h"

namespace api {

// A wait the panel asked for. Waits beyond the range of the type (about
// 292 years) are held at its maximum.
using Wait = std::chrono::nanoseconds;

struct ApiError {
    // The complete sentence shown to the member, wait included.
    std::string message;
    // The panel's "error" member when it is 1 to 96 of [A-Za-z0-9_-].
    std::optional<std::string> code;
    // How long to wait before asking the panel again; may be zero.
    std::optional<Wait> retry_after;
    // Absolute URL of the panel page a 428 answer names (always under the
    // panel's own origin).
    std::optional<std::string> redirect;
    // HTTP status of the refused answer; 0 when no HTTP answer came or the
    // program made the error itself.
    std::uint32_t status = 0;

    bool operator==(const ApiError&) const = default;
};

// An error made by the program itself: status 0, nothing else.
ApiError api_error_from_message(std::string message);

// A transport failure: "Could not reach the Ostrel panel (network error:
// {cause})." with the HTTP library's own account of what went wrong.
ApiError network_error(std::string_view cause);

// A panel call's value or its `ApiError`. Works with the TRY macro of
// core/result.h inside functions that return an `ApiResult`.
template <class T>
using ApiResult = core::Result<T, ApiError>;

}  // namespace api
