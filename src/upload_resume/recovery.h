#pragma once
// The report recovery as the shell holds it: the signed-in account's
// location, the hourly sweep and the check whether a saved report waits.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "core/result.h"
#include "upload_resume/recovery_location.h"

namespace upload_resume {

// Blocking, on a worker: removes expired recovery records and returns how
// many it removed, or a message.
//
// Interim until the sweep is built: it removes nothing.
inline core::Result<std::size_t> sweep_report_recovery(std::chrono::seconds /*retention*/) { return std::size_t{0}; }

// True when the path is a regular file (not a folder, not a link).
inline bool is_plain_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

}  // namespace upload_resume
