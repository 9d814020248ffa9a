#pragma once
// Files, folders and the steps of replacing a file safely. Failures carry a
// finished sentence naming the step, with the system's cause appended.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// Every conversion between our UTF-8 text and a path goes through these
// two. A path made from a narrow string reads it in the system's narrow
// encoding, which on Windows is the ANSI code page, not UTF-8: a
// non-ASCII name would silently become another name. `path_to_utf8`
// never fails: on Linux the name's bytes stay as they are, on Windows what
// is no Unicode text in it (half a surrogate pair) becomes U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// " (system error 13: Permission denied)." style suffix for errno `code`.
std::string system_error_suffix(int code);
core::Error system_error(std::string sentence_without_period, int code);

bool is_not_found(const core::Error& error);

// Whole, without a bound, links followed: for the tests and tools. The
// program reads its files through read_small_file (read_only_file.h).
core::Result<std::string> read_file(const std::filesystem::path& path);
core::Result<void> create_directories(const std::filesystem::path& path);

// An open file descriptor, closed by the destructor. (On Windows, the C
// runtime's descriptor of the file's handle.)
class File {
  public:
    File() = default;
    explicit File(int fd) : m_fd(fd) {}
    File(File&& other) noexcept : m_fd(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    int fd() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }
    int release();
    core::Result<void> close();

  private:
    int m_fd = -1;
};

// Creates the file; fails when it exists. Mode 0600 unless asked (the
// umask applies): our files are the member's own.
core::Result<File> create_new_file(const std::filesystem::path& path, unsigned mode = 0600);
core::Result<void> write_all(const File& file, std::string_view bytes, const std::filesystem::path& shown_as);
core::Result<void> sync_file(const File& file, const std::filesystem::path& shown_as);
core::Result<void> sync_directory(const std::filesystem::path& dir);
core::Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves into place only when `to` does not exist yet.
core::Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies `from` whole into the new file `to` (which must not exist yet)
// with the source's permission bits, and flushes it to disk. On failure
// the partial copy is removed.
core::Result<void> copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file; a missing file is not an error.
core::Result<void> remove_file(const std::filesystem::path& path);

// Tests that stop the program between any two file changes: called after
// each rename into place and each removal above, with the path changed (the
// new name for a rename). Set before any other thread changes files; none
// outside such tests.
using FileChangeObserver = std::function<void(const std::filesystem::path&)>;
void set_file_change_observer(FileChangeObserver observer);
void note_file_changed(const std::filesystem::path& path);
// Gives the folder mode 0700. A symbolic link in its place is refused, not
// followed: its target is not ours to change.
core::Result<void> restrict_folder_to_owner(const std::filesystem::path& dir);

}  // namespace platform
