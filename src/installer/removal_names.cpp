/*
 * Tells whether a program is the uninstall helper by its name, "uninstall-" and a UUID, and by its
 * folder; finish_uninstall goes on only when both agree, so the name start_removal_helper builds
 * and the pattern here must change together.
 */
#include "installer/removal.h"

#include <string_view>

#include "installer/install_job.h"
#include "installer/install_paths.h"

namespace installer {

namespace {

// Windows runs programs by their ".exe"; elsewhere names carry none.
#ifdef _WIN32
constexpr bool kExtensionRequired = true;
#else
constexpr bool kExtensionRequired = false;
#endif

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Takes four spellings: 32 hex digits, 36 characters with hyphens at 8, 13, 18 and 23, and that
// hyphenated form in braces (38) or after "urn:uuid:" (45), whose wrapping is cut off first.
bool is_uuid_text(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    } else if (text.size() == 45 && equals_ignoring_ascii_case(text.substr(0, 9), "urn:uuid:")) {
        text.remove_prefix(9);
    }
    if (text.size() == 32) {
        for (char c : text) {
            if (!is_hex_digit(c)) return false;
        }
        return true;
    }
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex_digit(text[i])) return false;
    }
    return true;
}

}  // namespace

bool is_uninstall_helper_name(std::string_view name) {
    std::string_view stem = name;
    const auto dot = name.rfind('.');
    // A dot at position 0 starts the name and is not taken for an extension. An extension other
    // than exe, in either case, refuses the name, even where none is required.
    if (dot != std::string_view::npos && dot != 0) {
        if (!equals_ignoring_ascii_case(name.substr(dot + 1), "exe")) return false;
        stem = name.substr(0, dot);
    } else if (kExtensionRequired) {
        return false;
    }
    constexpr std::string_view prefix = "uninstall-";
    if (!stem.starts_with(prefix)) return false;
    return is_uuid_text(stem.substr(prefix.size()));
}

bool is_uninstall_helper_location(const std::filesystem::path& local_app_data, const std::filesystem::path& folder) {
    return is_same_file(folder, data_folder_path(local_app_data));
}

}  // namespace installer
