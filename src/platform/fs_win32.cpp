#include "platform/fs.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

#include "platform/per_system.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// Other handles may read and write our files, and move or delete them: a
// file we hold open never stands in the way of a replace or a clean-up.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A replace is refused while another handle has the target open (a reader
// of the old file); such a reader lets go within moments.
constexpr int kReplaceAttempts = 40;
constexpr DWORD kReplaceRetryMs = 25;

core::Result<File> open_file(const std::filesystem::path& path, DWORD access, DWORD disposition,
                             std::string_view step) {
    Handle handle(CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.is_open()) return win32_error(fmt::format("Could not {} {}", step, path_to_utf8(path)), GetLastError());
    return File(TRY(descriptor_of(std::move(handle), path)));
}

core::Result<void> move_file(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags,
                             std::string_view sentence) {
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return core::success();
        code = GetLastError();
        const bool held_open = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
        if (!held_open || (flags & MOVEFILE_REPLACE_EXISTING) == 0) break;
        Sleep(kReplaceRetryMs);
    }
    return win32_error(std::string(sentence), code);
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // Not path::u8string(), which throws on half a surrogate pair: a name
    // NTFS holds and a member can pick, which must not end the program.
    return utf8_from_wide(path.native());
}

namespace detail {

int close_descriptor(int fd) { return ::_close(fd); }

}  // namespace detail

core::Result<std::string> read_file(const std::filesystem::path& path) {
    // Read whole and closed at once, so a writer's replace is never held up.
    File file = TRY(open_file(path, GENERIC_READ, OPEN_EXISTING, "open"));
    std::string data;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle_of(file.fd()), buffer, sizeof buffer, &n, nullptr))
            return win32_error(fmt::format("Could not read {}", path_to_utf8(path)), GetLastError());
        if (n == 0) break;
        data.append(buffer, n);
    }
    return data;
}

core::Result<File> create_new_file(const std::filesystem::path& path, unsigned) {
    // The mode is POSIX's: on Windows the folder's inherited access rules
    // (the user's own profile) keep other accounts out.
    return open_file(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, "create");
}

core::Result<void> write_all(const File& file, std::string_view bytes, const std::filesystem::path& shown_as) {
    while (!bytes.empty()) {
        const auto part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (!WriteFile(handle_of(file.fd()), bytes.data(), part, &n, nullptr))
            return win32_error(fmt::format("Could not write {}", path_to_utf8(shown_as)), GetLastError());
        bytes.remove_prefix(n);
    }
    return core::success();
}

core::Result<void> sync_file(const File& file, const std::filesystem::path& shown_as) {
    if (!FlushFileBuffers(handle_of(file.fd())))
        return win32_error(fmt::format("Could not flush {} to disk", path_to_utf8(shown_as)), GetLastError());
    return core::success();
}

core::Result<void> sync_directory(const std::filesystem::path&) {
    // Nothing to do: the moves ask for write-through, which makes the
    // folder's new entry durable before they return.
    return core::success();
}

core::Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    TRY(move_file(from, to, MOVEFILE_REPLACE_EXISTING,
                  fmt::format("Could not move {} over {}", path_to_utf8(from), path_to_utf8(to))));
    note_file_changed(to);
    return core::success();
}

core::Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return move_file(from, to, 0, fmt::format("Could not move {} to {}", path_to_utf8(from), path_to_utf8(to)));
}

core::Result<void> copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
        return win32_error(fmt::format("Could not copy {} to {}", path_to_utf8(from), path_to_utf8(to)),
                           GetLastError());
    }
    auto flushed = [&]() -> core::Result<void> {
        File out = TRY(open_file(to, GENERIC_WRITE, OPEN_EXISTING, "open"));
        TRY(sync_file(out, to));
        return out.close();
    }();
    if (!flushed) DeleteFileW(to.c_str());
    return flushed;
}

core::Result<void> restrict_folder_to_owner(const std::filesystem::path& dir) {
    // The folder lives in the user's own profile, whose access rules it
    // inherits; what is left is refusing a link in its place.
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return win32_error(fmt::format("Could not open the folder {}", path_to_utf8(dir)), GetLastError());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return win32_error(fmt::format("Could not restrict the folder {} to this user", path_to_utf8(dir)),
                           ERROR_DIRECTORY);
    }
    return core::success();
}

core::Result<void> remove_file(const std::filesystem::path& path) {
    if (!DeleteFileW(path.c_str())) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            return win32_error(fmt::format("Could not delete {}", path_to_utf8(path)), code);
    }
    note_file_changed(path);
    return core::success();
}

}  // namespace platform
