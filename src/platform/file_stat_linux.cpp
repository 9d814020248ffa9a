/*
 * Turns one `statx` reply into a `FileStat`. The mode bits choose the kind, and both time stamps
 * pass through the same clamped conversion to nanoseconds. A failed call becomes an error carrying
 * `errno`, so callers can tell a missing path from other failures.
 */
#include "platform/file_stat.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs.h"

namespace platform {

namespace {

// A file time outside 1678-2262 (anyone may set one with touch) is held at
// the nearest end of what 64-bit nanoseconds can count.
std::chrono::nanoseconds to_nanoseconds(const struct statx_timestamp& t) {
    std::int64_t scaled = 0;
    std::int64_t total = 0;
    // The product can fit and the sum still overflow: 9,223,372,036 s times a billion fits, but
    // adding 900,000,000 ns passes the 64-bit limit, so both steps are checked.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(t.tv_sec), std::int64_t{1'000'000'000}, &scaled) ||
        __builtin_add_overflow(scaled, static_cast<std::int64_t>(t.tv_nsec), &total)) {
        return t.tv_sec < 0 ? std::chrono::nanoseconds::min() : std::chrono::nanoseconds::max();
    }
    return std::chrono::nanoseconds(total);
}

}  // namespace

FileKind file_kind_of_mode(std::uint32_t mode) {
    // The permission bits must go first: 0100644 masked with `S_IFMT` leaves 0100000, a regular
    // file.
    switch (mode & S_IFMT) {
        case S_IFREG:
            return FileKind::Regular;
        case S_IFDIR:
            return FileKind::Directory;
        case S_IFLNK:
            return FileKind::Symlink;
        default:
            return FileKind::Other;
    }
}

core::Result<FileStat> stat_no_follow(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                &info) != 0) {
        return system_error("Could not read the file information of " + path.string(), errno);
    }
    FileStat result;
    result.kind = file_kind_of_mode(info.stx_mode);
    result.size = info.stx_size;
    result.modified = to_nanoseconds(info.stx_mtime);
    // The mask tells which fields were really filled in; without the bit `created` stays empty.
    if (info.stx_mask & STATX_BTIME) result.created = to_nanoseconds(info.stx_btime);
    return result;
}

}  // namespace platform
