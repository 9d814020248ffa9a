#pragma once
// A file opened for reading, whose kind and size are taken from the open
// descriptor: what was checked is what is read, even if the path changes
// meanwhile. A final symbolic link is never followed.

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace platform {

struct ReadOnlyFile {
    File file;  // not open when `kind` is Symlink
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
};

// A symbolic link at `path` is reported as kind Symlink, not opened.
core::Result<ReadOnlyFile> open_read_only(const std::filesystem::path& path);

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

}  // namespace platform
