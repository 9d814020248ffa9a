// The parts of platform/fs.h that are the same on every system.
#include "platform/fs.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "platform/per_system.h"

namespace platform {

namespace {
FileChangeObserver& file_change_observer() {
    // Built on first use, so it is ready however early a caller comes. No lock guards it, which is
    // why it has to be set before other threads change files.
    static FileChangeObserver observer;
    return observer;
}
}  // namespace

void set_file_change_observer(FileChangeObserver observer) { file_change_observer() = std::move(observer); }

void note_file_changed(const std::filesystem::path& path) {
    // An empty observer tests false, so without one this does nothing.
    if (const auto& observer = file_change_observer()) observer(path);
}

std::string system_error_suffix(int code) { return fmt::format(" (system error {}: {}).", code, std::strerror(code)); }

core::Error system_error(std::string sentence_without_period, int code) {
    // The suffix brings the closing period. The code is also kept as a number, which is what
    // `is_not_found` compares.
    return core::Error{std::move(sentence_without_period) + system_error_suffix(code), code};
}

File& File::operator=(File&& other) noexcept {
    // Without this test, assigning a file to itself would close the descriptor and then keep its
    // dead number.
    if (this != &other) {
        if (m_fd >= 0) (void)detail::close_descriptor(m_fd);
        m_fd = other.release();
    }
    return *this;
}

File::~File() {
    if (m_fd >= 0) (void)detail::close_descriptor(m_fd);
}

int File::release() {
    int fd = m_fd;
    // Ownership passes to the caller; at -1 the destructor has nothing left to close.
    m_fd = -1;
    return fd;
}

core::Result<void> File::close() {
    // Given up before closing, so the destructor cannot close the same number again, even after a
    // failure. A file that holds none reports success.
    int fd = release();
    // A close interrupted by a signal has still released the descriptor.
    if (fd >= 0 && detail::close_descriptor(fd) != 0 && errno != EINTR)
        return system_error("Could not close a file", errno);
    return core::success();
}

bool is_not_found(const core::Error& error) { return error.system_code == ENOENT; }

core::Result<void> create_directories(const std::filesystem::path& path) {
    std::error_code ec;
    // The `error_code` overload reports failures without throwing; folders that already exist are
    // no error.
    std::filesystem::create_directories(path, ec);
    if (ec) return system_error(fmt::format("Could not create the folder {}", path_to_utf8(path)), ec.value());
    return core::success();
}

}  // namespace platform
