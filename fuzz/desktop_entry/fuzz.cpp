// A launcher in the menu or desktop folder as any program may have left it:
// read for its target, which, written back as our own launcher's Exec, reads
// back unchanged. The same bytes are read as a user-dirs.dirs file too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "installer/desktop_entries.h"
#include "installer/install_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 20)) return 0;  // larger files are not read
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same bytes as the member's user-dirs.dirs: a desktop it names is
    // always a full path.
    if (const auto desktop = installer::desktop_from_user_dirs(text, "/home/member")) {
        FUZZ_CHECK(desktop->is_absolute());
    }
    const auto target = installer::shortcut_target_from_text(text);
    if (!target) return 0;
    FUZZ_CHECK(!target->empty());

    const auto exec = installer::exec_argument(*target);
    if (!exec) return 0;  // not UTF-8 or holding control characters
    const std::string ours = "[Desktop Entry]\nType=Application\nExec=" + *exec + " --uninstall\n";
    FUZZ_CHECK(installer::shortcut_target_from_text(ours) == target);
    return 0;
}
