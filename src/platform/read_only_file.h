#pragma once
// A file opened for reading, whose kind and size are taken from the open
// descriptor: what was checked is what is read, even if the path changes
// meanwhile. A final symbolic link is not followed unless asked.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/result.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace platform {

struct ReadOnlyFile {
    File file;  // not open when `kind` is Symlink
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
};

// In a folder of ours a link is refused: whoever planted it chose what we
// read. In a place the member keeps (their own settings, a file they
// picked) a link is theirs, and followed.
enum class LinkRule { Refuse, Follow };

// With Refuse, a symbolic link at `path` is reported as kind Symlink, not
// opened. Never waits for a writer: a FIFO opens at once (as kind Other).
core::Result<ReadOnlyFile> open_read_only(const std::filesystem::path& path, LinkRule links = LinkRule::Refuse);

// Every small file the program reads whole comes through here: a regular
// file only (a FIFO, a device or a folder is refused, a link too unless
// followed), at most `limit` bytes even when it grows while being read.
// Failures are finished sentences naming the path, with `system_code` the
// errno value of the cause: ENOENT when there is nothing (`is_not_found`),
// ELOOP for a refused link, EINVAL for a file of another kind, EFBIG for
// one over the limit.
core::Result<std::string> read_small_file(const std::filesystem::path& path, std::uint64_t limit,
                                          LinkRule links = LinkRule::Refuse);

// Which file a descriptor or a name stands for, with the marks that any
// change of its bytes leaves: a file replaced under the name has another
// device or inode, one written in place a new change time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t changed_ns = 0;   // status change time
    std::int64_t modified_ns = 0;  // data modification time
    bool operator==(const FileIdentity&) const = default;
};

// Of an open file.
core::Result<FileIdentity> identity_of(const File& file);
// Of what a program opening `path` would read: links followed.
core::Result<FileIdentity> identity_at(const std::filesystem::path& path);

// Fills `out` from `offset`; a file that ends first is an error.
core::Result<void> read_exact_at(const File& file, std::uint64_t offset, std::span<std::uint8_t> out);
// Fills `out` from `offset` as far as the file goes; how much it filled.
core::Result<std::size_t> read_up_to_at(const File& file, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace platform
