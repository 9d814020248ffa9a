/*
 * Converts text between UTF-8 and UTF-16, turns Win32 and COM error codes into errors with a
 * readable sentence, and passes ownership of system handles to the C runtime. Both error builders
 * take their wording from one helper, which asks the system for its message and converts it to
 * UTF-8; the Win32 one also attaches an errno value. A Handle has one owner at a time: moving or
 * releasing it leaves null behind, so the destructor closes a handle once.
 */
#include "platform/windows_text.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <fmt/format.h>

#include "platform/fs.h"

namespace platform {

std::wstring wide_from_utf8(std::string_view text) {
    // The API rejects a length of zero, so empty text returns before the call.
    if (text.empty()) return {};
    // The first call only measures. With an explicit length no terminator is counted: the two
    // bytes of "é" give a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

int errno_of_win32(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        // A file that another process holds open or has locked reads as denied, the same as one
        // without permission.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        default:
            return EIO;
    }
}

namespace {

// The system's text for an error code, without its closing period and line
// break; empty when it has none.
std::string system_text(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast and the
    // LocalFree below. Inserts are ignored because no arguments are passed for placeholders such
    // as %1.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string cause = length > 0 ? utf8_from_wide(std::wstring_view(text, length)) : std::string();
    if (text != nullptr) LocalFree(text);
    // "Access is denied.\r\n" loses three characters, so the callers can put their own punctuation
    // after it.
    while (!cause.empty() &&
           (cause.back() == '\n' || cause.back() == '\r' || cause.back() == '.' || cause.back() == ' '))
        cause.pop_back();
    return cause;
}

}  // namespace

core::Error hresult_error(HRESULT result) {
    // HRESULT is signed and failures are negative; as a DWORD, E_FAIL prints as 0x80004005.
    const auto code = static_cast<DWORD>(result);
    const std::string text = system_text(code);
    if (text.empty()) return core::Error{fmt::format("0x{:08X}", code)};
    return core::Error{fmt::format("{} (0x{:08X})", text, code)};
}

core::Error win32_error(std::string sentence_without_period, DWORD code) {
    std::string cause = system_text(code);
    if (cause.empty()) cause = "unknown error";
    return core::Error{fmt::format("{} (system error {}: {}).", sentence_without_period, code, cause),
                       errno_of_win32(code)};
}

Handle& Handle::operator=(Handle&& other) noexcept {
    // Without this test a self-move would close the handle and then keep the closed value.
    if (this != &other) {
        if (m_handle != nullptr) CloseHandle(m_handle);
        m_handle = other.release();
    }
    return *this;
}

Handle::~Handle() {
    if (m_handle != nullptr) CloseHandle(m_handle);
}

HANDLE Handle::release() {
    HANDLE handle = m_handle;
    m_handle = nullptr;
    return handle;
}

core::Result<int> descriptor_of(Handle handle, const std::filesystem::path& shown_as) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
    if (fd < 0) return system_error(fmt::format("Could not open {}", path_to_utf8(shown_as)), EMFILE);
    // The descriptor owns the handle from here on, so it is let go without closing. On the failure
    // path above, the parameter's destructor closes it.
    handle.release();
    return fd;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace platform
