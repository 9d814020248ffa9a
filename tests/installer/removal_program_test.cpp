// The built program installed into a temporary account and removed again
// as a member would: the installed copy started with --uninstall, the
// helper copy it starts in the application-data folder, and that helper's
// deletion after it ends. The test build records message boxes in a file
// (OSTREL_TEST_SETUP_BOXES) and answers the question from
// OSTREL_TEST_SETUP_ANSWER, so no display is needed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "installer/command_line.h"
#include "installer/desktop_entries.h"
#include "installer/install_job.h"
#include "installer/install_paths.h"
#include "installer/removal.h"
#include "installer_fixture.h"
#include "platform/process.h"
#include "testing/temp_dir.h"

namespace {

using installer_testing::listing;
using installer_testing::names_starting_with;
using installer_testing::validation_errors;
using installer_testing::wait_until;
using testing_support::read_text;
using testing_support::write_text;

// Runs the built program as separate processes and observes them from outside. The fixture sets
// environment variables that the children inherit: one carries the answer to the question, the
// other names the file where message boxes are recorded. A removal goes through two processes, so
// run() returns when the first has ended while its helper may still be working; helper_finished()
// must come before checks on the result. Boxes accumulate in one file over a test, so expected
// counts and indexes include those of earlier runs. OSTREL_BINARY_DIR must be set to find the
// program.
std::filesystem::path built_program() {
    return std::filesystem::path(std::getenv("OSTREL_BINARY_DIR")) / "src" / "ostrel-companion";
}

struct Box {
    std::string caption;
    std::string text;
    // EXPECT_EQ on boxes and on vectors of them needs this equality, and the stream operator below
    // makes a failed comparison print the caption and text instead of raw bytes.
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) { return out << box.caption << ": " << box.text; }

class RemovalProgramTest : public installer_testing::AccountFixture {
  protected:
    void SetUp() override {
        AccountFixture::SetUp();
        boxes_file = root.path() / "boxes";
        setenv("OSTREL_TEST_SETUP_BOXES", boxes_file.c_str(), 1);
        // The default is to decline, so a test that does not ask for removal with answer("yes")
        // cannot remove anything by accident.
        answer("no");
    }

    void answer(const char* yes_or_no) { setenv("OSTREL_TEST_SETUP_ANSWER", yes_or_no, 1); }

    void install_the_build() {
        installer::InstallPaths paths{built_program(), local, installer::installed_exe_path(local)};
        // Installs in the test process, not through the program. A failed ASSERT here leaves only
        // this helper and the calling test goes on, so later failures may be mere consequences of
        // the first.
        auto installed = installer::install(paths, true, [](std::uint8_t) {});
        ASSERT_TRUE(installed.ok()) << installed.error().message;
    }

    // Runs `program` with one argument to its end; its exit status.
    int run(const std::filesystem::path& program, const std::string& argument) {
        platform::ProcessSpec launch;
        launch.program = program;
        launch.args = {argument};
        auto run = platform::run_process(launch);
        EXPECT_TRUE(run.ok());
        // Gives -1 if the program could not be run, a value that none of the expected exit codes
        // equals. The status is that of the started process alone; a helper it leaves behind
        // reports through its boxes.
        return run ? run->exit_code : -1;
    }

    // A record is a caption line, then the text, then a line holding the 0x1e character:
    // "A\nB\nC\n\x1e\n" gives caption "A" and text "B\nC". Only the first newline splits, so texts
    // may span lines. A record without its separator is not returned, because another process may
    // still be writing it. No file means no boxes.
    std::vector<Box> boxes() const {
        std::vector<Box> found;
        if (!std::filesystem::exists(boxes_file)) return found;
        std::string rest = read_text(boxes_file);
        const std::string separator = "\n\x1e\n";
        for (auto end = rest.find(separator); end != std::string::npos; end = rest.find(separator)) {
            const std::string record = rest.substr(0, end);
            const auto line = record.find('\n');
            found.push_back({record.substr(0, line), record.substr(line + 1)});
            rest.erase(0, end + separator.size());
        }
        return found;
    }

