#include "testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/random.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>
#endif

namespace testing_support {

#ifdef _WIN32
TempDir::TempDir() {
    // Windows' C runtime has no mkdtemp: a random name, made only if new.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint8_t bytes[6];
        platform::fill_random(bytes);
        std::string name = "ostrel-test-";
        for (std::uint8_t b : bytes) name += "0123456789abcdef"[b & 15];
        const auto candidate = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("could not make a temporary folder");
}
#else
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

#ifdef _WIN32
bool make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    // The C runtime's ways of growing a file write its zeros, or ask for the
    // disk space first: the end of the file is moved instead.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    (void)DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool made = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
}
#else
bool make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    write_text(path, "");
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    return !error;
}
#endif

}  // namespace testing_support
