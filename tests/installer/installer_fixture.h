/*
 * Redirects the environment to a temporary folder before a test body runs, names the paths where
 * installed files are expected, and offers helpers to inspect the result. The path methods build
 * on home and local, which SetUp fills, so they mean nothing before it has run. The folder helpers
 * do not report file system errors from walking a folder, so a missing folder reads as an empty
 * one.
 */
#pragma once
// A member's account in a temporary folder: HOME, the user data folder and
// the configuration folder all point into it, for this process and for the
// programs it starts.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace installer_testing {

// A derived fixture with its own SetUp must call this one first. The variables belong to the whole
// process and stay set until the next SetUp replaces them.
class AccountFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        home = root.path() / "home";
        // Only the home folder is created; the data, configuration and desktop folders do not
        // exist at the start.
        std::filesystem::create_directories(home);
        local = home / ".local" / "share";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", local.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }

    std::filesystem::path data_folder() const { return local / "Ostrel Companion"; }
    std::filesystem::path install_dir() const { return local / "Programs" / "Ostrel Companion"; }
    std::filesystem::path installed_exe() const { return install_dir() / "ostrel-companion"; }
    std::filesystem::path applications() const { return local / "applications"; }
    std::filesystem::path desktop() const { return home / "Desktop"; }
    std::filesystem::path menu_shortcut() const { return applications() / "Ostrel Companion.desktop"; }
    std::filesystem::path desktop_shortcut() const { return desktop() / "Ostrel Companion.desktop"; }
    // Shares its folder with the menu shortcut and differs from it only by the missing space in
    // the name.
    std::filesystem::path installed_apps_entry() const { return applications() / "OstrelCompanion.desktop"; }

    testing_support::TempDir root;
    std::filesystem::path home;
    std::filesystem::path local;
};

// Names in `folder` that start with `prefix`.
inline std::vector<std::string> names_starting_with(const std::filesystem::path& folder, std::string_view prefix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) found.push_back(name);
    }
    return found;
}

// Every path under `folder`, relative to it, as `find` lists them.
inline std::set<std::string> listing(const std::filesystem::path& folder) {
    std::set<std::string> found;
    std::error_code ec;
    // Stepping with increment(ec) ends the walk on an error instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        found.insert(std::filesystem::relative(it->path(), folder).string());
    }
    return found;
}

// desktop-file-validate's verdict: empty when the file passes.
inline std::string validation_errors(const std::filesystem::path& entry) {
    platform::ProcessSpec launch;
    launch.program = "/usr/bin/desktop-file-validate";
    launch.args = {entry.string()};
    launch.std_out = platform::StreamMode::Pipe;
    launch.std_err = platform::StreamMode::Pipe;
    platform::RunOptions options;
    // Needed so that run->err holds the tool's messages for the text returned below.
    options.keep_stderr = true;
    auto run = platform::run_process(launch, options);
    // A validator that could not be started gives its error text, so it is not mistaken for a
    // pass.
    if (!run) return run.error().message;
    if (run->exit_code != 0) return run->out + run->err;
    return {};
}

using testing_support::wait_until;

}  // namespace installer_testing
