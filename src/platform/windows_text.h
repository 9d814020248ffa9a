#pragma once
// What the Windows backend's files share: UTF-16 at the system's edge and
// UTF-8 everywhere else, and Win32 errors turned into our sentences. Only
// `*_win32.cpp` files include this.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// The errno value that means the same as a Win32 error (EIO when none
// does): callers above the platform compare `system_code` with errno values
// on every system.
int errno_of_win32(DWORD code);
// "<sentence> (system error N: <the system's text>)." with `system_code`
// the matching errno value.
core::Error win32_error(std::string sentence_without_period, DWORD code);
// A failed COM or WinRT call: the system's text for the HRESULT followed by
// "(0x" and its eight upper-case hexadecimal digits ")", or the HRESULT
// alone when the system has no text for it.
core::Error hresult_error(HRESULT result);

// An open handle, closed by the destructor.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : m_handle(other.release()) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();

    HANDLE get() const { return m_handle; }
    bool is_open() const { return m_handle != nullptr; }
    HANDLE release();

  private:
    HANDLE m_handle = nullptr;
};

// Hands `handle` to the C runtime as a descriptor for `File`; closes the
// handle when that fails.
core::Result<int> descriptor_of(Handle handle, const std::filesystem::path& shown_as);
// The handle behind a `File`'s descriptor (not a new one: `File` owns it).
HANDLE handle_of(int fd);

}  // namespace platform
