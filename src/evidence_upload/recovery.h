#pragma once
// The report recovery as the shell holds it: the signed-in account's
// location, the hourly sweep and the check whether a saved report waits.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/result.h"
#include "evidence_upload/recovery_location.h"

namespace evidence_upload {

// Blocking, on a worker: goes through the `Report recovery` folder of
// `app_data_dir` (every account of this user) and removes what has not been
// written for `retention` or longer. A report without a stored final request
// loses its recovery file and prepared copies; one with a final request may
// still have to be sent and loses only its prepared copies. Returns how many
// recovery files were removed. Entries that are busy, unreadable, too young,
// dated in the future or not recovery files are left for a later sweep.
core::Result<std::size_t> sweep_report_recovery(const std::optional<std::filesystem::path>& app_data_dir,
                                                std::chrono::seconds retention);

// The same over one folder, against an instant read once by the caller
// (nanoseconds since 1970-01-01 UTC).
core::Result<std::size_t> sweep_recovery_folder(const std::filesystem::path& folder, std::chrono::seconds retention,
                                                std::chrono::nanoseconds now);

// True when the path is a regular file (not a folder, not a link).
inline bool is_plain_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

}  // namespace evidence_upload
