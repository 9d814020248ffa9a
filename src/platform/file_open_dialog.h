#pragma once
// The system's own dialog for picking one existing file to read: on Windows
// the common file-open dialog. The Linux build has no such call and asks the
// desktop's chooser program instead (workflow/png_file_chooser_linux.cpp),
// so only the Windows backend defines this.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

struct FileOpenDialog {
    std::string_view title;
    // The one entry of the type list: its name and its pattern.
    std::string_view filter_name;
    std::string_view filter_pattern;
};

// Shown on the calling thread with no owner window; blocks until the member
// closes it. The chosen file, or none when the member cancelled or the
// dialog could not be shown (the caller treats both alike).
std::optional<std::filesystem::path> choose_file_to_open(const FileOpenDialog& dialog);

}  // namespace platform
