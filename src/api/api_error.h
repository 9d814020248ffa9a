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
class [[nodiscard]] ApiResult {
public:
    ApiResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ApiResult(ApiError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(m_state); }
    const T& value() const& { assert(ok()); return std::get<0>(m_state); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const ApiError& error() const { assert(!ok()); return std::get<1>(m_state); }
    ApiError&& take_error() { assert(!ok()); return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, ApiError> m_state;
};

template <>
class [[nodiscard]] ApiResult<void> {
public:
    ApiResult() = default;
    ApiResult(ApiError error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    void value() const { assert(ok()); }
    const ApiError& error() const { assert(!ok()); return m_error; }
    ApiError&& take_error() { assert(!ok()); return std::move(m_error); }

private:
    ApiError m_error;
    bool m_failed = false;
};

}  // namespace api
