// The built program as a member meets it, on the test script's X server in
// a temporary account: started with --install it shows the setup window;
// Install runs the job to completion; "Open Companion" starts the installed
// copy; the installed copy's --uninstall asks in a real message box and, on
// Yes, removes the installation. Driven with xdotool. Another program that
// destroys the setup window, or ends its connection, mid-install does not cut
// the job short.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/x_probe.h"
#include "installer_fixture.h"
#include "platform/process.h"

namespace {

using installer_testing::wait_until;

std::filesystem::path built_program() {
    return std::filesystem::path(std::getenv("OSTREL_BINARY_DIR")) / "src" / "ostrel-companion";
}

// A tool's output, or none when it failed.
std::optional<std::string> run_tool(const std::filesystem::path& tool, std::vector<std::string> args) {
    platform::ProcessSpec launch;
    launch.program = tool;
    launch.args = std::move(args);
    launch.std_out = platform::StreamMode::Pipe;
    auto run = platform::run_process(launch);
    if (!run || run->exit_code != 0) return std::nullopt;
    return run->out;
}

// A top-level window where the X server has it, in device pixels.
struct Placed {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The window titled exactly `title`, from the server's own tree: the
// toolkit's message boxes are not found by xdotool's search.
std::optional<Placed> find_window(const std::string& title) {
    auto tree = run_tool("/usr/bin/xwininfo", {"-root", "-tree"});
    if (!tree) return std::nullopt;
    std::istringstream lines(*tree);
    const std::string quoted = "\"" + title + "\":";
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(quoted);
        if (at == std::string::npos) continue;
        Placed w;
        std::istringstream head(line.substr(0, at));
        head >> w.id;
        // "…  636x153+642+309  +642+309": the size, then the absolute place,
        // after the class names in parentheses.
        std::istringstream rest(line.substr(at + quoted.size()));
        std::vector<std::string> words;
        for (std::string word; rest >> word;) words.push_back(word);
        if (words.size() < 2) continue;
        const std::string& size = words[words.size() - 2];
        const std::string& absolute = words.back();
        if (std::sscanf(size.c_str(), "%dx%d", &w.width, &w.height) != 2) continue;
        if (std::sscanf(absolute.c_str(), "%d%d", &w.x, &w.y) != 2) continue;
        // Listed from creation on; only a mapped window takes clicks.
        const auto state = run_tool("/usr/bin/xwininfo", {"-id", w.id});
        if (state && state->find("IsViewable") != std::string::npos) return w;
    }
    return std::nullopt;
}

// Moves onto (x, y) of the window, in its own pixels, and clicks there.
void click(const Placed& window, double x, double y) {
    const int ax = window.x + static_cast<int>(x);
    const int ay = window.y + static_cast<int>(y);
    // Two moves, so the window sees the pointer arrive before the press.
    ASSERT_TRUE(run_tool("/usr/bin/xdotool", {"mousemove", std::to_string(ax), std::to_string(ay)}));
    ASSERT_TRUE(run_tool("/usr/bin/xdotool", {"mousemove", std::to_string(ax + 1), std::to_string(ay), "click", "1"}));
}

// Processes whose executable is `program`.
std::vector<int> processes_running(const std::filesystem::path& program) {
    std::vector<int> found;
    std::error_code ec;
    const auto wanted = std::filesystem::weakly_canonical(program, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link_ec;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", link_ec);
        if (!link_ec && exe == wanted) found.push_back(std::stoi(name));
    }
    return found;
}

class SetupProgramTest : public installer_testing::AccountFixture {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the X server of the test script";
        if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "needs xdotool";
        AccountFixture::SetUp();
        // Real boxes, answered with the pointer.
        unsetenv("OSTREL_TEST_SETUP_BOXES");
        unsetenv("OSTREL_TEST_SETUP_ANSWER");
    }

    void TearDown() override {
        // Whatever of ours is still running after a failure: the installed
        // copy, a removal helper waiting on its box.
        for (int pid : processes_running(installed_exe())) ::kill(pid, SIGKILL);
        for (const auto& name : installer_testing::names_starting_with(data_folder(), "uninstall-"))
            for (int pid : processes_running(data_folder() / name)) ::kill(pid, SIGKILL);
    }

    platform::ChildProcess start(const std::filesystem::path& program, std::vector<std::string> args) {
        platform::ProcessSpec launch;
        launch.program = program;
        launch.args = std::move(args);
        launch.std_err = platform::StreamMode::Inherit;
        auto child = platform::ChildProcess::start(launch);
        EXPECT_TRUE(child.ok());
        return std::move(child).value();
    }

