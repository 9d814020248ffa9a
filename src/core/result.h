// The core module: what every layer shares: errors as values, JSON, UUIDs,
// SHA-256, base64, times, the text rules and the one way to replace a JSON
// file (json_file.h).
//
// This header is header-only and uses the standard library alone, so every
// module, platform too, may include it without a link dependency: errors as
// values are the vocabulary of every layer. An `Error`'s message is a
// finished sentence the member can read, ready for the status line.
//
// Text from outside (the panel, side files) is made fit for the screen by
// `sanitize_display_text` where it enters, and typed text by
// `append_sanitized`. Sentences that name the system come from
// `kSystemWords` (system_words.h), never from a sentence of our own behind
// a system switch.

#pragma once
// Errors are values: a fallible call returns its value or a finished sentence
// for the user. `Result<T>` is the one carrier of that across the program.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace core {

// What a caller may do about a failure besides showing it.
enum class ErrorKind : unsigned char {
    Failed,  // shown; repeating the same step would most likely fail again
    Busy,    // something else holds what the step needs for a moment (a lock
             // held elsewhere): the same step later may well succeed
};

struct Error {
    std::string message;  // a finished sentence, ready for the status line
    int system_code = 0;  // errno of the failed system call, 0 when none
    // Callers decide by this, never by the sentence, which may be reworded.
    ErrorKind kind = ErrorKind::Failed;
};

// `E` is the failure type: `Error` for most of the program, a richer one
// where callers act on more than the sentence (the panel's `ApiError`).
template <class T, class E = Error>
class [[nodiscard]] Result {
  public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const {
        assert(!ok());
        return std::get<1>(m_state);
    }
    E&& take_error() {
        assert(!ok());
        return std::get<1>(std::move(m_state));
    }

  private:
    std::variant<T, E> m_state;
};

template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    Result(E error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    void value() const { assert(ok()); }
    const E& error() const {
        assert(!ok());
        return m_error;
    }
    E&& take_error() {
        assert(!ok());
        return std::move(m_error);
    }

  private:
    E m_error;
    bool m_failed = false;
};

inline Result<void> success() { return {}; }

}  // namespace core

// TRY(expr): evaluates a Result; on failure returns its error from the
// enclosing function, otherwise yields the value. Uses a GNU statement
// expression, which g++ and clang both accept.
#define TRY(expr)                                               \
    ({                                                          \
        auto _try_result = (expr);                              \
        if (!_try_result.ok()) return _try_result.take_error(); \
        std::move(_try_result).value();                         \
    })
