#include "platform/file_stat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs.h"

namespace platform {

namespace {

std::chrono::nanoseconds to_nanoseconds(const struct statx_timestamp& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

core::Result<FileStat> stat_no_follow(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                &info) != 0) {
        return system_error("Could not read the file information of " + path.string(), errno);
    }
    FileStat result;
    switch (info.stx_mode & S_IFMT) {
        case S_IFREG:
            result.kind = FileKind::Regular;
            break;
        case S_IFDIR:
            result.kind = FileKind::Directory;
            break;
        case S_IFLNK:
            result.kind = FileKind::Symlink;
            break;
        default:
            result.kind = FileKind::Other;
            break;
    }
    result.size = info.stx_size;
    result.modified = to_nanoseconds(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME) result.created = to_nanoseconds(info.stx_btime);
    return result;
}

}  // namespace platform
