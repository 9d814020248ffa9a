/*
 * Decides whether this process acts as the installer or goes on as the application.
 * `run_installer_command` passes the arguments to `dispatch_command_line`, which lets
 * `command_road` choose a road, runs the setup or removal step behind it, and reports back whether
 * the start was handled. With no arguments the program's own file name decides, and arguments that
 * match no installer form lead to the application. `open_setup_from_app` is the other side of
 * this: it starts a new process with an argument that the same dispatch reads there.
 */
#include "installer/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/result.h"
#include "installer/dispatch.h"
#include "installer/install_paths.h"
#include "installer/os_text.h"
#include "installer/removal.h"
#include "installer/setup_window.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/utf8.h"

namespace installer {

namespace {

core::Result<void> request_removal() {
    // Looked up before the question, so a missing folder is reported without asking the user
    // first.
    const auto local = TRY(local_app_data());
    const auto answer = setup_message_box(kRemoveQuestion, SetupBoxStyle::QuestionYesNo);
    // Nobody could be asked: that is no answer, and the caller must see it.
    if (!answer) return core::Error{kRemovalUnasked};
    // A "No" is a success: the command counts as handled and the application does not start.
    if (!*answer) return core::success();
    return start_removal_helper(local);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// `rest` is empty, or an optional blank, "(", digits, ")" to its end.
bool is_copy_number(std::string_view rest) {
    if (rest.empty()) return true;
    if (rest.front() == ' ') rest.remove_prefix(1);
    // The size test comes first because removing the blank may leave nothing, and it also demands
    // at least one digit. " (2)" passes; "()" and a name with two blanks before the bracket do
    // not.
    if (rest.size() < 3 || rest.front() != '(' || rest.back() != ')') return false;
    const std::string_view digits = rest.substr(1, rest.size() - 2);
    return std::all_of(digits.begin(), digits.end(), is_ascii_digit);
}

#ifdef _WIN32
constexpr bool kSetupNameNeedsExtension = true;
#else
constexpr bool kSetupNameNeedsExtension = false;
#endif

bool is_valid_utf8_name(std::string_view text) {
    // The loop has no step of its own; `next_utf8_char` moves `pos` forward.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        // A bad byte reads as U+FFFD one byte long; the real U+FFFD takes three.
        if (platform::next_utf8_char(text, pos) == U'\uFFFD' && pos - at == 1) return false;
    }
    return true;
}

}  // namespace

// Matches whole arguments, case included, and in order: `--no-desktop` counts only as the second
// of two after `--install`. One extra argument sends the whole line to the application.
CommandRoad command_road(std::span<const std::string_view> args) {
    if (args.empty()) return CommandRoad::SetupByName;
    if (args.size() == 2)
        return args[0] == "--install" && args[1] == "--no-desktop" ? CommandRoad::InstallNoDesktop
                                                                   : CommandRoad::Application;
    if (args.size() != 1) return CommandRoad::Application;
    if (args[0] == "--install") return CommandRoad::Install;
    if (args[0] == "--setup-from-app") return CommandRoad::SetupFromApp;
    if (args[0] == "--uninstall") return CommandRoad::Uninstall;
    if (args[0] == "--finish-uninstall") return CommandRoad::FinishUninstall;
    return CommandRoad::Application;
}

bool is_setup_program_name(const std::filesystem::path& executable) {
    const std::string name = platform::path_to_utf8(executable.filename());
    if (name.empty() || name == "." || name == "..") return false;
    std::string_view stem = name;
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden file's name and not an extension, so ".exe" has none.
    const bool has_extension = dot != std::string::npos && dot != 0;
    // A Windows program is named with its extension; Linux programs carry
    // none, but one brought over from Windows keeps its "exe".
    if (kSetupNameNeedsExtension && !has_extension) return false;
    if (has_extension) {
        // Any extension but "exe", in any case, marks another program.
        const std::string_view extension = std::string_view(name).substr(dot + 1);
        if (extension.size() != 3) return false;
        std::string lower(extension);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower != "exe") return false;
        // Cuts only the last extension: "Ostrel (2).exe" leaves "Ostrel (2)", while "ostrel.1.exe"
        // leaves "ostrel.1", which matches no base below.
        stem = stem.substr(0, dot);
    }
    if (!is_valid_utf8_name(stem)) return false;
    std::string lower(stem);
    // Lowers ASCII letters only, so the bytes of longer UTF-8 characters stay as they are.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string_view s = lower;
    for (const std::string_view base : {std::string_view("ostrel companion setup"), std::string_view("ostrel")}) {
        // What follows the base must be a copy number. "ostrel (2)" leaves " (2)" and passes;
        // "ostrel companion" leaves " companion" and fails.
        if (s.starts_with(base) && is_copy_number(s.substr(base.size()))) return true;
    }
    return false;
}

