/*
 * Both lookups ask for the LocalAppData known folder; the first drops the failure's cause, the
 * second hands it on.
 */
#include "installer/install_paths.h"
#include "installer/windows_entries.h"

namespace installer {

std::optional<std::filesystem::path> local_app_data_dir() {
    auto folder = known_folder_path(KnownFolder::LocalAppData);
    if (!folder) return std::nullopt;
    return *folder;
}

core::Result<std::filesystem::path> local_app_data() { return known_folder_path(KnownFolder::LocalAppData); }

}  // namespace installer