    // Waits until the helper has shown its last box and its file is gone.
    bool helper_finished(std::size_t expected_boxes) {
        return wait_until(
            [&] {
                // Both conditions are needed: the last box appears while the helper's file still
                // exists, and the file's absence alone says nothing about the box. The count
                // covers the whole test, questions included.
                return boxes().size() >= expected_boxes && names_starting_with(data_folder(), "uninstall-").empty();
            },
            "the helper's last box and its file gone");
    }

    void expect_installed() {
        EXPECT_TRUE(installer::is_installed());
        EXPECT_EQ(installer::read_shortcut_target(menu_shortcut()), installed_exe());
        EXPECT_EQ(installer::read_shortcut_target(desktop_shortcut()), installed_exe());
        EXPECT_TRUE(std::filesystem::exists(installed_apps_entry()));
    }

    std::filesystem::path boxes_file;
};

const Box kQuestion{"Ostrel Companion Setup", installer::kRemoveQuestion};

TEST_F(RemovalProgramTest, InstalledCopyRemovesItselfThroughTheHelper) {
    install_the_build();
    write_text(applications() / "other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
    write_text(data_folder() / "settings.json", "{}\n");

    // The installed copy starts: as a helper it is refused, and changes nothing.
    EXPECT_EQ(run(installed_exe(), "--finish-uninstall"), 1);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"Ostrel Companion", installer::kNotAHelper}}));
    expect_installed();

    // No to the question: nothing happens.
    EXPECT_EQ(run(installed_exe(), "--uninstall"), 0);
    // The size is asserted before the element is read, since an index past the end would be
    // undefined. The first box is the earlier refusal, the second this question.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1], kQuestion);
    // The helper copy is made only after a yes, so declining leaves nothing in the data folder to
    // clean up.
    EXPECT_TRUE(names_starting_with(data_folder(), "uninstall-").empty());
    expect_installed();

    answer("yes");
    EXPECT_EQ(run(installed_exe(), "--uninstall"), 0);
    // Four boxes by now: the refusal, the declined question, the accepted question and the
    // helper's final message, which is therefore at index 3.
    ASSERT_TRUE(helper_finished(4)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[3], (Box{"Ostrel Companion Setup", installer::kRemoved}));

    EXPECT_FALSE(std::filesystem::exists(installed_exe()));
    // The install folder itself goes as well, which the installed copy could not do for itself
    // while running from it. The lock file checked at the end stays by design.
    EXPECT_FALSE(std::filesystem::exists(install_dir()));
    EXPECT_FALSE(std::filesystem::exists(menu_shortcut()));
    EXPECT_FALSE(std::filesystem::exists(desktop_shortcut()));
    EXPECT_FALSE(std::filesystem::exists(installed_apps_entry()));
    EXPECT_FALSE(std::filesystem::exists(installer::icon_path(local)));
    EXPECT_TRUE(std::filesystem::exists(applications() / "other.desktop"));
    EXPECT_EQ(read_text(data_folder() / "settings.json"), "{}\n");
    EXPECT_TRUE(std::filesystem::exists(data_folder() / "setup.lock"));
}

TEST_F(RemovalProgramTest, ExecutableThatCannotGoIsReportedAndEverythingComesBack) {
    install_the_build();
    // The fault: a folder in the installed copy's place cannot be deleted
    // as a file.
    std::filesystem::remove(installed_exe());
    // The folder is given content so that it cannot pass for an empty one that might simply be
    // removed.
    std::filesystem::create_directories(installed_exe() / "in the way");

    answer("yes");
    // Started from the build, as there is no runnable installed copy now. The exit code is 0
    // although the removal fails: the first process has done its part once the helper runs, and
    // the failure shows in the helper's box.
    EXPECT_EQ(run(built_program(), "--uninstall"), 0);
    ASSERT_TRUE(helper_finished(2)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[1], (Box{"Ostrel Companion",
                               "Could not remove Ostrel Companion. Close the app and try again.\n\n"
                               "Is a directory (os error 21)"}));
    EXPECT_EQ(installer::read_shortcut_target(menu_shortcut()), installed_exe());
    EXPECT_EQ(installer::read_shortcut_target(desktop_shortcut()), installed_exe());
    EXPECT_TRUE(std::filesystem::exists(installed_apps_entry()));
}

