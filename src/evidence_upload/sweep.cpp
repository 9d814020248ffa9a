#include <algorithm>
#include <string>

#include "evidence_upload/recovery.h"
#include "evidence_upload/recovery_file.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace evidence_upload {
namespace {

constexpr std::string_view recovery_extension = ".json";

// `{64 lower-case hex digits}.json`: lock files, prepared copies, temporary
// files and names in upper case are not recovery files.
bool is_recovery_file_name(std::string_view name) {
    if (name.size() != 64 + recovery_extension.size() || !name.ends_with(recovery_extension)) return false;
    return std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Visits one recovery file under both of its locks; true when it removed it.
bool sweep_entry(const RecoveryLocation& location, std::chrono::seconds retention, std::chrono::nanoseconds now) {
    auto locks = open_recovery_locks(location.path);
    if (!locks.ok()) return false;  // in use: an upload, a cancel or another sweep
    const auto stat = platform::stat_no_follow(location.path);
    if (!stat.ok() || stat->kind != platform::FileKind::Regular) return false;
    if (stat->modified > now || now - stat->modified < retention) return false;
    // A file that cannot be read (another user's, damaged) is never deleted.
    const auto loaded = load_recovery_envelope(location);
    if (!loaded.ok() || !*loaded) return false;
    // A report given back by a cancel is on its way to the editor, no
    // longer an upload: it is the member's until the drafts hold it.
    if ((*loaded)->given_back) return false;
    if ((*loaded)->final_write) {
        (void)remove_prepared_recordings(location, **loaded);
        return false;
    }
    return discard_recovery_files(location, **loaded).ok();
}

}  // namespace

core::Result<std::size_t> sweep_recovery_folder(const std::filesystem::path& folder, std::chrono::seconds retention,
                                                std::chrono::nanoseconds now) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error == std::errc::no_such_file_or_directory) return std::size_t{0};
    if (error) return platform::system_error("Could not list " + platform::path_to_utf8(folder), error.value());
    const std::filesystem::path key_file = folder.parent_path() / protection_key_name;
    std::size_t removed = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::filesystem::path path = it->path();
        const std::string name = platform::path_to_utf8(path.filename());
        if (!is_recovery_file_name(name)) continue;
        const RecoveryLocation location{path, name.substr(0, 64), key_file};
        if (sweep_entry(location, retention, now)) ++removed;
    }
    return removed;
}

core::Result<std::size_t> sweep_report_recovery(const std::optional<std::filesystem::path>& app_data_dir,
                                                std::chrono::seconds retention) {
    if (!app_data_dir) return core::Error{std::string(settings_folder_unavailable_text)};
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    return sweep_recovery_folder(*app_data_dir / recovery_folder_name, retention, now);
}

}  // namespace evidence_upload
