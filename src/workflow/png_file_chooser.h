#pragma once
// Choosing a PNG signature file. The desktop's own chooser runs as a child
// process (zenity, else kdialog); tests hand the workflow a stand-in.

#include <filesystem>
#include <functional>
#include <optional>

#include "core/result.h"

namespace workflow {

// The chosen file, none when the member cancelled, or a sentence when no
// chooser could be shown.
using PngFileChooser = std::function<core::Result<std::optional<std::filesystem::path>>()>;

// zenity --file-selection (or kdialog --getopenfilename) with the title
// "Choose your signature" and a "PNG signature" filter for *.png. Blocks
// until the dialog closes.
core::Result<std::optional<std::filesystem::path>> choose_png_file_with_desktop_dialog();

}  // namespace workflow
