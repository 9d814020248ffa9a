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

// Fills `out` from `offset`; a file that ends first is an error.
core::Result<void> read_exact_at(const File& file, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace platform
