#pragma once
// A file the system refuses to replace or remove, for tests of a write that
// fails as on a full disk: the file's immutable flag, which the superuser's
// renames obey too (unlike a folder's permissions). Linux only, on file
// systems that keep the flag (ext4, XFS, Btrfs, tmpfs from Linux 6.0);
// `refused()` says whether it took, so that a test skips what the file
// system cannot show. The flag goes when the guard ends, or at `allow`.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace testing_support {

class Unreplaceable {
  public:
    explicit Unreplaceable(std::filesystem::path path) : m_path(std::move(path)) { m_refused = set(true); }
    ~Unreplaceable() { allow(); }
    Unreplaceable(const Unreplaceable&) = delete;
    Unreplaceable& operator=(const Unreplaceable&) = delete;

    bool refused() const { return m_refused; }
    void allow() {
        if (m_refused && set(false)) m_refused = false;
    }

  private:
    bool set(bool immutable) const {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path m_path;
    bool m_refused = false;
};

}  // namespace testing_support
