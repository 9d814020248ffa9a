#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>

namespace platform {

core::Result<FileLock> FileLock::try_acquire(const std::filesystem::path& path, LockFailure& failure) {
    failure = LockFailure::None;
    // A link planted at the lock's name is never followed: a dangling one
    // would otherwise create a file wherever it points.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = LockFailure::OpenFailed;
        return system_error(fmt::format("Could not open {}", path.string()), errno);
    }
    File file(fd);
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int code = errno;
        failure = code == EWOULDBLOCK ? LockFailure::WouldBlock : LockFailure::Other;
        return system_error(fmt::format("Could not lock {}", path.string()), code);
    }
    return FileLock(std::move(file));
}

}  // namespace platform
