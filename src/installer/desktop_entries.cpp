/*
 * Builds freedesktop desktop entries, puts them in place through a temporary file and a rename,
 * and reads values back out of them. On the way out a path is first quoted as an Exec argument and
 * then escaped as a string value; on the way in the two layers come off in reverse order, so
 * writer and reader have to change together. The Installed-apps entry doubles as storage for the
 * folders installs made: registering reads the old entry before replacing it, and deleting the
 * entry drops the list.
 */
#include "installer/desktop_entries.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/uuid.h"
#include "installer/embedded_icon.h"
#include "installer/os_text.h"
#include "platform/file_stat.h"
#include "platform/fs.h"
#include "platform/read_only_file.h"
#include "platform/utf8.h"

namespace installer {

namespace {

constexpr const char* kDescription = "Ostrel Companion for Garry's Mod";
constexpr unsigned kLauncherMode = 0755;
// Existing entries hold the folder list under this key; with another name, read_created_folders
// would no longer find what earlier installs recorded.
constexpr const char* kCreatedFoldersKey = "X-Ostrel-CreatedFolders";
// Larger files are not ours and not read.
constexpr std::uint64_t kEntryReadLimit = 1 << 20;

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // A U+FFFD that used up a single byte marks malformed input; the same character really
        // present in the text takes three bytes (EF BF BD) and passes.
        if (platform::next_utf8_char(text, pos) == U'\uFFFD' && pos - start == 1) return false;
    }
    return true;
}

// A value of type string: backslash, tab and line ends as escapes; other
// control characters cannot be written.
std::optional<std::string> escape_string_value(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // char may be signed: without the cast, UTF-8 bytes from 0x80 up would be
                // negative, count as below 0x20 and refuse every non-ASCII path.
                if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7f) return std::nullopt;
                out += c;
        }
    }
    // entry_value trims blanks after the '=', so a leading space lasts only as "\s". Escaping the
    // first one also shields those behind it.
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// Undoes escape_string_value in one pass, so an escaped backslash cannot join the letter after it:
// "\\n" gives a backslash and an n, not a line end. A lone backslash at the end is kept.
std::string unescape_string_value(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // An unknown escape keeps its backslash, so a \" written without the string layer
                // still reaches first_exec_argument as an escaped quote.
                out += '\\';
                out += text[i];
        }
    }
    return out;
}

core::Error unwritable_path(const std::filesystem::path& path) {
    return core::Error{
        fmt::format("{} cannot be written in a desktop entry (it is not UTF-8 text or holds control "
                    "characters)",
                    platform::path_to_utf8(path))};
}

// Writes `bytes` to a new ".ostrel-{uuid}.tmp" beside `target`, flushes it
// and renames it over `target`. The temporary file never outlives a failure.
core::Result<void> write_replacing(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0600) {
    // In the target's folder, so that the rename stays within one file system.
    // remove_stale_setup_files finds leftovers by this prefix and ending; change them together.
    const auto temporary = target.parent_path() / (".ostrel-" + core::Uuid::random_v4().hyphenated() + ".tmp");
    // A lambda, so that a failing TRY leaves only this block and the removal below still runs.
    // After a successful rename the temporary name is already gone.
    auto written = [&]() -> core::Result<void> {
        auto file = TRY(platform::create_new_file(temporary, mode));
        TRY(platform::write_all(file, bytes, temporary));
        // Before the rename: otherwise a power loss could leave the target's name on a file whose
        // bytes never reached the disk.
        TRY(platform::sync_file(file, temporary));
        TRY(file.close());
        TRY(platform::rename_replacing(temporary, target));
        return platform::sync_directory(target.parent_path());
    }();
    (void)platform::remove_file(temporary);
    return written;
}

// The first argument of an Exec value (already unescaped as a string),
// with its quoting and "%%" undone.
std::string first_exec_argument(std::string_view exec) {
    std::size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    std::string argument;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // Within quotes a backslash escapes only these four characters and is itself dropped;
            // before any other it is an ordinary character.
            if (exec[i] == '\\' && i + 1 < exec.size() &&
                std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                ++i;
            }
            argument += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) argument += exec[i];
    }
    std::string out;
    // Each pair is used up at once, so "%%%%" gives "%%" and not "%". A single '%', as in the
    // field code "%f", stays.
    for (std::size_t k = 0; k < argument.size(); ++k) {
        out += argument[k];
        if (argument[k] == '%' && k + 1 < argument.size() && argument[k + 1] == '%') ++k;
    }
    return out;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The raw value of `key` in the [Desktop Entry] group.
