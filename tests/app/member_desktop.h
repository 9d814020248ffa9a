#pragma once
// The desktop of a member for tests that run the real program against the
// development panel: data and configuration folders whose default web
// browser is the stand-in that approves the sign-in, and the wait for the
// program's painted main window.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "x_probe.h"

namespace member_desktop {

struct Desktop {
    testing_support::TempDir data;
    testing_support::TempDir config;

    // `browser`: the program that opens https links.
    explicit Desktop(const std::filesystem::path& browser);
    // The program's environment on this desktop, trusting the panel's CA.
    std::map<std::string, std::string> environment(testing_support::DevPanel& panel) const;
};

// The main window once its title bar is painted.
std::optional<x_probe::WindowInfo> wait_for_main_window(x_probe::Connection& x, std::chrono::milliseconds limit);

}  // namespace member_desktop
