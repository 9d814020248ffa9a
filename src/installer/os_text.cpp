#include "installer/os_text.h"

#include <fmt/format.h>

#include <cstring>

namespace installer {

std::string os_text(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

std::string os_text(const core::Error& error) {
    if (error.system_code != 0) return os_text(error.system_code);
    std::string text = error.message;
    // Our sentences end with a period; inside a message they stand as a clause.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace installer
