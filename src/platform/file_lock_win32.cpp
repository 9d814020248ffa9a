#include "platform/file_lock.h"

#include <fmt/format.h>

#include "platform/windows_text.h"

namespace platform {

core::Result<FileLock> FileLock::try_acquire(const std::filesystem::path& path, LockFailure& failure) {
    failure = LockFailure::None;
    Handle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.is_open()) {
        failure = LockFailure::OpenFailed;
        return win32_error(fmt::format("Could not open {}", path_to_utf8(path)), GetLastError());
    }
    // The whole file, however long it grows; another handle of this
    // process is refused as well, as with flock on Linux.
    OVERLAPPED from_start{};
    if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &from_start)) {
        const DWORD code = GetLastError();
        failure =
            code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? LockFailure::WouldBlock : LockFailure::Other;
        return win32_error(fmt::format("Could not lock {}", path_to_utf8(path)), code);
    }
    // Closing the handle releases the lock.
    return FileLock(File(TRY(descriptor_of(std::move(handle), path))));
}

}  // namespace platform