    // The window titled `title` once `owner` maps it. A program that ends
    // first, or a window that never shows, is reported with what the X
    // server had, rather than as a silent wait.
    Placed wait_for_window(const std::string& title, platform::ChildProcess& owner) {
        std::optional<Placed> window;
        std::optional<int> ended;
        const bool seen = static_cast<bool>(wait_until(
            [&] {
                if ((ended = owner.try_wait())) return true;
                return (window = find_window(title)).has_value();
            },
            "the window"));
        EXPECT_FALSE(ended.has_value()) << "the program ended with " << *ended << " before showing " << title;
        EXPECT_TRUE(seen && window) << title << " did not show; the server's windows:\n"
                                    << run_tool("/usr/bin/xwininfo", {"-root", "-tree"}).value_or("(none)");
        return window.value_or(Placed{});
    }
};

TEST_F(SetupProgramTest, InstallOpenAndRemoveThroughTheWindows) {
    auto setup = start(built_program(), {"--install"});
    const Placed window = wait_for_window("Ostrel Companion Setup", setup);
    ASSERT_FALSE(window.id.empty());
    // Device pixels per logical pixel of the fixed 776 × 514 window.
    const double scale = window.width / 776.0;
    EXPECT_NEAR(window.height / scale, 514, 1);

    // Install: {w − 170, h − 58, 142, 42}.
    // Clicked again until the job has begun: a window just mapped may not
    // have its first frame (and hit regions) yet.
    ASSERT_TRUE(wait_until(
        [&] {
            if (std::filesystem::exists(data_folder() / "setup.lock")) return true;
            click(window, (776 - 170 + 71) * scale, (514 - 58 + 21) * scale);
            // A second for the click to take before it is made again.
            return static_cast<bool>(wait_until([&] { return std::filesystem::exists(data_folder() / "setup.lock"); },
                                                "the clicked job's lock", std::chrono::seconds(1)));
        },
        "the install job's start"))
        << "Install did not start the job";
    ASSERT_TRUE(
        wait_until([&] { return std::filesystem::exists(installed_apps_entry()); }, "the install job's last step"))
        << "the install job did not reach its last step";
    EXPECT_TRUE(std::filesystem::is_regular_file(installed_exe()));
    EXPECT_TRUE(std::filesystem::exists(menu_shortcut()));
    EXPECT_TRUE(std::filesystem::exists(desktop_shortcut()));

    // Open Companion: {w − 200, h − 58, 172, 42}, live once the window shows
    // completion; until then the click lands on nothing.
    std::vector<int> running;
    ASSERT_TRUE(wait_until(
        [&] {
            if (!setup.try_wait()) click(window, (776 - 200 + 86) * scale, (514 - 58 + 21) * scale);
            return static_cast<bool>(wait_until(
                [&] {
                    running = processes_running(installed_exe());
                    return !running.empty();
                },
                "the clicked copy's start", std::chrono::seconds(1)));
        },
        "the installed copy's start"))
        << "the installed copy did not start";
    auto ended = setup.wait();
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(*ended, 0) << "setup ends once the installed copy has started";
    for (int pid : running) ::kill(pid, SIGKILL);
    ASSERT_TRUE(wait_until([&] { return processes_running(installed_exe()).empty(); }, "the installed copy's end"));

    // Removal from the installed copy: the question, answered Yes.
    auto removal = start(installed_exe(), {"--uninstall"});
    // The box's two buttons sit side by side, centred at its foot, Yes
    // first; each is about 86 pixels wide with about 20 between them. A box
    // just mapped may miss the first click: clicked until the process ends.
    std::optional<int> asked;
    ASSERT_TRUE(wait_until(
        [&] {
            if ((asked = removal.try_wait())) return true;
            if (auto question = find_window("Ostrel Companion Setup"))
                click(*question, question->width / 2.0 - 53, question->height - 42);
            return static_cast<bool>(wait_until([&] { return (asked = removal.try_wait()).has_value(); },
                                                "the answered question's end", std::chrono::seconds(1)));
        },
        "the question answered"))
        << "the question was not answered; the server's windows:\n"
        << run_tool("/usr/bin/xwininfo", {"-root", "-tree"}).value_or("(none)");
    EXPECT_EQ(*asked, 0);
    // The helper ends with a box of its own: OK, centred at its foot.
    ASSERT_TRUE(wait_until(
        [&] {
            if (auto done = find_window("Ostrel Companion Setup")) click(*done, done->width / 2.0, done->height - 42);
            return static_cast<bool>(wait_until(
                [&] {
                    return !find_window("Ostrel Companion Setup") &&
                           installer_testing::names_starting_with(data_folder(), "uninstall-").empty();
                },
                "the clicked box's end", std::chrono::seconds(1)));
        },
        "the helper's end"))
        << "the helper did not end";
    ASSERT_TRUE(wait_until(
        [&] {
            return !std::filesystem::exists(installed_exe()) && !std::filesystem::exists(installed_apps_entry()) &&
                   !std::filesystem::exists(menu_shortcut()) && !std::filesystem::exists(desktop_shortcut()) &&
                   installer_testing::names_starting_with(data_folder(), "uninstall-").empty();
        },
        "the installation removed"))
        << "the installation was not removed";
    EXPECT_TRUE(std::filesystem::is_directory(data_folder())) << "the member's data folder stays";
}

