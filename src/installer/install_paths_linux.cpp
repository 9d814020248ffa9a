#include "installer/install_paths.h"

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/read_only_file.h"
#include "settings/app_data.h"

namespace installer {

namespace {

// Larger files are not a user-dirs file and are not read.
constexpr std::uintmax_t kUserDirsReadLimit = 1 << 16;

}  // namespace

std::optional<std::filesystem::path> desktop_from_user_dirs(std::string_view text, const std::filesystem::path& home) {
    // The format xdg-user-dirs writes and reads: XDG_DESKTOP_DIR="$HOME/…"
    // or an absolute path in double quotes, a backslash taking the next
    // character as it is. Read here, never by a shell, so that nothing in a
    // home folder's name is evaluated. The last valid line holds.
    std::optional<std::filesystem::path> found;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        auto skip_blanks = [&] {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        };
        skip_blanks();
        constexpr std::string_view key = "XDG_DESKTOP_DIR";
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        skip_blanks();
        if (!line.starts_with('=')) continue;
        line.remove_prefix(1);
        skip_blanks();
        if (!line.starts_with('"')) continue;
        line.remove_prefix(1);
        bool relative = false;
        if (line.starts_with("$HOME") && (line.size() > 5 && (line[5] == '/' || line[5] == '"'))) {
            relative = true;
            line.remove_prefix(5);
        } else if (!line.starts_with('/')) {
            continue;
        }
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) continue;
        if (!relative) {
            found = std::filesystem::path(value);
        } else {
            while (!value.empty() && value.front() == '/') value.erase(0, 1);
            found = value.empty() ? home : home / value;
        }
    }
    return found;
}

namespace {

std::optional<std::filesystem::path> desktop_from_user_dirs_file(const std::filesystem::path& home) {
    std::filesystem::path config = home / ".config";
    if (auto value = platform::env_var("XDG_CONFIG_HOME"); value && std::filesystem::path(*value).is_absolute())
        config = *value;
    const auto file = config / "user-dirs.dirs";
    // The member's own configuration, where a link is theirs.
    auto text = platform::read_small_file(file, kUserDirsReadLimit, platform::LinkRule::Follow);
    if (!text) return std::nullopt;
    return desktop_from_user_dirs(*text, home);
}

}  // namespace

std::optional<std::filesystem::path> local_app_data_dir() {
    auto data = settings::app_data_dir();
    if (!data) return std::nullopt;
    return data->parent_path();
}

core::Result<std::filesystem::path> local_app_data() {
    auto local = local_app_data_dir();
    if (!local) return core::Error{kUserFolderUnavailable};
    return *local;
}

std::filesystem::path start_menu_dir(const std::filesystem::path& local_app_data) {
    return local_app_data / "applications";
}

core::Result<std::optional<std::filesystem::path>> desktop_dir() {
    auto home = platform::env_var("HOME");
    if (!home || home->empty() || !std::filesystem::path(*home).is_absolute()) return core::Error{kDesktopUnavailable};
    const std::filesystem::path home_dir(*home);
    auto folder = desktop_from_user_dirs_file(home_dir);
    if (!folder) return std::optional(home_dir / "Desktop");
    auto plain = [](const std::filesystem::path& p) { return p.lexically_normal() / ""; };
    // The desktop set to the home folder itself means no desktop folder.
    if (plain(*folder) == plain(home_dir)) return std::optional<std::filesystem::path>();
    return folder;
}

}  // namespace installer
