#include <fmt/format.h>

#include "paint/primitives.h"

namespace paint {

std::string format_clip_details(core::SystemTime time, std::uint64_t bytes, bool attached) {
    // Two blanks, a middle dot (U+00B7) and two blanks.
    static constexpr std::string_view kSeparator = "  \u00B7  ";
    std::string text = core::format_local(time, "%d %b, %H:%M");
    text += kSeparator;
    text += fmt::format("{:.1f} MiB", static_cast<double>(bytes) / 1'048'576.0);
    if (attached) {
        text += kSeparator;
        text += "Attached";
    }
    return text;
}

}  // namespace paint
