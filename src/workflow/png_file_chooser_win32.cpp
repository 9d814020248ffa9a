/*
 * Hands title, filter name and pattern to the platform's dialog and returns its result.
 */
#include "workflow/png_file_chooser.h"

#include "platform/file_open_dialog.h"

namespace workflow {

core::Result<std::optional<std::filesystem::path>> choose_png_file_with_system_dialog() {
    return platform::choose_file_to_open({"Choose your signature", "PNG signature", "*.png"});
}

}  // namespace workflow
