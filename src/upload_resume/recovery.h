#pragma once
// The report recovery file as the shell uses it.
//
// Interim until the recovery file is built: no record can exist yet, so a
// sweep finds nothing to remove.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/result.h"

namespace upload_resume {

// The signed-in account's recovery file and its scope digest.
struct RecoveryLocation {
    std::filesystem::path path;
    std::string scope_digest;
};

// Blocking, on a worker: removes expired recovery records and returns how
// many it removed, or a message.
inline core::Result<std::size_t> sweep_report_recovery(std::chrono::seconds /*retention*/) { return std::size_t{0}; }

// True when the path is a regular file (not a folder, not a link).
inline bool is_plain_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

}  // namespace upload_resume
