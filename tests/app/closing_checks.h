#pragma once
// What the closing tests of both builds share: how long the end may take as
// the test sees it, how long the panel holds a request, the program's
// standard error read back, and a request the panel holds.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "testing/dev_panel.h"

namespace closing_checks {

// The program's own bound is 10 s from the close; a loaded machine gets as
// much again. The client's own limits (45 s without a byte) and a stand-in
// that hangs (forever) lie well beyond it.
inline constexpr std::chrono::seconds kEndWithin{25};
// How long the panel holds a request: longer than any wait of the tests.
inline constexpr int kHeldSeconds = 600;

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the panel holds a request to `api_path` that went through the
// fault `fault` and is not answered.
inline bool held(testing_support::DevPanel& panel, std::string_view api_path, int fault) {
    for (const auto& r : panel.requests_to(api_path)) {
        if (r.fault == fault && !r.status) return true;
    }
    return false;
}

}  // namespace closing_checks