std::optional<std::string_view> entry_value(std::string_view text, std::string_view key) {
    std::string_view rest = text;
    bool in_entry = false;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = trim_blanks(rest.substr(0, end));
        // The last line may lack a line end. npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other header ends the group. This keeps the Exec of the Uninstall action from
            // being taken for the launcher's own.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || trim_blanks(line.substr(0, equals)) != key) continue;
        // The first match wins. The view points into the caller's text, which must outlive it.
        return trim_blanks(line.substr(equals + 1));
    }
    return std::nullopt;
}

// A list of strings: each escaped as a string value, ';' escaped too, and
// ended by ';'. Folders that cannot be written are left out.
std::string folder_list_value(const std::vector<std::filesystem::path>& folders) {
    std::string out;
    for (const auto& folder : folders) {
        auto escaped = escape_string_value(platform::path_to_utf8(folder));
        if (!escaped) continue;
        // escape_string_value adds no ';' of its own, so each one here belongs to the path: "/a;b"
        // is stored as "/a\;b;".
        for (char c : *escaped) {
            if (c == ';') out += '\\';
            out += c;
        }
        out += ';';
    }
    return out;
}

std::vector<std::filesystem::path> folder_list_from_value(std::string_view value) {
    std::vector<std::filesystem::path> folders;
    std::string item;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (value[i] == '\\' && i + 1 < value.size()) {
            // Other escapes are copied whole and undone once the item is complete. In "/a\\;" the
            // second backslash is thus used up with the first, and the ';' ends the folder "/a\"
            // instead of joining it.
            item += value[i];
            item += value[++i];
        } else if (value[i] == ';') {
            if (!item.empty()) folders.emplace_back(unescape_string_value(item));
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.empty()) folders.emplace_back(unescape_string_value(item));
    return folders;
}

}  // namespace

// Two layers, in this order: Exec quoting with '%' doubled, then string escaping, which doubles
// the backslashes the quoting added. The path /opt/a$b%c becomes "/opt/a\$b%%c" and then
// "/opt/a\\$b%%c", quotes included.
core::Result<std::string> exec_argument(const std::filesystem::path& program) {
    std::string quoted = "\"";
    for (char c : platform::path_to_utf8(program)) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    auto escaped = escape_string_value(quoted);
    if (!escaped) return unwritable_path(program);
    return std::move(*escaped);
}

// Both values are checked before anything is written, so an unwritable path leaves an existing
// launcher alone. The shortcut's folder must exist already; install() makes it first.
core::Result<void> create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target) {
    auto failed = [&](const core::Error& error) {
        return core::Error{
            fmt::format("Could not create the shortcut at {}: {}", platform::path_to_utf8(shortcut), os_text(error))};
    };
    auto exec = exec_argument(target);
    auto folder = escape_string_value(platform::path_to_utf8(target.parent_path()));
    if (!exec) return failed(exec.error());
    if (!folder) return failed(unwritable_path(target.parent_path()));
    // The launcher is what members see in the menu and on the desktop, so it
    // carries the removal too; the hidden Installed-apps entry only records.
    const std::string entry = fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Ostrel Companion\n"
        "Comment={0}\n"
        "Exec={1}\n"
        "Path={2}\n"
        "Icon={3}\n"
        "Terminal=false\n"
        "Actions=Uninstall;\n"
        "\n"
        "[Desktop Action Uninstall]\n"
        "Name=Uninstall\n"
        "Exec={1} --uninstall\n",
        kDescription, *exec, *folder, kIconName);
    // Desktops start a launcher from the desktop folder only when its owner
    // may execute it.
    auto written = write_replacing(shortcut, entry, kLauncherMode);
    if (!written) return failed(written.error());
    return core::success();
}

std::optional<std::filesystem::path> read_shortcut_target(const std::filesystem::path& shortcut) {
    auto text = platform::read_small_file(shortcut, kEntryReadLimit);
    if (!text) return std::nullopt;
    return shortcut_target_from_text(*text);
}

std::optional<std::filesystem::path> shortcut_target_from_text(std::string_view text) {
    const auto exec = entry_value(text, "Exec");
    if (!exec) return std::nullopt;
    // The reverse of exec_argument: "/opt/a\\$b%%c" loses its string escapes, then its quoting,
    // and gives /opt/a$b%c.
    std::string program = first_exec_argument(unescape_string_value(*exec));
    if (program.empty()) return std::nullopt;
    return std::filesystem::path(std::move(program));
}

