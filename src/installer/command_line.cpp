#include "installer/command_line.h"

#include <vector>

#include "core/result.h"
#include "installer/install_paths.h"
#include "installer/removal.h"

namespace installer {

namespace {

core::Result<void> request_removal() {
    const auto local = TRY(local_app_data());
    if (!setup_message_box(kRemoveQuestion, SetupBoxStyle::QuestionYesNo)) return core::success();
    return start_removal_helper(local);
}

}  // namespace

std::optional<int> run_installer_command(std::span<const std::string_view> args) {
    // Exactly one argument, compared byte for byte.
    if (args.size() != 1) return std::nullopt;
    core::Result<void> result = core::success();
    if (args[0] == "--uninstall") {
        result = request_removal();
    } else if (args[0] == "--finish-uninstall") {
        result = finish_uninstall();
    } else {
        return std::nullopt;
    }
    if (!result) {
        show_installer_error(result.error().message);
        return 1;
    }
    return 0;
}

std::optional<int> run_installer_command(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run_installer_command(args);
}

}  // namespace installer
