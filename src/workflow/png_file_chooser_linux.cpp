/*
 * Runs zenity, or kdialog when zenity is not found, as a child process and reads the chosen path
 * from its standard output. The program is first located on PATH, so only a missing chooser yields
 * an error; a run that fails or ends with a nonzero code gives no file.
 */
#include "workflow/png_file_chooser.h"

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace workflow {

namespace {

// The first executable match from left to right wins.
std::optional<std::filesystem::path> find_on_path(std::string_view program) {
    const auto path = platform::env_var("PATH");
    if (!path) return std::nullopt;
    std::size_t start = 0;
    // The bound includes the size so that an empty PATH or a last empty entry still ends normally.
    // For "/usr/bin::bin" the entries are "/usr/bin", "" and "bin", and only the first is
    // searched.
    while (start <= path->size()) {
        std::size_t end = path->find(':', start);
        if (end == std::string::npos) end = path->size();
        const std::string dir = path->substr(start, end - start);
        // An empty entry would mean the working folder; never run from there.
        if (!dir.empty() && platform::path_from_utf8(dir).is_absolute()) {
            std::filesystem::path candidate = platform::path_from_utf8(dir) / platform::path_from_utf8(program);
            if (platform::is_executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

core::Result<std::optional<std::filesystem::path>> choose_png_file_with_system_dialog() {
    platform::ProcessSpec setup;
    if (auto zenity = find_on_path("zenity")) {
        setup.program = *zenity;
        setup.args = {"--file-selection", "--title=Choose your signature", "--file-filter=PNG signature | *.png"};
    } else if (auto kdialog = find_on_path("kdialog")) {
        setup.program = *kdialog;
        setup.args = {"--title", "Choose your signature", "--getopenfilename", ".", "PNG signature (*.png)"};
    } else {
        return core::Error{"Could not show a file chooser: install zenity or kdialog to choose a PNG signature."};
    }
    setup.std_out = platform::StreamMode::Pipe;
    auto run = platform::run_process(setup);
    // A dialog that could not run is handled like a cancelled one.
    if (!run || run->end != platform::RunEnd::Exited || run->exit_code != 0)
        return std::optional<std::filesystem::path>{};
    // The chooser ends its output with a line break, which would otherwise become part of the file
    // name.
    std::string chosen = run->out;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (chosen.empty()) return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>{platform::path_from_utf8(chosen)};
}

}  // namespace workflow
