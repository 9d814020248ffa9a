#include "platform/file_stat.h"

#include <sys/stat.h>

#include <cstdint>

#include "platform/fs.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// A file time beyond 2262 is held at the end of what 64-bit nanoseconds
// can count, as on Linux.
std::chrono::nanoseconds to_nanoseconds(const FILETIME& time) {
    const auto ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    std::int64_t total = 0;
    if (__builtin_mul_overflow(ticks - kUnixEpochTicks, std::int64_t{100}, &total)) {
        return ticks < kUnixEpochTicks ? std::chrono::nanoseconds::min() : std::chrono::nanoseconds::max();
    }
    return std::chrono::nanoseconds(total);
}

}  // namespace

FileKind file_kind_of_mode(std::uint32_t mode) {
    switch (mode & _S_IFMT) {
        case _S_IFREG:
            return FileKind::Regular;
        case _S_IFDIR:
            return FileKind::Directory;
        default:
            return FileKind::Other;
    }
}

core::Result<FileStat> stat_no_follow(const std::filesystem::path& path) {
    // The attributes of the entry itself: a link (a reparse point) is not
    // followed.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) {
        return win32_error("Could not read the file information of " + path_to_utf8(path), GetLastError());
    }
    FileStat result;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        result.kind = FileKind::Symlink;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.kind = FileKind::Directory;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        result.kind = FileKind::Other;
    } else {
        result.kind = FileKind::Regular;
    }
    result.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    result.modified = to_nanoseconds(info.ftLastWriteTime);
    result.created = to_nanoseconds(info.ftCreationTime);
    return result;
}

}  // namespace platform
