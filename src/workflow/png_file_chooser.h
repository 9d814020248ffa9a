#pragma once
// Choosing a PNG signature file in the system's own chooser: on Windows the
// common file-open dialog; on Linux the desktop's chooser, run as a child
// process (zenity, else kdialog). Tests hand the workflow a stand-in.

#include <filesystem>
#include <functional>
#include <optional>

#include "core/result.h"

namespace workflow {

// The chosen file, none when the member cancelled, or a sentence when no
// chooser could be shown.
using PngFileChooser = std::function<core::Result<std::optional<std::filesystem::path>>()>;

// Titled "Choose your signature", offering "PNG signature" files (*.png).
// Blocks the calling thread until the chooser closes. On Windows a dialog
// that fails counts as cancelled. On Linux zenity --file-selection (or
// kdialog --getopenfilename); without either, the sentence says so.
core::Result<std::optional<std::filesystem::path>> choose_png_file_with_system_dialog();

}  // namespace workflow
