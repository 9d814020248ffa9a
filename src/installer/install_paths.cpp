#include "installer/install_paths.h"

#include <fstream>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/message_box.h"

namespace installer {

namespace {

constexpr const char* kSetupCaption = "Ostrel Companion Setup";

#ifdef OSTREL_TEST_HOOKS
// Test builds: with OSTREL_TEST_SETUP_BOXES set, a box is not shown but
// appended to that file (caption, text, a record separator line), and a
// question is answered by OSTREL_TEST_SETUP_ANSWER ("yes", else No).
bool record_box(std::string_view caption, std::string_view text, bool& answer) {
    const auto file = platform::env_var("OSTREL_TEST_SETUP_BOXES");
    if (!file || file->empty()) return false;
    std::ofstream out(platform::path_from_utf8(*file), std::ios::app | std::ios::binary);
    out << caption << '\n' << text << "\n\x1e\n";
    answer = platform::env_var("OSTREL_TEST_SETUP_ANSWER").value_or("") == "yes";
    return true;
}
#endif

}  // namespace

std::optional<bool> setup_message_box(std::string_view text, SetupBoxStyle style) {
#ifdef OSTREL_TEST_HOOKS
    if (bool answer = false; record_box(kSetupCaption, text, answer)) {
        return style == SetupBoxStyle::QuestionYesNo && answer;
    }
#endif
    if (style == SetupBoxStyle::QuestionYesNo) {
        switch (platform::ask_yes_no_box(kSetupCaption, text)) {
            case platform::BoxAnswer::Yes:
                return true;
            case platform::BoxAnswer::No:
                return false;
            case platform::BoxAnswer::Unasked:
                return std::nullopt;
        }
    }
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
