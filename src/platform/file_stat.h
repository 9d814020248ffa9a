#pragma once
// What the file system says about one path, read without following a link
// (a link is reported as a link, never as what it points to).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/result.h"

namespace platform {

enum class FileKind { Regular, Directory, Symlink, Other };

struct FileStat {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    // Nanoseconds since 1970-01-01 UTC, as exact as the file system keeps them.
    std::chrono::nanoseconds modified{0};
    // The birth time where the file system records one, else none.
    std::optional<std::chrono::nanoseconds> created;
};

// Fails with the system's text; `system_code` is ENOENT's value when
// nothing exists at the path (see `is_not_found` in platform/fs.h).
// The kind a file's `st_mode` (or `stx_mode`) names.
FileKind file_kind_of_mode(std::uint32_t mode);

core::Result<FileStat> stat_no_follow(const std::filesystem::path& path);

}  // namespace platform