core::Result<void> run_setup(DesktopShortcut desktop_shortcut, OfferOpen offer_open) {
    auto exe = platform::current_executable();
    if (!exe) return core::Error{os_text(exe.error()), exe.error().system_code};
    const auto local = TRY(local_app_data());
    // Holds the running program, the local data folder and the path of the installed copy derived
    // from that folder.
    InstallPaths paths{*exe, local, installed_exe_path(local)};
    return run_setup_window(std::move(paths), desktop_shortcut, offer_open);
}

core::Result<DispatchOutcome> dispatch_command_line(std::span<const std::string_view> args) {
    core::Result<void> result = core::success();
    switch (command_road(args)) {
        case CommandRoad::Application:
            // Returns at once, as there is no step whose result the check below could judge.
            return DispatchOutcome::Continue;
        case CommandRoad::SetupByName: {
            // Any failure to read our own name runs the application.
            auto exe = platform::current_executable();
            if (!exe || !is_setup_program_name(*exe)) return DispatchOutcome::Continue;
            result = run_setup(DesktopShortcut::Ticked, OfferOpen::Yes);
            break;
        }
        case CommandRoad::Install:
            result = run_setup(DesktopShortcut::Ticked, OfferOpen::Yes);
            break;
        case CommandRoad::InstallNoDesktop:
            result = run_setup(DesktopShortcut::Unticked, OfferOpen::Yes);
            break;
        case CommandRoad::SetupFromApp:
            result = run_setup(DesktopShortcut::Ticked, OfferOpen::No);
            break;
        case CommandRoad::Uninstall:
            result = request_removal();
            break;
        case CommandRoad::FinishUninstall:
            result = finish_uninstall();
            break;
    }
    // A failed step is an error and not `Continue`, so the application does not start after a
    // setup that went wrong.
    if (!result) return result.take_error();
    return DispatchOutcome::Handled;
}

std::filesystem::path setup_program_for(const std::filesystem::path& running_image,
                                        const std::filesystem::path& installed_exe) {
    // The kernel names an image whose file was replaced "<path> (deleted)";
    // the installed copy is found again by its install path.
    constexpr std::string_view kReplaced = " (deleted)";
    const std::string text = platform::path_to_utf8(running_image);
    // Both tests are needed: "/a/ostrel (deleted)" becomes "/a/ostrel" only if that is the
    // installed path. Any other image, even one with this ending, is returned unchanged.
    if (text.ends_with(kReplaced) &&
        std::string_view(text).substr(0, text.size() - kReplaced.size()) == platform::path_to_utf8(installed_exe)) {
        return installed_exe;
    }
    return running_image;
}

core::Result<platform::ChildProcess> open_setup_from_app() {
    auto exe = platform::current_executable();
    if (exe) {
        // Without a local data folder the running program's path is used as it stands.
        if (auto local = local_app_data_dir()) exe = setup_program_for(*exe, installed_exe_path(*local));
    }
#ifdef OSTREL_TEST_HOOKS
    // Test builds: a stand-in for this executable, so that a test program
    // opening setup does not start itself again.
    if (auto stand_in = platform::env_var("OSTREL_TEST_SETUP_PROGRAM"); stand_in && !stand_in->empty())
        exe = std::filesystem::path(*stand_in);
#endif
    // Checked only after the paths above had their chance to set `exe`.
    if (!exe) return core::Error{os_text(exe.error()), exe.error().system_code};
    platform::ProcessSpec launch;
    launch.program = *exe;
    // `command_road` in the new process reads this as `SetupFromApp`, which shows setup without
    // the offer to open the application.
    launch.args = {"--setup-from-app"};
    launch.std_in = platform::StreamMode::Inherit;
    launch.std_out = platform::StreamMode::Inherit;
    launch.std_err = platform::StreamMode::Inherit;
    auto child = platform::ChildProcess::start(launch);
    if (!child) return core::Error{fmt::format(kOpenSetupFailed, os_text(child.error())), child.error().system_code};
    return child;
}

// Returns nothing when the caller should go on as the application, otherwise the exit code: 0 for
// a handled command, 1 after a failure has been shown.
std::optional<int> run_installer_command(std::span<const std::string_view> args) {
    auto outcome = dispatch_command_line(args);
    if (!outcome) {
        show_installer_error(outcome.error().message);
        return 1;
    }
    if (*outcome == DispatchOutcome::Continue) return std::nullopt;
    return 0;
}

std::optional<int> run_installer_command(int argc, char** argv) {
    std::vector<std::string_view> args;
    // Skips the program name, so a bare start gives an empty list and the file name decides. The
    // views point into `argv`, which must outlive the call.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run_installer_command(args);
}

}  // namespace installer
