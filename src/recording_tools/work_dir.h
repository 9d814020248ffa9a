#pragma once
// Working folders of the recording tools: a folder with a fresh random name
// inside a base folder, owned by one object and removed with it.

#include <filesystem>

#include "core/result.h"

namespace recording_tools {

inline constexpr const char* kNoLocalWorkingDir = "Recording tools require a local working directory.";

// Owns a folder made by `create_work_dir`; dropping it removes the folder's
// files and then the folder, ignoring any failure (what is left is cleaned
// at the next start).
class WorkDir {
  public:
    explicit WorkDir(std::filesystem::path path) : m_path(std::move(path)) {}
    WorkDir(WorkDir&& other) noexcept;
    WorkDir& operator=(WorkDir&& other) noexcept;
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    ~WorkDir();

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Creates the base with its missing parents, checks that the base itself
// is a real folder (a link standing in for it is refused; links above it
// are not our business), and makes a new folder inside it named by a
// random UUID in its 32-digit form.
core::Result<WorkDir> create_work_dir(const std::filesystem::path& base);

// Deletes every entry of the folder that is not a folder (links included,
// never followed), skipping what cannot be read or deleted, then removes
// the folder itself: the outcome of that last step, which fails while
// anything (a subfolder) is left.
core::Result<void> remove_work_dir(const std::filesystem::path& folder);

// A base folder's own entry, read without following a link: whether it is
// a real folder.
bool is_real_directory(const std::filesystem::path& path);

}  // namespace recording_tools