// Compares the strings, not the path elements: /a//b and /a/b are equal as std::filesystem paths
// but differ here. The disk is not consulted.
bool is_our_target(const std::filesystem::path& target, const std::filesystem::path& installed_exe) {
    return target.native() == installed_exe.native();
}

std::vector<std::filesystem::path> read_created_folders(const std::filesystem::path& applications_dir) {
    const auto entry = applications_dir / kInstalledAppsEntryName;
    auto text = platform::read_small_file(entry, kEntryReadLimit);
    if (!text) return {};
    const auto value = entry_value(*text, kCreatedFoldersKey);
    if (!value) return {};
    return folder_list_from_value(*value);
}

core::Result<void> register_installed_app(const std::filesystem::path& applications_dir,
                                          const std::filesystem::path& installed_exe,
                                          const std::vector<std::filesystem::path>& created_folders) {
    auto failed = [](const core::Error& error) {
        return core::Error{fmt::format("Could not register Ostrel Companion in Installed apps: {}", os_text(error))};
    };
    auto exec = exec_argument(installed_exe);
    auto folder = escape_string_value(platform::path_to_utf8(installed_exe.parent_path()));
    if (!exec) return failed(exec.error());
    if (!folder) return failed(unwritable_path(installed_exe.parent_path()));
    // The folders an earlier install made stay recorded: a repair finds them
    // in place and makes none.
    std::vector<std::filesystem::path> folders = read_created_folders(applications_dir);
    for (const auto& made : created_folders) {
        // Recorded folders keep their place and new ones follow. One that was deleted and made
        // again by a later install is not listed twice.
        if (std::find(folders.begin(), folders.end(), made) == folders.end()) folders.push_back(made);
    }
    // Hidden from the menu (the launcher is the menu's entry and offers the
    // same removal); it records the installation's values.
    const std::string entry = fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Ostrel Companion\n"
        "Exec={0}\n"
        "Path={1}\n"
        "Icon={2}\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "Actions=Uninstall;\n"
        "X-Ostrel-DisplayVersion={3}\n"
        "X-Ostrel-Publisher={4}\n"
        "X-Ostrel-InstallLocation={1}\n"
        "X-Ostrel-NoModify=true\n"
        "X-Ostrel-NoRepair=true\n"
        "{5}={6}\n"
        "\n"
        "[Desktop Action Uninstall]\n"
        "Name=Uninstall\n"
        "Exec={0} --uninstall\n",
        *exec, *folder, kIconName, kDisplayVersion, kPublisher, kCreatedFoldersKey, folder_list_value(folders));
    auto created = platform::create_directories(applications_dir);
    if (!created) return failed(created.error());
    // The default mode is enough here: this entry is not a launcher in the desktop folder and
    // needs no execute permission.
    auto written = write_replacing(applications_dir / kInstalledAppsEntryName, entry);
    if (!written) return failed(written.error());
    return core::success();
}

// The folder list goes with the entry, so a removal that needs it must call read_created_folders
// first.
core::Result<void> delete_installed_app_entry(const std::filesystem::path& applications_dir) {
    auto removed = platform::remove_file(applications_dir / kInstalledAppsEntryName);
    if (!removed)
        return core::Error{fmt::format("Could not clear the Installed apps entry: {}", os_text(removed.error()))};
    return core::success();
}

std::filesystem::path icon_path(const std::filesystem::path& local_app_data) {
    // The file's stem has to equal the Icon value of both entries, which name the icon without
    // folder or extension.
    return local_app_data / "icons" / "hicolor" / "512x512@2" / "apps" / (std::string(kIconName) + ".png");
}

core::Result<void> install_icon(const std::filesystem::path& local_app_data) {
    const auto target = icon_path(local_app_data);
    auto written = [&]() -> core::Result<void> {
        TRY(platform::create_directories(target.parent_path()));
        const auto icon = embedded_icon_png();
        return write_replacing(target, std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()));
    }();
    if (!written) {
        return core::Error{
            fmt::format("Could not add the icon at {}: {}", platform::path_to_utf8(target), os_text(written.error()))};
    }
    return core::success();
}

bool remove_icon(const std::filesystem::path& local_app_data) {
    const auto target = icon_path(local_app_data);
    auto info = platform::stat_no_follow(target);
    // The check does not follow links, so a link or folder of that name is left in place. A
    // missing icon gives false, just as a failed removal does.
    return info && info->kind == platform::FileKind::Regular && platform::remove_file(target).ok();
}

}  // namespace installer