TEST_F(RemovalProgramTest, HelperWithTheWrongNameOrFolderChangesNothing) {
    install_the_build();
    const auto wrong_name = data_folder() / "uninstall-not-a-uuid";
    const auto wrong_folder = root.path() / "elsewhere" / ("uninstall-" + core::Uuid::random_v4().hyphenated());
    std::filesystem::create_directories(wrong_folder.parent_path());
    // Each copy breaks just one condition: the first is in the right folder with a name that has
    // no UUID, the second has a valid name in the wrong folder. Accepting either would mean that
    // only half the check is made.
    for (const auto& copy : {wrong_name, wrong_folder}) {
        std::filesystem::copy_file(built_program(), copy);
        EXPECT_EQ(run(copy, "--finish-uninstall"), 1) << copy;
        EXPECT_EQ(boxes().back(), (Box{"Ostrel Companion", installer::kNotAHelper})) << copy;
        // Nor is the refused copy deleted.
        EXPECT_TRUE(std::filesystem::exists(copy));
    }
    expect_installed();
}

TEST_F(RemovalProgramTest, NothingInstalledIsRemovedWithoutComplaint) {
    answer("yes");
    EXPECT_EQ(run(built_program(), "--uninstall"), 0);
    ASSERT_TRUE(helper_finished(2)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[1], (Box{"Ostrel Companion Setup", installer::kRemoved}));
    // Removal must not create the folders it looks for, even though it takes the setup lock and
    // reports success.
    EXPECT_FALSE(std::filesystem::exists(local / "Programs"));
}

TEST_F(RemovalProgramTest, LinkAtTheInstallFolderIsRefusedAndWhatItLeadsToStays) {
    const auto elsewhere = root.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The file behind the link has the very name removal would delete, so following the link would
    // destroy it. Its unchanged content at the end is the actual proof.
    write_text(elsewhere / "ostrel-companion", "someone else's file");
    std::filesystem::create_directories(local / "Programs");
    std::filesystem::create_directory_symlink(elsewhere, install_dir());

    answer("yes");
    EXPECT_EQ(run(built_program(), "--uninstall"), 0);
    ASSERT_TRUE(helper_finished(2)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[1], (Box{"Ostrel Companion", "Could not use " + install_dir().string() +
                                                       ": Expected a directory with no redirection"}));
    EXPECT_EQ(read_text(elsewhere / "ostrel-companion"), "someone else's file");
}

TEST_F(RemovalProgramTest, SetupLockHeldByAnotherProcessRefusesRemovalAndInstall) {
    install_the_build();
    platform::ProcessSpec launch;
    launch.program = OSTREL_SETUP_LOCK_HOLDER;
    launch.args = {(root.path() / "held").string()};
    launch.std_in = platform::StreamMode::Pipe;
    auto holder = platform::ChildProcess::start(launch);
    ASSERT_TRUE(holder.ok());
    // The holder creates this file as its signal. Starting the removal before it appears would
    // race with the holder for the lock.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(root.path() / "held"); }, "the lock holder's file"));

    const std::string busy =
        "Another installation or removal may be running. Try again after it closes.\n\n"
        "lock acquisition failed because the operation would block";
    answer("yes");
    // The question is still asked and the first process still ends with 0. The lock is refused in
    // the helper, so the message comes as the second box.
    EXPECT_EQ(run(installed_exe(), "--uninstall"), 0);
    ASSERT_TRUE(helper_finished(2)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[1], (Box{"Ostrel Companion", busy}));
    expect_installed();

    installer::InstallPaths paths{built_program(), local, installer::installed_exe_path(local)};
    auto installed = installer::install(paths, true, [](std::uint8_t) {});
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().message, busy);

    holder->close_stdin();
    // Waiting for the holder to end makes sure the lock is free again before the install is
    // retried. The lock file may remain on disk; it is the holding that counts.
    EXPECT_EQ(holder->wait().value(), 0);
    EXPECT_TRUE(installer::install(paths, true, [](std::uint8_t) {}).ok());
    EXPECT_TRUE(names_starting_with(install_dir(), ".setup-").empty());
}

// What a menu shows of the entries in a folder: each visible application's
// name, the program its Exec starts, and its actions with theirs.
struct MenuItem {
    std::string name;
    std::optional<std::filesystem::path> program;
    std::vector<std::pair<std::string, std::string>> actions;  // name, Exec
};

