/*
 * Makes working folders and removes them again, through an owner that can be moved but not copied.
 * An empty path means the owner has nothing to remove. Removal goes one level deep, so a subfolder
 * keeps the folder in place.
 */
#include "recording_tools/work_dir.h"

#include <system_error>
#include <utility>
#include <vector>

#include "core/uuid.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace recording_tools {

// The source is emptied explicitly, because a moved-from path has no promised value and both
// objects might then remove the same folder.
WorkDir::WorkDir(WorkDir&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

WorkDir& WorkDir::operator=(WorkDir&& other) noexcept {
    // Without this test, moving an object onto itself would delete its own folder.
    if (this != &other) {
        if (!m_path.empty()) (void)remove_work_dir(m_path);
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

WorkDir::~WorkDir() {
    if (!m_path.empty()) (void)remove_work_dir(m_path);
}

bool is_real_directory(const std::filesystem::path& path) {
    // A path that cannot be read counts as no directory.
    auto stat = platform::stat_no_follow(path);
    return stat && stat->kind == platform::FileKind::Directory;
}

core::Result<WorkDir> create_work_dir(const std::filesystem::path& base) {
    TRY(platform::create_directories(base));
    auto stat = platform::stat_no_follow(base);
    if (!stat) return stat.take_error();
    if (stat->kind != platform::FileKind::Directory) return core::Error{kNoLocalWorkingDir};

    std::filesystem::path folder = base / core::Uuid::random_v4().simple();
    std::error_code ec;
    // create_directory reports an existing folder as "nothing created", not
    // as an error: a name that is already taken must fail here.
    if (!std::filesystem::create_directory(folder, ec)) {
        // Gives the error below a real code, since ec is 0 when the name was already taken.
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        return platform::system_error("Could not create the folder " + platform::path_to_utf8(folder), ec.value());
    }
    return WorkDir(std::move(folder));
}

core::Result<void> remove_work_dir(const std::filesystem::path& folder) {
    // Listed first and deleted after, so deleting never races the listing.
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (!ec) {
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            // A listing that breaks off still has the files found so far deleted below.
            if (ec) break;
            std::error_code entry_ec;
            auto status = it->symlink_status(entry_ec);
            if (entry_ec || status.type() == std::filesystem::file_type::directory) continue;
            files.push_back(it->path());
        }
    }
    for (const auto& file : files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    ec.clear();
    // std::filesystem::remove returns false without an error for a folder that does not exist;
    // that is reported as a failure too.
    if (!std::filesystem::remove(folder, ec) || ec) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return platform::system_error("Could not remove the folder " + platform::path_to_utf8(folder), ec.value());
    }
    return core::success();
}

}  // namespace recording_tools