// What another program does to the setup window while the job runs.
struct OutsideAct {
    const char* name;
    void (x_probe::Connection::*act)(unsigned long window);
};

class SetupWindowLostTest : public SetupProgramTest, public ::testing::WithParamInterface<OutsideAct> {};

// The job is held with its temporary copy written while the window is
// destroyed, or its connection killed, from outside; then it is let go. The
// install completes with nothing temporary left behind, and setup ends
// with an error box (the window cannot show the result) instead of Xlib
// ending the process under the job.
TEST_P(SetupWindowLostTest, TheInstallJobFinishesAndTheErrorIsShown) {
    const auto gate = root.path() / "gate";
    const auto boxes = root.path() / "boxes";
    setenv("OSTREL_TEST_INSTALL_GATE", gate.c_str(), 1);
    setenv("OSTREL_TEST_SETUP_BOXES", boxes.c_str(), 1);
    auto setup = start(built_program(), {"--install"});
    unsetenv("OSTREL_TEST_INSTALL_GATE");
    unsetenv("OSTREL_TEST_SETUP_BOXES");
    const Placed window = wait_for_window("Ostrel Companion Setup", setup);
    ASSERT_FALSE(window.id.empty());
    const double scale = window.width / 776.0;
    auto copies = [&] { return installer_testing::names_starting_with(install_dir(), ".setup-"); };
    ASSERT_TRUE(wait_until(
        [&] {
            if (!copies().empty()) return true;
            click(window, (776 - 170 + 71) * scale, (514 - 58 + 21) * scale);
            return static_cast<bool>(
                wait_until([&] { return !copies().empty(); }, "the clicked job's copy", std::chrono::seconds(1)));
        },
        "the install job's temporary copy"))
        << "Install did not start the job";

    x_probe::Connection outside;
    (outside.*GetParam().act)(std::stoul(window.id, nullptr, 16));
    ASSERT_TRUE(wait_until([&] { return !find_window("Ostrel Companion Setup"); }, "the window's end"));
    // Xlib's own handler would end the program at its next frame, with the
    // job still held; a program that survives goes on waiting for it.
    (void)wait_until([&] { return setup.try_wait().has_value(); }, "an end under the held job",
                     std::chrono::seconds(1));
    EXPECT_FALSE(copies().empty()) << "the job was not held";
    std::ofstream(gate) << "go\n";

    std::optional<int> ended;
    ASSERT_TRUE(wait_until([&] { return (ended = setup.try_wait()).has_value(); }, "setup's end"));
    EXPECT_EQ(*ended, 1) << "a setup that could not show its result must not look like success";
    std::ifstream shown(boxes);
    const std::string box((std::istreambuf_iterator<char>(shown)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(box.starts_with("Ostrel Companion\n")) << "no error box; recorded: " << box;
    EXPECT_TRUE(copies().empty()) << "a temporary copy was left behind";
    EXPECT_TRUE(std::filesystem::is_regular_file(installed_exe()));
    EXPECT_TRUE(std::filesystem::exists(installed_apps_entry())) << "the job did not finish";
}

INSTANTIATE_TEST_SUITE_P(FromOutside, SetupWindowLostTest,
                         ::testing::Values(OutsideAct{"Destroyed", &x_probe::Connection::destroy},
                                           OutsideAct{"ConnectionKilled", &x_probe::Connection::kill_client}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
