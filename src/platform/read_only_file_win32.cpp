/*
 * Opens files on Windows through Win32 handles, reports what kind of item was found, identifies
 * files and reads bytes at given offsets. Opening turns the handle into the descriptor that a File
 * holds, and later calls fetch the handle back from that descriptor. Both identity functions share
 * one helper, so an identity taken from an open file and one taken from a path are built from the
 * same fields.
 */
#include "platform/read_only_file.h"

#include <algorithm>

#include "platform/windows_text.h"

namespace platform {

core::Result<ReadOnlyFile> open_read_only(const std::filesystem::path& path, LinkRule links) {
    // Refused: the entry itself, never what a final link points to. A
    // folder opens too (backup semantics) so that its kind can be reported.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (links == LinkRule::Refuse ? DWORD{FILE_FLAG_OPEN_REPARSE_POINT} : DWORD{0});
    // All three share modes let other programs go on reading, writing, renaming or deleting the
    // file while it is open here.
    Handle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr));
    if (!handle.is_open()) return win32_error("Could not open " + path_to_utf8(path), GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) {
        return win32_error("Could not read the file information of " + path_to_utf8(path), GetLastError());
    }
    // A reparse point comes back as a success with an empty File and size 0, so the kind must be
    // checked before reading.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ReadOnlyFile{File(), FileKind::Symlink, 0};
    ReadOnlyFile result{File(), FileKind::Regular, 0};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.kind = FileKind::Directory;
    } else if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        result.kind = FileKind::Other;
    }
    result.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    result.file = File(TRY(descriptor_of(std::move(handle), path)));
    return result;
}

namespace {

// FILETIME ticks (100 ns since 1601) as nanoseconds since 1970.
std::int64_t nanoseconds_of_ticks(std::int64_t ticks) { return (ticks - 116'444'736'000'000'000) * 100; }

core::Result<FileIdentity> identity_of_handle(HANDLE handle, const std::string& shown_as) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    // Two queries are needed: the first gives the volume, file index and size, but only the second
    // gives the change time.
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
        return win32_error("Could not read the file information of " + shown_as, GetLastError());
    }
    return FileIdentity{
        info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        nanoseconds_of_ticks(times.ChangeTime.QuadPart), nanoseconds_of_ticks(times.LastWriteTime.QuadPart)};
}

}  // namespace

core::Result<FileIdentity> identity_of(const File& file) { return identity_of_handle(handle_of(file.fd()), "a file"); }

core::Result<FileIdentity> identity_at(const std::filesystem::path& path) {
    // Attribute access is enough, as no data is read, and backup semantics let a folder be opened
    // too. Without the reparse flag a final link is followed, so the identity is its target's.
    Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.is_open()) {
        return win32_error("Could not read the file information of " + path_to_utf8(path), GetLastError());
    }
    return identity_of_handle(handle.get(), path_to_utf8(path));
}

core::Result<std::size_t> read_up_to_at(const File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        // ReadFile counts in 32 bits, so a larger span is read in pieces of at most 1 GiB.
        const auto want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(handle_of(file.fd()), out.data() + done, want, &n, &position)) {
            const DWORD code = GetLastError();
            // A read that starts at or past the end fails with this code; it gives a short count,
            // not an error.
            if (code == ERROR_HANDLE_EOF) break;
            return win32_error("Could not read a file", code);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

core::Result<void> read_exact_at(const File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::size_t got = TRY(read_up_to_at(file, offset, out));
    if (got < out.size()) return core::Error{"Could not read a file (it ended early).", 0};
    return core::success();
}

}  // namespace platform
