/*
 * The Linux side of the file operations, built directly on system calls. Each function that opens
 * a descriptor hands it at once to a `File`, so every later return closes it. Failures become
 * errors holding the step, the path and `errno`. Replacing a file durably takes several of these
 * in order: create a new file, write it, flush it, rename it over the old one, then flush the
 * folder.
 */
#include "platform/fs.h"
#include "platform/per_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace detail {

int close_descriptor(int fd) { return ::close(fd); }

}  // namespace detail

core::Result<std::string> read_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_error(fmt::format("Could not open {}", path.string()), errno);
    File file(fd);
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal arrived before any byte was read; nothing is lost by asking again.
            if (errno == EINTR) continue;
            return system_error(fmt::format("Could not read {}", path.string()), errno);
        }
        // Zero bytes means the end of the file; a short read does not, so the loop goes on after
        // one.
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

core::Result<File> create_new_file(const std::filesystem::path& path, unsigned mode) {
    // `O_EXCL` makes the test for an existing file and the creation one step, and it also refuses
    // a symbolic link at the name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return system_error(fmt::format("Could not create {}", path.string()), errno);
    return File(fd);
}

core::Result<void> write_all(const File& file, std::string_view bytes, const std::filesystem::path& shown_as) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The system may take fewer bytes than offered: if 60 of 100 are written, the next call
        // starts at offset 60 with 40 left. Empty input makes no call at all.
        ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(fmt::format("Could not write {}", shown_as.string()), errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return core::success();
}

core::Result<void> sync_file(const File& file, const std::filesystem::path& shown_as) {
    if (::fsync(file.fd()) != 0)
        return system_error(fmt::format("Could not flush {} to disk", shown_as.string()), errno);
    return core::success();
}

core::Result<void> sync_directory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return system_error(fmt::format("Could not open the folder {}", dir.string()), errno);
    File folder(fd);
    // A new or renamed entry is durable only once its folder is flushed. `EINVAL` means the file
    // system cannot sync a folder, which is not treated as a failure.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return system_error(fmt::format("Could not flush the folder {} to disk", dir.string()), errno);
    }
    return core::success();
}

core::Result<void> restrict_folder_to_owner(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error(fmt::format("Could not open the folder {}", dir.string()), errno);
    File folder(fd);
    // The mode is changed through the descriptor, not the path, so it reaches the very folder
    // opened above even if the name is given to something else meanwhile.
    if (::fchmod(fd, 0700) != 0) {
        return system_error(fmt::format("Could not restrict the folder {} to this user", dir.string()), errno);
    }
    return core::success();
}

core::Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The swap is atomic: anyone opening `to` gets either the old file or the new one. Both paths
    // must be on the same file system, else it fails with `EXDEV`.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return system_error(fmt::format("Could not move {} over {}", from.string(), to.string()), errno);
    }
    note_file_changed(to);
    return core::success();
}

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(text); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

core::Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks and moves in one step, so a file created at `to` by someone else at the
    // last moment is not overwritten; the call fails with `EEXIST`.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return system_error(fmt::format("Could not move {} to {}", from.string(), to.string()), errno);
    }
    return core::success();
}

core::Result<void> copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    int in_fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) return system_error(fmt::format("Could not open {}", from.string()), errno);
    File in(in_fd);
    struct stat info {};
    if (::fstat(in_fd, &info) != 0) return system_error(fmt::format("Could not read {}", from.string()), errno);
    // A source mode without write permission, such as 0444, does not hinder the copy: the mode
    // governs later opens, not the descriptor returned here.
    int out_fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out_fd < 0) return system_error(fmt::format("Could not create {}", to.string()), errno);
    File out(out_fd);
    // The steps run inside a lambda so that each early return, those of `TRY` included, ends at
    // the one cleanup below.
    auto copied = [&]() -> core::Result<void> {
        // The umask may have narrowed the mode open() gave.
        if (::fchmod(out_fd, info.st_mode & 07777) != 0) {
            return system_error(fmt::format("Could not set the permissions of {}", to.string()), errno);
        }
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(in_fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                return system_error(fmt::format("Could not read {}", from.string()), errno);
            }
            if (n == 0) break;
            TRY(write_all(out, std::string_view(buffer, static_cast<std::size_t>(n)), to));
        }
        TRY(sync_file(out, to));
        // Closed explicitly because the destructor would discard an error reported at this point.
        return out.close();
    }();
    // Reached only after the `O_EXCL` open succeeded, so the file removed is the one made here,
    // not one that stood there before.
    if (!copied) ::unlink(to.c_str());
    return copied;
}

core::Result<void> remove_file(const std::filesystem::path& path) {
    // A file already gone counts as removed, so repeating the call is harmless.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return system_error(fmt::format("Could not delete {}", path.string()), errno);
    }
    note_file_changed(path);
    return core::success();
}

}  // namespace platform