std::vector<MenuItem> menu_items(const std::filesystem::path& folder) {
    std::vector<MenuItem> items;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Other files in the folder are ignored, such as temporary ones ending in .tmp.
        if (entry.path().extension() != ".desktop") continue;
        std::istringstream lines(read_text(entry.path()));
        std::string group;
        std::map<std::string, std::map<std::string, std::string>> groups;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with('[')) {
                group = line;
            } else if (const auto eq = line.find('='); eq != std::string::npos) {
                // Splits at the first equals sign, so values may contain more of them. Keys are
                // stored under their group's full header line, which keeps an action's Name and
                // Exec apart from the entry's own.
                groups[group][line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        // Indexing a map creates missing keys as empty strings, so an absent NoDisplay or Actions
        // simply reads as "". The reference stays valid when the action groups are looked up
        // below, because inserting into a std::map does not move its elements.
        auto& main = groups["[Desktop Entry]"];
        if (main["Type"] != "Application" || main["NoDisplay"] == "true" || main["Hidden"] == "true") continue;
        MenuItem item{main["Name"], installer::read_shortcut_target(entry.path()), {}};
        std::istringstream names(main["Actions"]);
        // "Uninstall;" yields one action: after the final semicolon nothing is left, so the loop
        // ends without an empty name.
        for (std::string action; std::getline(names, action, ';');) {
            auto& group_of = groups["[Desktop Action " + action + "]"];
            item.actions.emplace_back(group_of["Name"], group_of["Exec"]);
        }
        items.push_back(item);
    }
    return items;
}

TEST_F(RemovalProgramTest, MenuShowsTheProgramAndItsUninstallActionRemovesEverythingOfOurs) {
    // A private home, as a member's new account has it.
    const auto before = listing(home);
    install_the_build();
    for (const auto& file : {menu_shortcut(), desktop_shortcut(), installed_apps_entry()})
        EXPECT_EQ(validation_errors(file), "") << file;
    // The member uses the program: settings and a clip.
    write_text(data_folder() / "settings.json", "{}\n");
    std::filesystem::create_directories(data_folder() / "Clips");
    write_text(data_folder() / "Clips" / "clip.mp4", "clip");

    const auto items = menu_items(applications());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Ostrel Companion");
    EXPECT_EQ(items[0].program, installed_exe());
    ASSERT_EQ(items[0].actions.size(), 1u);
    EXPECT_EQ(items[0].actions[0].first, "Uninstall");
    // The action, run as a menu runs it: the quoted program, then its switch.
    const std::string exec = items[0].actions[0].second;
    const std::string quoted = "\"" + installed_exe().string() + "\"";
    ASSERT_TRUE(exec.starts_with(quoted)) << exec;
    EXPECT_EQ(exec.substr(quoted.size()), " --uninstall");
    answer("yes");
    // The program comes from the parsed entry and not from the fixture, so this follows what a
    // menu would start. The Exec text was checked above and is not handed to a shell.
    EXPECT_EQ(run(*items[0].program, "--uninstall"), 0);
    ASSERT_TRUE(helper_finished(2)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[1], (Box{"Ostrel Companion Setup", installer::kRemoved}));

    // Equal to the home before, apart from the member's data folder (and the
    // folders it stands in), which removal never touches.
    auto after = listing(home);
    const std::string data = std::filesystem::relative(data_folder(), home).string();
    // Drops the data folder, what lies under it and the folders above it. For a data folder a/b/c
    // that means a and a/b too, while a/b/d is kept and compared. The added slash stops a/b/cc
    // from passing as something inside a/b/c.
    std::erase_if(after, [&](const std::string& path) {
        return path == data || path.starts_with(data + "/") || data.starts_with(path + "/");
    });
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_text(data_folder() / "Clips" / "clip.mp4"), "clip");
}

