#pragma once
// Commands the tests run against their X server: a command's output, and
// xdotool, whose failure fails the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace x_commands {

// The command's standard output, trailing blanks and line ends removed.
inline std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// False (and the test failed) when xdotool did not carry the arguments out.
inline bool xdotool(const std::string& arguments) {
    const bool done = std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    EXPECT_TRUE(done) << "xdotool " << arguments;
    return done;
}

}  // namespace x_commands
