#include "installer/install_paths.h"

#include <chrono>
#include <fstream>

#include "platform/env.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace installer {

namespace {

constexpr const char* kSetupCaption = "Ostrel Companion Setup";

// The first absolute PATH entry holding `name` as an executable file; the
// current folder never supplies a program.
std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    auto path = platform::env_var("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = *path;
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(entry) / name;
            if (platform::is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> desktop_from_xdg_user_dir() {
    const auto program = find_on_path("xdg-user-dir");
    if (!program) return std::nullopt;
    platform::ProcessSpec launch;
    launch.program = *program;
    launch.args = {"DESKTOP"};
    launch.std_out = platform::StreamMode::Pipe;
    platform::RunOptions options;
    options.time_limit = std::chrono::seconds(10);
    auto run = platform::run_process(launch, options);
    if (!run || run->end != platform::RunEnd::Exited || run->exit_code != 0) return std::nullopt;
    std::string out = std::move(run->out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // One absolute path on one line; anything else is no answer.
    if (out.empty() || out.find('\n') != std::string::npos) return std::nullopt;
    std::filesystem::path folder(out);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

#ifdef OSTREL_TEST_HOOKS
// Test builds: with OSTREL_TEST_SETUP_BOXES set, a box is not shown but
// appended to that file (caption, text, a record separator line), and a
// question is answered by OSTREL_TEST_SETUP_ANSWER ("yes", else No).
bool record_box(std::string_view caption, std::string_view text, bool& answer) {
    const auto file = platform::env_var("OSTREL_TEST_SETUP_BOXES");
    if (!file || file->empty()) return false;
    std::ofstream out(*file, std::ios::app | std::ios::binary);
    out << caption << '\n' << text << "\n\x1e\n";
    answer = platform::env_var("OSTREL_TEST_SETUP_ANSWER").value_or("") == "yes";
    return true;
}
#endif

}  // namespace

core::Result<std::filesystem::path> local_app_data() {
    auto local = local_app_data_dir();
    if (!local) return core::Error{kUserFolderUnavailable};
    return *local;
}

core::Result<InstallPaths> current_install_paths() {
    InstallPaths paths;
    paths.current_exe = TRY(platform::current_executable());
    paths.local_app_data = TRY(local_app_data());
    paths.installed_exe = installed_exe_path(paths.local_app_data);
    return paths;
}

std::filesystem::path start_menu_dir(const std::filesystem::path& local_app_data) {
    return local_app_data / "applications";
}

core::Result<std::optional<std::filesystem::path>> desktop_dir() {
    auto home = platform::env_var("HOME");
    std::optional<std::filesystem::path> home_dir;
    if (home && !home->empty() && std::filesystem::path(*home).is_absolute()) home_dir = *home;
    if (auto folder = desktop_from_xdg_user_dir()) {
        if (home_dir && std::filesystem::path(*folder).lexically_normal() / "" == home_dir->lexically_normal() / "") {
            return std::optional<std::filesystem::path>();
        }
        return folder;
    }
    if (home_dir) return std::optional(*home_dir / "Desktop");
    return core::Error{"Could not resolve a user folder: xdg-user-dir named no desktop folder and HOME is unset."};
}

bool setup_message_box(std::string_view text, SetupBoxStyle style) {
#ifdef OSTREL_TEST_HOOKS
    if (bool answer = false; record_box(kSetupCaption, text, answer)) {
        return style == SetupBoxStyle::QuestionYesNo && answer;
    }
#endif
    if (style == SetupBoxStyle::QuestionYesNo) return platform::ask_yes_no_box(kSetupCaption, text);
    platform::show_info_box(kSetupCaption, text);
    return false;
}

void show_installer_error(std::string_view text) {
#ifdef OSTREL_TEST_HOOKS
    if (bool answer = false; record_box("Ostrel Companion", text, answer)) return;
#endif
    platform::show_error_box(text);
}

}  // namespace installer