TEST_F(RemovalProgramTest, KilledRemovalsAndInstallsLeftoversAreSweptByTheNextRemoval) {
    install_the_build();
    // A first process killed while copying itself, a helper killed before it
    // could have itself deleted, an install killed mid-copy.
    const std::string program = read_text(built_program());
    // Only the first 4096 bytes are written, so this file could not run. Its name alone has to be
    // enough for the sweep to recognise it.
    write_text(data_folder() / ("uninstall-" + core::Uuid::random_v4().hyphenated()), program.substr(0, 4096));
    std::filesystem::copy_file(built_program(), data_folder() / ("uninstall-" + core::Uuid::random_v4().hyphenated()));
    write_text(install_dir() / (".setup-" + core::Uuid::random_v4().hyphenated()), program.substr(0, 4096));
    write_text(applications() / (".ostrel-" + core::Uuid::random_v4().hyphenated() + ".tmp"), "[Desktop");

    answer("yes");
    EXPECT_EQ(run(installed_exe(), "--uninstall"), 0);
    ASSERT_TRUE(helper_finished(2)) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes()[1], (Box{"Ostrel Companion Setup", installer::kRemoved}));
    // The partial .setup- file lay in this folder, so its absence also shows that the leftover was
    // swept and did not keep the folder alive.
    EXPECT_FALSE(std::filesystem::exists(install_dir()));
    EXPECT_EQ(names_starting_with(applications(), ".ostrel-"), std::vector<std::string>{});
    EXPECT_EQ(names_starting_with(data_folder(), "uninstall-"), std::vector<std::string>{});
}

TEST_F(RemovalProgramTest, WithoutADisplayOrTerminalRemovalSaysSoAndFails) {
    install_the_build();
    platform::ProcessSpec launch;
    launch.program = installed_exe();
    launch.args = {"--uninstall"};
    launch.std_err = platform::StreamMode::Pipe;
    // Removing the box file's variable as well makes the program look for a real way to ask. With
    // no display either, it has nowhere to put the question.
    launch.env_remove = {"DISPLAY", "WAYLAND_DISPLAY", "OSTREL_TEST_SETUP_BOXES"};
    platform::RunOptions options;
    options.keep_stderr = true;
    auto ran = platform::run_process(launch, options);
    ASSERT_TRUE(ran.ok());
    // Being unable to ask counts as a failure and not as a yes: the exit code is 1, no helper copy
    // is made and the installation stays complete.
    EXPECT_EQ(ran->exit_code, 1);
    EXPECT_NE(ran->err.find(installer::kRemovalUnasked), std::string::npos) << ran->err;
    EXPECT_TRUE(names_starting_with(data_folder(), "uninstall-").empty());
    expect_installed();
}

TEST_F(RemovalProgramTest, WithoutADisplayTheTerminalIsAsked) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "needs script(1) for a terminal";
    install_the_build();
    // With the box file still set, the question would be answered from the environment and the
    // terminal never reached.
    unsetenv("OSTREL_TEST_SETUP_BOXES");
    const auto transcript = root.path() / "transcript";
    // The order matters: "n" must come first because it leaves everything installed, while "yes"
    // removes the program that the next round would need.
    for (const char* reply : {"n", "yes"}) {
        platform::ProcessSpec launch;
        launch.program = "/usr/bin/script";
        // The program's path reaches the shell of script(1) as a variable,
        // never as part of its command text.
        launch.args = {"-q", "-e", "-c", "exec \"$OSTREL_TEST_PROGRAM\" --uninstall", transcript.string()};
        launch.env_set = {"OSTREL_TEST_PROGRAM=" + installed_exe().string()};
        launch.env_remove = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.std_in = platform::StreamMode::Pipe;
        platform::RunOptions options;
        // script(1) passes its input on to the terminal it creates, so the reply arrives as if
        // typed. With -e it also returns the command's own exit status, which is what the check
        // below sees.
        options.stdin_bytes = std::string(reply) + "\n";
        auto ran = platform::run_process(launch, options);
        ASSERT_TRUE(ran.ok());
        EXPECT_EQ(ran->exit_code, 0) << reply;
        EXPECT_NE(read_text(transcript).find("[y/N]"), std::string::npos) << read_text(transcript);
        if (std::string(reply) == "n") {
            EXPECT_TRUE(names_starting_with(data_folder(), "uninstall-").empty());
            expect_installed();
        }
    }
    // Boxes are not recorded in this test, so helper_finished() cannot be used. The end of the
    // removal is recognised by the installed copy and the helper's file both being gone.
    ASSERT_TRUE(wait_until(
        [&] {
            return !std::filesystem::exists(installed_exe()) &&
                   names_starting_with(data_folder(), "uninstall-").empty();
        },
        "the installed copy and the helper's file gone"));
    EXPECT_FALSE(std::filesystem::exists(menu_shortcut()));
}

}  // namespace
