// The installer's roads in a small program, for the tests under Wine. With
// no installer road taken it plays the application: it says it runs (the
// file OSTREL_TEST_APP_STARTED) and keeps its image in use until the file
// OSTREL_TEST_APP_RELEASE exists. With OSTREL_TEST_RUN_INSTALL set it runs
// the install job alone, as the setup window's worker would.

#include <windows.h>

#include <shellapi.h>

#include <iostream>
#include <string>
#include <vector>

#include "installer/command_line.h"
#include "installer/install_job.h"
#include "installer/install_paths.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace {

std::string utf8(const wchar_t* text) { return platform::path_to_utf8(std::filesystem::path(text)); }

int run_install_job() {
    auto exe = platform::current_executable();
    auto local = installer::local_app_data();
    if (!exe || !local) return 2;
    const installer::InstallPaths paths{*exe, *local, installer::installed_exe_path(*local)};
    const bool desktop = platform::env_var("OSTREL_TEST_RUN_INSTALL") != "no-desktop";
    auto result =
        installer::install(paths, desktop, [](std::uint8_t step) { std::cout << "step " << int(step) << std::endl; });
    if (!result) {
        std::cout << result.error().message << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i) texts.push_back(utf8(wide[i]));
    std::vector<std::string_view> args(texts.begin(), texts.end());
    if (auto status = installer::run_installer_command(args)) return *status;

    if (platform::env_var("OSTREL_TEST_RUN_INSTALL").value_or("").size() > 0) return run_install_job();
    if (auto started = platform::env_var("OSTREL_TEST_APP_STARTED")) {
        HANDLE file = CreateFileW(platform::path_from_utf8(*started).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    const auto release = platform::env_var("OSTREL_TEST_APP_RELEASE");
    if (!release) return 0;
    while (GetFileAttributesW(platform::path_from_utf8(*release).c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
    return 0;
}
