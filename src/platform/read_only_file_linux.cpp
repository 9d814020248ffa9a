/*
 * Opens files, reads them by position and reduces stat results to comparable identities. Opening
 * and inspecting share one descriptor, so the reported kind and size belong to the file later
 * read. Reads carry their own offset, and read_exact_at builds on read_up_to_at by turning a short
 * count into an error.
 */
#include "platform/read_only_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

core::Result<ReadOnlyFile> open_read_only(const std::filesystem::path& path, LinkRule links) {
    // O_NONBLOCK keeps a FIFO from blocking the open; regular files ignore it.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == LinkRule::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) {
        // Saved first, since stat_no_follow may overwrite errno.
        const int code = errno;
        // ELOOP can also come from links in the folders above, so only a final component that is
        // itself a link becomes kind Symlink; other cases stay errors.
        if (code == ELOOP) {
            auto info = stat_no_follow(path);
            if (info && info->kind == FileKind::Symlink) return ReadOnlyFile{File(), FileKind::Symlink, 0};
        }
        return system_error("Could not open " + path.string(), code);
    }
    ReadOnlyFile result{File(fd), FileKind::Other, 0};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return system_error("Could not read the file information of " + path.string(), errno);
    // A link was either refused above or followed: this is never one.
    result.kind = file_kind_of_mode(info.st_mode);
    result.size = static_cast<std::uint64_t>(info.st_size);
    return result;
}

namespace {

FileIdentity identity_from(const struct stat& info) {
    constexpr std::int64_t billion = 1'000'000'000;
    // Filled by position, so the order must match FileIdentity. Each time becomes one nanosecond
    // count: 5 s and 20 ns give 5000000020.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_ctim.tv_sec) * billion + info.st_ctim.tv_nsec,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * billion + info.st_mtim.tv_nsec};
}

}  // namespace

core::Result<FileIdentity> identity_of(const File& file) {
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) return system_error("Could not read the file information of a file", errno);
    return identity_from(info);
}

core::Result<FileIdentity> identity_at(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return system_error("Could not read the file information of " + path.string(), errno);
    }
    return identity_from(info);
}

core::Result<std::size_t> read_up_to_at(const File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread leaves the descriptor's own position alone and may return less than asked, so each
        // pass continues at offset + done.
        const ssize_t n = ::pread(file.fd(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error("Could not read a file", errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

core::Result<void> read_exact_at(const File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::size_t got = TRY(read_up_to_at(file, offset, out));
    // No system call failed here, so the code is 0 and not an errno value.
    if (got < out.size()) return core::Error{"Could not read a file (it ended early).", 0};
    return core::success();
}

}  // namespace platform
