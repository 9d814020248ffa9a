#include "platform/shell.h"

#include <string>
#include <sys/stat.h>

#include "platform/process.h"

namespace platform {

core::Result<void> open_with_default_handler(std::string_view target) {
    std::string text(target);
    // xdg-open reports a missing file only through its exit status, long
    // after we return; a local path that is not there fails now instead.
    bool is_web = text.starts_with("https://") || text.starts_with("http://");
    if (!is_web) {
        struct stat info {};
        if (text.empty() || ::stat(text.c_str(), &info) != 0) return core::Error{"The item does not exist."};
    }
    // "--" is not understood by xdg-open, so a target starting with "-"
    // could pass as an option: make such a local path explicit instead.
    if (!is_web && text.front() == '-') text = "./" + text;
    return spawn_detached({"xdg-open", text});
}

}  // namespace platform
