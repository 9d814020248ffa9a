// The install job, the desktop entries and removal with rollback, on real
// files in a temporary account. The program installed here is a small
// stand-in file; the real program's two-process removal is
// removal_program_test.cpp.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "installer/command_line.h"
#include "installer/desktop_entries.h"
#include "installer/dispatch.h"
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

// Exercises install and removal inside the test process and judges them by the files they leave. A
// typical fixture test prepares the temporary account, calls install_from with a source program,
// then checks the returned error text, the recorded step numbers and the folders on disk. Removal
// tests go on to remove_installation, sometimes with a replacement delete function that makes one
// path fail, so that the rollback can be observed. RunningCopyTest builds on the same fixture but
// uses a real executable, because those checks depend on a live process. Error texts are compared
// in full, system error number included.
constexpr const char* kLockBusy =
    "Another installation or removal may be running. Try again after it closes.\n\n"
    "lock acquisition failed because the operation would block";

// Uses lstat, so a link would report its own bits and not those of its target. The mask drops the
// file type and keeps the permission and set-id bits. A path that cannot be read gives 0, which
// fails a check for owner bits but passes a check that bits are absent, so pair the two.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Follows links and gives 0 when the path cannot be read. Two equal non-zero results for one path,
// taken before and after an operation, show that the file was not swapped for a newly created one.
ino_t inode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_ino;
}

class InstallerTest : public installer_testing::AccountFixture {
  protected:
    // The base SetUp has to run first, since the build folder is placed under the account's root.
    // The source gets mode 0755 because a later check expects the installed copy to be executable.
    void SetUp() override {
        AccountFixture::SetUp();
        build_exe = root.path() / "build" / "ostrel-companion";
        std::filesystem::create_directories(build_exe.parent_path());
        write_text(build_exe, "#!/bin/sh\necho build one\n");
        std::filesystem::permissions(build_exe, std::filesystem::perms(0755));
    }

    // Only the source varies between calls; the account folder and the destination are fixed.
    // Passing the installed copy as the source makes source and destination the same file, which
    // is how the tests ask for a repair.
    installer::InstallPaths paths_from(const std::filesystem::path& exe) const {
        return {exe, local, installer::installed_exe_path(local)};
    }

    // Clears the recorded steps first, so after a second install the vector holds that run's steps
    // alone. On a refused install it shows how far the job came: a refusal during the first step
    // leaves {0}.
    core::Result<void> install_from(const std::filesystem::path& exe, bool desktop_shortcut = true) {
        steps.clear();
        return installer::install(paths_from(exe), desktop_shortcut, [&](std::uint8_t s) { steps.push_back(s); });
    }

    // Removal is told its folders outright, here from the fixture's paths, so these tests do not
    // depend on what installer::desktop_dir() would work out at removal time.
    installer::RemovalFolders removal_folders() const { return {local, applications(), desktop()}; }

    std::filesystem::path build_exe;
    std::vector<std::uint8_t> steps;
};

TEST_F(InstallerTest, FreshAccountGetsTheCopyLaunchersIconAndEntry) {
    ASSERT_FALSE(installer::is_installed());
    auto installed = install_from(build_exe);
    ASSERT_TRUE(installed.ok()) << installed.error().message;

    // The step callback is expected once per step, in ascending order and without gaps. Whoever
    // shows progress from these numbers relies on that.
    EXPECT_EQ(steps, (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_TRUE(installer::is_installed());
    EXPECT_EQ(read_text(installed_exe()), read_text(build_exe));
    EXPECT_TRUE(platform::is_executable_file(installed_exe()));
    for (const auto& shortcut : {menu_shortcut(), desktop_shortcut()}) {
        // Reads the target back through the installer's own parser, the same reading that removal
        // tests use to tell whether a launcher starts the installed copy.
        EXPECT_EQ(installer::read_shortcut_target(shortcut), installed_exe()) << shortcut;
    }
    const std::string entry = read_text(installed_apps_entry());
    EXPECT_NE(entry.find("X-Ostrel-DisplayVersion=1.3.1\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"" + installed_exe().string() + "\" --uninstall\n"), std::string::npos);
    // The icon is compared byte for byte with the source tree's picture. OSTREL_SOURCE_DIR must be
    // set for the run, because a path cannot be built from the null pointer getenv returns
    // otherwise.
    EXPECT_EQ(read_text(installer::icon_path(local)),
              read_text(std::filesystem::path(std::getenv("OSTREL_SOURCE_DIR")) / "assets" / "emblem.png"));

    for (const auto& file : {menu_shortcut(), desktop_shortcut(), installed_apps_entry()}) {
        EXPECT_EQ(validation_errors(file), "") << file;
    }
    // The launchers are what a member reaches: they carry the removal, and
    // desktops start them only when their owner may execute them.
    for (const auto& launcher : {menu_shortcut(), desktop_shortcut()}) {
        const std::string text = read_text(launcher);
        EXPECT_NE(text.find("Actions=Uninstall;\n"), std::string::npos) << launcher;
        // Matches header, name and command as one run of text, so the order of the keys inside the
        // action group matters here, not only their presence.
        EXPECT_NE(text.find("[Desktop Action Uninstall]\nName=Uninstall\nExec=\"" + installed_exe().string() +
                            "\" --uninstall\n"),
                  std::string::npos)
            << launcher;
        // All three owner bits must be set, while the next check forbids writing by group and
        // others. Mode 0755 passes both; 0775 fails the second, since 0775 & 0022 is 0020.
        EXPECT_EQ(mode_of(launcher) & 0700, 0700u) << launcher;
        EXPECT_EQ(mode_of(launcher) & 0022, 0u) << launcher;
    }
    // Temporary files are written beside their destination under these prefixes and then take the
    // final name. After a successful install none may remain in the install, menu or desktop
    // folder.
    EXPECT_TRUE(names_starting_with(install_dir(), ".setup-").empty());
    EXPECT_TRUE(names_starting_with(applications(), ".ostrel-").empty());
    EXPECT_TRUE(names_starting_with(desktop(), ".ostrel-").empty());
}

TEST_F(InstallerTest, NewerBuildReplacesTheInstalledCopy) {
    ASSERT_TRUE(install_from(build_exe).ok());
    write_text(build_exe, "#!/bin/sh\necho build two\n");
    ASSERT_TRUE(install_from(build_exe).ok());
    EXPECT_EQ(read_text(installed_exe()), "#!/bin/sh\necho build two\n");
    EXPECT_TRUE(names_starting_with(install_dir(), ".setup-").empty());
}

// Source and destination are the same file here, so copying would mean replacing the program with
// itself. The entries are deleted beforehand to show that they are written anew and not merely
// left alone.
TEST_F(InstallerTest, RepairFromTheInstalledCopySkipsTheCopyAndRewritesTheEntries) {
    ASSERT_TRUE(install_from(build_exe).ok());
    const ino_t before = inode_of(installed_exe());
    std::filesystem::remove(menu_shortcut());
    std::filesystem::remove(desktop_shortcut());
    std::filesystem::remove(installed_apps_entry());

    auto repaired = install_from(installed_exe());
    ASSERT_TRUE(repaired.ok()) << repaired.error().message;
    // All four steps are still reported although the copy is skipped, so a progress display sees
    // the same sequence for a repair as for a first install.
    EXPECT_EQ(steps, (std::vector<std::uint8_t>{0, 1, 2, 3}));
    // Equal content would prove nothing, as a fresh copy has the same bytes. The unchanged inode
    // shows that the file itself was left in place.
    EXPECT_EQ(inode_of(installed_exe()), before);
    EXPECT_EQ(installer::read_shortcut_target(menu_shortcut()), installed_exe());
    EXPECT_EQ(installer::read_shortcut_target(desktop_shortcut()), installed_exe());
    EXPECT_TRUE(std::filesystem::exists(installed_apps_entry()));
}

TEST_F(InstallerTest, WithoutTheDesktopOptionOnlyTheMenuHasALauncher) {
    ASSERT_TRUE(install_from(build_exe, false).ok());
    EXPECT_TRUE(std::filesystem::exists(menu_shortcut()));
    // Checks the folder and not just the launcher: with the option off, the install must not even
    // create a desktop folder the account did not have.
    EXPECT_FALSE(std::filesystem::exists(desktop()));
}

TEST_F(InstallerTest, DesktopThatIsTheMenuFolderGetsOneLauncher) {
    std::filesystem::create_directories(home / ".config");
    write_text(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + applications().string() + "/\"\n");
    ASSERT_TRUE(install_from(build_exe).ok());
    // Appending an empty component yields a trailing slash. Path comparison is lexical, so
    // "applications/" and "applications" are unequal, and this pins that the slash from
    // user-dirs.dirs is kept. Code that compares the desktop with the menu folder has to allow for
    // it.
    EXPECT_EQ(installer::desktop_dir().value(), applications() / "");
}

TEST_F(InstallerTest, DesktopTurnedOffGetsNoLauncher) {
    std::filesystem::create_directories(home / ".config");
    // In user-dirs.dirs, a desktop set to the home folder itself is the convention for having no
    // desktop folder.
    write_text(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    ASSERT_TRUE(install_from(build_exe).ok());
    // The call succeeds and holds an empty optional: "no desktop" is a valid answer, distinct from
    // an error. The install therefore goes on and writes the menu launcher only.
    EXPECT_EQ(installer::desktop_dir().value(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(menu_shortcut()));
    // Two wrong fallbacks are ruled out: putting the launcher straight into the home folder, as a
    // literal reading of the setting would, and creating the default desktop folder anyway.
    EXPECT_FALSE(std::filesystem::exists(home / "Ostrel Companion.desktop"));
    EXPECT_TRUE(std::filesystem::exists(menu_shortcut()));
    EXPECT_FALSE(std::filesystem::exists(desktop()));
}

TEST_F(InstallerTest, LinkAtTheInstallFolderIsRefusedAndNothingIsCopied) {
    const auto elsewhere = root.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(local / "Programs");
    // The link leads to a real, writable folder, so a copy that followed it would succeed. Only a
    // check on the link itself can refuse it, and the folder it leads to must still be empty
    // afterwards.
    std::filesystem::create_directory_symlink(elsewhere, install_dir());

    auto installed = install_from(build_exe);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().message,
              "Could not use " + install_dir().string() + ": Expected a directory with no redirection");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // Step 0 was reported and step 1 was not, so the refusal falls before the later steps, and no
    // launcher was written that would point at a program that is not there.
    EXPECT_EQ(steps, (std::vector<std::uint8_t>{0}));
    EXPECT_FALSE(std::filesystem::exists(menu_shortcut()));
}

TEST_F(InstallerTest, HeldSetupLockRefusesInstallAndRemoval) {
    // The result stays in a local variable to the end of the test, so that whatever owns the lock
    // outlives both attempts below.
    auto held = installer::acquire_setup_lock(local);
    ASSERT_TRUE(held.ok()) << held.error().message;

    auto installed = install_from(build_exe);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().message, kLockBusy);
    // The lock is taken before the install folder is created, so a refused install leaves no trace
    // of it.
    EXPECT_FALSE(std::filesystem::exists(install_dir()));

    // The lock is not re-entrant: a second request from the same process is refused at once, like
    // one from elsewhere, and does not wait. Code already holding it must not ask for it again.
    auto second = installer::acquire_setup_lock(local);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, kLockBusy);
}

TEST_F(InstallerTest, FailedReplaceLeavesNoTemporaryCopy) {
    // A folder standing at the installed copy's name cannot be replaced.
    std::filesystem::create_directories(installed_exe() / "in the way");
    auto installed = install_from(build_exe);
    // The copy to a temporary name can succeed and the failure comes only when it should take the
    // final name. That is the point where a leftover could stay behind, hence the check for
    // .setup- names.
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().message,
              "Could not replace the installed copy. Close Ostrel Companion and run Setup again.\n\n"
              "Is a directory (os error 21)");
    EXPECT_EQ(names_starting_with(install_dir(), ".setup-"), std::vector<std::string>{});
    // Something exists at the installed path, yet it is a folder. Being installed requires more
    // than the name being taken.
    EXPECT_FALSE(installer::is_installed());
}

TEST_F(InstallerTest, LauncherTargetsSurviveTheDesktopEntryQuoting) {
    // Each name holds something with a meaning in an Exec value: spaces separate arguments,
    // quotes, backslashes, dollars and backquotes need escaping within quotes, and a percent sign
    // starts a field code. "%u" in particular must come back as text and not be dropped as a code.
    const std::vector<std::string> names = {
        "plain", "two words", "quote\"mark", "dollar$HOME", "back\\slash", "per%cent %u", "back`tick", "tab\there",
    };
    for (const auto& name : names) {
        const auto folder = root.path() / name;
        const auto target = folder / "ostrel-companion";
        std::filesystem::create_directories(folder);
        const auto shortcut = root.path() / "launcher.desktop";
        // The same launcher path is used in each round, so from the second round on this also
        // covers replacing an existing launcher.
        auto created = installer::create_shortcut(shortcut, target);
        ASSERT_TRUE(created.ok()) << name << ": " << created.error().message;
        EXPECT_EQ(installer::read_shortcut_target(shortcut), target) << name;
        // Reading the target back is not enough, since writer and reader could share a mistake.
        // The validator gives an independent opinion on the written file.
        EXPECT_EQ(validation_errors(shortcut), "") << name;
    }
    EXPECT_TRUE(names_starting_with(root.path(), ".ostrel-").empty());
}

TEST_F(InstallerTest, PathThatCannotBeWrittenInADesktopEntryIsRefused) {
    const auto shortcut = root.path() / "launcher.desktop";
    write_text(shortcut, "kept");
    // The byte 0xff cannot occur in UTF-8, which desktop entries must be written in. The file
    // already at that path has to keep its content, so the refusal must come before anything is
    // overwritten.
    auto created = installer::create_shortcut(shortcut, std::filesystem::path("/tmp/bad\xff/ostrel-companion"));
    ASSERT_FALSE(created.ok());
    EXPECT_TRUE(created.error().message.starts_with("Could not create the shortcut at " + shortcut.string() + ": "));
    EXPECT_EQ(read_text(shortcut), "kept");
}

TEST_F(InstallerTest, OtherProgramsLaunchersAreReadButNeverOurs) {
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> target;
    };
    // The first row drops the arguments and field codes after the program, and the second allows
    // spaces around the equals sign and inside a quoted path. In the third, Exec stands in an
    // action group, which does not count as the entry's own command.
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nType=Application\nExec=firefox %u\n", std::filesystem::path("firefox")},
        {"[Desktop Entry]\nExec = \"/opt/a b/run\" --flag\n", std::filesystem::path("/opt/a b/run")},
        {"[Desktop Action New]\nExec=/bin/other\n", std::nullopt},
        {"not a desktop entry at all", std::nullopt},
    };
    const auto file = root.path() / "other.desktop";
    for (const auto& c : cases) {
        write_text(file, c.text);
        EXPECT_EQ(installer::read_shortcut_target(file), c.target) << c.text;
    }
    EXPECT_EQ(installer::read_shortcut_target(root.path() / "missing.desktop"), std::nullopt);
    // Paths are compared with regard to case, so /HOME/x and /home/x are different programs and a
    // launcher for one is not taken for the other's.
    EXPECT_FALSE(installer::is_our_target("/HOME/x/ostrel-companion", "/home/x/ostrel-companion"));
}

TEST_F(InstallerTest, RemovalTakesOursAndKeepsTheRest) {
    ASSERT_TRUE(install_from(build_exe).ok());
    // A launcher of the same name that starts something else, another
    // program's entry and the member's data.
    write_text(desktop_shortcut(), "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n");
    write_text(applications() / "other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
    write_text(data_folder() / "settings.json", "{}\n");

    // Ownership is decided by what a launcher starts, not by its file name. The desktop launcher
    // still has our name but now starts /usr/bin/other, so it stays, while the untouched menu
    // launcher goes.
    auto removed = installer::remove_installation(installed_exe(), removal_folders());
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    EXPECT_FALSE(std::filesystem::exists(installed_exe()));
    EXPECT_FALSE(std::filesystem::exists(menu_shortcut()));
    EXPECT_FALSE(std::filesystem::exists(installed_apps_entry()));
    EXPECT_FALSE(std::filesystem::exists(installer::icon_path(local)));
    EXPECT_TRUE(std::filesystem::exists(desktop_shortcut()));
    EXPECT_TRUE(std::filesystem::exists(applications() / "other.desktop"));
    EXPECT_EQ(read_text(data_folder() / "settings.json"), "{}\n");
    EXPECT_FALSE(installer::is_installed());
}

TEST_F(InstallerTest, RemovalOfAMissingExecutableStillClearsTheEntries) {
    ASSERT_TRUE(install_from(build_exe).ok());
    std::filesystem::remove(installed_exe());
    // A program that is already gone counts as removed and is not an error. Otherwise an account
    // whose program was deleted by hand could not get rid of its launchers.
    auto removed = installer::remove_installation(installed_exe(), removal_folders());
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    EXPECT_FALSE(std::filesystem::exists(menu_shortcut()));
    EXPECT_FALSE(std::filesystem::exists(desktop_shortcut()));
    EXPECT_FALSE(std::filesystem::exists(installed_apps_entry()));
}

TEST_F(InstallerTest, ExecutableThatWillNotGoPutsEntryAndLaunchersBack) {
    ASSERT_TRUE(install_from(build_exe).ok());
    int attempts = 0;
    // A delete function reports an error number, and this one fails for the program alone and
    // passes other paths to the real one. Both returns must have the same type, int, for the
    // lambda to compile.
    auto busy_executable = [&](const std::filesystem::path& path) {
        if (path == installed_exe()) {
            ++attempts;
            return EBUSY;
        }
        return installer::remove_file_now(path);
    };
    auto removed = installer::remove_installation(installed_exe(), removal_folders(), busy_executable);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().message,
              "Could not remove Ostrel Companion. Close the app and try again.\n\n"
              "Device or resource busy (os error 16)");
    // Deleting the program is tried 15 times before giving up, which leaves time for a closing
    // copy to end. Changing the retry count or its schedule means changing this number.
    EXPECT_EQ(attempts, 15);
    EXPECT_TRUE(std::filesystem::exists(installed_exe()));
    // By the time the program refuses to go, its launchers, entry and icon have already been
    // deleted, as IconAndEntriesGoBeforeTheProgram shows. Finding them here means they were
    // written back, not that they were skipped.
    EXPECT_EQ(installer::read_shortcut_target(menu_shortcut()), installed_exe());
    EXPECT_EQ(installer::read_shortcut_target(desktop_shortcut()), installed_exe());
    EXPECT_EQ(validation_errors(installed_apps_entry()), "");
    EXPECT_TRUE(std::filesystem::exists(installer::icon_path(local)));
}

TEST_F(InstallerTest, LauncherThatWillNotGoPutsTheEarlierOneBack) {
    ASSERT_TRUE(install_from(build_exe).ok());
    auto stuck_desktop = [&](const std::filesystem::path& path) {
        // The menu launcher can be deleted and the desktop one cannot, so the failure falls
        // between two deletions. The one already gone must return, and the program must not have
        // been touched.
        return path == desktop_shortcut() ? EACCES : installer::remove_file_now(path);
    };
    auto removed = installer::remove_installation(installed_exe(), removal_folders(), stuck_desktop);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().message,
              "Could not remove " + desktop_shortcut().string() + ": Permission denied (os error 13)");
    EXPECT_EQ(installer::read_shortcut_target(menu_shortcut()), installed_exe());
    EXPECT_TRUE(std::filesystem::exists(installed_apps_entry()));
    EXPECT_TRUE(std::filesystem::exists(installed_exe()));
}

TEST(InstallerNames, HelperCopiesAreKnownByTheirNames) {
    // The UUID may be hyphenated, 32 bare digits, in braces or with a urn:uuid: prefix, its case
    // ignored, as is that of a final .exe. The prefix "uninstall-" is matched exactly. One refused
    // name has 35 characters instead of 36; another has 36, but lacks the first hyphen and gains
    // one at the end.
    const std::map<std::string, bool> names = {
        {"uninstall-0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"uninstall-0F8FAD5BD9CB469FA16570867728950E", true},
        {"uninstall-{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
        {"uninstall-URN:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"uninstall-0f8fad5b-d9cb-469f-a165-70867728950e.EXE", true},
        {"uninstall-0f8fad5b-d9cb-469f-a165-70867728950e.txt", false},
        {"uninstall-0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"uninstall-0f8fad5bd9cb-469f-a165-70867728950e-", false},
        {"uninstall-not-a-uuid", false},
        {"Uninstall-0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"ostrel-companion", false},
    };
    for (const auto& [name, helper] : names) EXPECT_EQ(installer::is_uninstall_helper_name(name), helper) << name;
}

TEST(InstallerCommandLine, OnlyTheExactSwitchesAloneAreTheInstallers) {
    const std::vector<std::vector<std::string_view>> application_runs = {
        {},
        {"--UNINSTALL"},
        {"-uninstall"},
        {"/uninstall"},
        {"--uninstall=yes"},
        {"--uninstall", "--finish-uninstall"},
        {"--finish-uninstall", "extra"},
        {"--no-desktop"},
    };
    for (const auto& args : application_runs) {
        // An empty optional means that the arguments are not the installer's and the application
        // should start normally. No temporary account is set up here, so the two valid switches
        // are left out: they would act on the real one.
        EXPECT_EQ(installer::run_installer_command(args), std::nullopt) << ::testing::PrintToString(args);
    }
}

TEST_F(InstallerTest, PlainFolderChecksTellMissingFromRedirected) {
    auto missing = installer::check_plain_directory_if_present(local / "Programs" / "Ostrel Companion");
    ASSERT_FALSE(missing.ok());
    // A missing folder is told apart by ENOENT in the system code, so that callers can treat "not
    // there yet" differently from "there but unusable".
    EXPECT_EQ(missing.error().system_code, ENOENT);

    std::filesystem::create_directories(root.path() / "real");
    std::filesystem::create_directory_symlink(root.path() / "real", root.path() / "link");
    write_text(root.path() / "file", "");
    // The link leads to a proper folder and is refused all the same, with the text a plain file
    // gets. The check therefore looks at the path itself and does not follow it.
    for (const char* name : {"link", "file"}) {
        auto checked = installer::check_plain_directory_if_present(root.path() / name);
        ASSERT_FALSE(checked.ok()) << name;
        EXPECT_EQ(checked.error().message, "Expected a directory with no redirection") << name;
    }
    EXPECT_TRUE(installer::check_plain_directory_if_present(root.path() / "real").ok());
}

TEST_F(InstallerTest, FileInAFoldersPlaceIsAFolderThatCannotBeUsed) {
    struct Case {
        std::filesystem::path file;
        std::string message;
    };
    // Two kinds of refusal meet here. The program's folders must be plain directories and report
    // the no-redirection text, whereas the menu and desktop folders report the system's error 20.
    const std::vector<Case> cases = {
        {local / "Programs", "Could not use " + (local / "Programs").string() + ": " + installer::kNoRedirection},
        {install_dir(), "Could not use " + install_dir().string() + ": " + installer::kNoRedirection},
        {applications(), "Could not use " + applications().string() + ": Not a directory (os error 20)"},
        {desktop(), "Could not use " + desktop().string() + ": Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        // Clears what the previous round left, including the blocking file, so that one obstacle
        // is tested at a time. remove_all accepts a file, a folder or nothing at these paths.
        std::filesystem::remove_all(local / "Programs");
        std::filesystem::remove_all(applications());
        std::filesystem::remove_all(desktop());
        std::filesystem::create_directories(c.file.parent_path());
        write_text(c.file, "a file");
        auto installed = install_from(build_exe);
        ASSERT_FALSE(installed.ok()) << c.file;
        EXPECT_EQ(installed.error().message, c.message);
        EXPECT_EQ(read_text(c.file), "a file");
    }
}

TEST_F(InstallerTest, RemovalTakesAwayTheFoldersInstallsMadeAndKeepsTheMembers) {
    // The member's own empty desktop stays; everything an install made goes
    // once empty, over an install and a repair.
    std::filesystem::create_directories(desktop());
    std::filesystem::create_directories(data_folder());
    write_text(data_folder() / "settings.json", "{}\n");
    // Taken after the desktop and data folders were made, so both count as the member's own and
    // have to survive, the desktop even though it is empty again after removal.
    const auto before = listing(home);

    ASSERT_TRUE(install_from(build_exe).ok());
    // The folders all exist by now, so this second install creates none of them. Removal must
    // still take away those the first install made, which a record rewritten from scratch by the
    // repair would lose.
    ASSERT_TRUE(install_from(installed_exe()).ok());
    // Something the member put beside our icon keeps that folder.
    const auto theirs = local / "icons" / "hicolor" / "48x48" / "apps" / "theirs.png";
    std::filesystem::create_directories(theirs.parent_path());
    write_text(theirs, "png");

    auto removed = installer::remove_installation(installed_exe(), removal_folders());
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    // This remove is not recursive: it accepts an absent folder but throws if one still has
    // content, so a file left beside the program would fail the test here.
    std::filesystem::remove(install_dir());
    auto after = listing(home);
    // The setup lock is never deleted; it lives among the member's data.
    after.erase(".local/share/Ostrel Companion/setup.lock");
    std::set<std::string> expected = before;
    // The icon folders were made by an install, but theirs.png keeps the whole chain above it from
    // being empty. They are therefore expected in addition to what stood before.
    for (const char* path :
         {".local/share/icons", ".local/share/icons/hicolor", ".local/share/icons/hicolor/48x48",
          ".local/share/icons/hicolor/48x48/apps", ".local/share/icons/hicolor/48x48/apps/theirs.png"})
        expected.insert(path);
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(std::filesystem::is_directory(desktop()));
}

TEST_F(InstallerTest, IconAndEntriesGoBeforeTheProgram) {
    ASSERT_TRUE(install_from(build_exe).ok());
    std::vector<std::string> left_when_the_program_went;
    // Looks at the disk at the moment the program is about to be deleted and then lets the real
    // deletion proceed. If the program went first, an interruption would leave launchers that
    // start nothing.
    auto watching = [&](const std::filesystem::path& path) {
        if (path == installed_exe()) {
            for (const auto& file :
                 {menu_shortcut(), desktop_shortcut(), installed_apps_entry(), installer::icon_path(local)})
                if (std::filesystem::exists(file)) left_when_the_program_went.push_back(file.string());
        }
        return installer::remove_file_now(path);
    };
    auto removed = installer::remove_installation(installed_exe(), removal_folders(), watching);
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    EXPECT_EQ(left_when_the_program_went, std::vector<std::string>{});
}

// The stand-in program installed and kept running as a member's open copy.
class RunningCopyTest : public InstallerTest {
  protected:
    void SetUp() override {
        InstallerTest::SetUp();
        stand_in = root.path() / "build" / "stand-in";
        // A real executable is needed in place of the shell script the base fixture writes: a
        // running script's process image is its interpreter, so the installed file would be
        // neither busy nor found among running programs.
        std::filesystem::copy_file(OSTREL_INSTALLER_STAND_IN, stand_in);
        ASSERT_TRUE(install_from(stand_in).ok());
    }

    platform::ChildProcess start_installed_copy() {
        platform::ProcessSpec launch;
        launch.program = installed_exe();
        launch.std_in = platform::StreamMode::Pipe;
        auto child = platform::ChildProcess::start(launch);
        EXPECT_TRUE(child.ok());
        // A started child may not have loaded the new program yet, so this waits until the process
        // list shows it. These are EXPECT checks because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(wait_until([&] { return !platform::processes_running(installed_exe()).empty(); },
                               "the installed copy running"));
        return std::move(child).value();
    }

    std::filesystem::path stand_in;
};

TEST_F(RunningCopyTest, InstallOverARunningCopyIsRefusedAndRemovalPutsEverythingBack) {
    auto running = start_installed_copy();
    const std::string installed_bytes = read_text(installed_exe());

    // An update while the copy runs: refused as the Part's failed replace.
    auto updated = install_from(build_exe);
    // Linux lets a running program's file be renamed over, so the refusal has to come from the
    // installer's own test for a busy file. Dropping that test would let the update through under
    // an open copy.
    ASSERT_FALSE(updated.ok());
    EXPECT_EQ(updated.error().message,
              "Could not replace the installed copy. Close Ostrel Companion and run Setup again.\n\n"
              "Text file busy (os error 26)");
    EXPECT_EQ(read_text(installed_exe()), installed_bytes);
    EXPECT_TRUE(names_starting_with(install_dir(), ".setup-").empty());
    // A repair from the installed copy itself copies nothing and goes through.
    EXPECT_TRUE(install_from(installed_exe()).ok());

    // Removal while it runs: refused after the retries, everything back.
    auto removed = installer::remove_installation(installed_exe(), removal_folders());
    // Deleting a running program's file is likewise allowed by the system. The refusal comes from
    // the installer, and it must put back the launchers, entry and icon that went before.
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().message,
              "Could not remove Ostrel Companion. Close the app and try again.\n\nText file busy (os error 26)");
    EXPECT_EQ(read_text(installed_exe()), installed_bytes);
    EXPECT_EQ(installer::read_shortcut_target(menu_shortcut()), installed_exe());
    EXPECT_EQ(installer::read_shortcut_target(desktop_shortcut()), installed_exe());
    EXPECT_EQ(validation_errors(installed_apps_entry()), "");
    EXPECT_TRUE(std::filesystem::exists(installer::icon_path(local)));

    // Once it has ended, both go through.
    running.close_stdin();
    // Closing the input only asks the copy to end; waiting makes sure it has. Without the wait,
    // the install that follows could still find the program busy.
    ASSERT_EQ(running.wait().value(), 0);
    ASSERT_TRUE(install_from(build_exe).ok());
    EXPECT_EQ(read_text(installed_exe()), read_text(build_exe));
    auto removed_later = installer::remove_installation(installed_exe(), removal_folders());
    ASSERT_TRUE(removed_later.ok()) << removed_later.error().message;
    EXPECT_FALSE(std::filesystem::exists(installed_exe()));
}

TEST_F(RunningCopyTest, KilledRunsLeftoversAreSweptButARunningHelperIsKept) {
    const auto uuid = [] { return core::Uuid::random_v4().hyphenated(); };
    const std::vector<std::filesystem::path> stale = {
        install_dir() / (".setup-" + uuid()),
        install_dir() / (".ostrel-" + uuid() + ".tmp"),
        applications() / (".ostrel-" + uuid() + ".tmp"),
        desktop() / (".ostrel-" + uuid() + ".tmp"),
        installer::icon_path(local).parent_path() / (".ostrel-" + uuid() + ".tmp"),
        data_folder() / ("uninstall-" + uuid()),
    };
    for (const auto& file : stale) write_text(file, "partial copy");
    // Names that only look like ours, a link, and a helper that still runs.
    const std::vector<std::filesystem::path> kept = {
        install_dir() / ".setup-notes",
        install_dir() / (".setup-" + uuid() + ".bak"),
        data_folder() / "uninstall-later",
        data_folder() / ("Uninstall-" + uuid()),
    };
    for (const auto& file : kept) write_text(file, "someone's");
    const auto link = data_folder() / ("uninstall-" + uuid());
    // The name is that of a valid helper, but the file is a link. Such a link is neither followed
    // nor removed, and the check uses is_symlink because exists() would answer for its target.
    std::filesystem::create_symlink(build_exe, link);
    const auto running_helper = data_folder() / ("uninstall-" + uuid());
    std::filesystem::copy_file(stand_in, running_helper);
    platform::ProcessSpec launch;
    launch.program = running_helper;
    launch.std_in = platform::StreamMode::Pipe;
    auto helper = platform::ChildProcess::start(launch);
    ASSERT_TRUE(helper.ok());
    // The helper must be seen running before the install sweeps, or its file would rightly look
    // like a leftover and be deleted.
    ASSERT_TRUE(wait_until([&] { return !platform::processes_running(running_helper).empty(); }, "the helper running"));

    ASSERT_TRUE(install_from(build_exe).ok());
    for (const auto& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(running_helper));
    helper->close_stdin();
    EXPECT_EQ(helper->wait().value(), 0);
}

TEST(InstallerPaths, DesktopFolderIsReadFromUserDirsWithoutAShell) {
    // The home path itself holds a quote, a dollar sign and backquotes. It must be put in for
    // $HOME as plain text, and none of its characters may be interpreted again.
    const std::filesystem::path home = "/home/o\"d$d`id`";
    struct Case {
        std::string text;
        std::optional<std::filesystem::path> desktop;
    };
    // Within the quotes a backslash makes the next character literal, so a\"b\\c$(x) becomes
    // a"b\c$(x) with the substitution left as text. When the key occurs twice the last one wins,
    // as "two" shows. $HOMEX is another variable, not $HOME followed by X.
    const std::vector<Case> cases = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home / "Desktop"},
        {"# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n  XDG_DESKTOP_DIR = \"$HOME/Bureau\"\n", home / "Bureau"},
        {"XDG_DESKTOP_DIR=\"/srv/desk top\"\n", std::filesystem::path("/srv/desk top")},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\\\\c$(x)\"\n", home / "a\"b\\c$(x)"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
        {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n", home / "two"},
        // Not the format: a relative path, a variable other than $HOME, no
        // closing quote, no quotes.
        {"XDG_DESKTOP_DIR=\"Desktop\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOMEX/Desktop\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$USER/Desktop\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\n", std::nullopt},
        {"XDG_DESKTOP_DIR=$HOME/Desktop\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(installer::desktop_from_user_dirs(c.text, home), c.desktop) << c.text;
}

TEST_F(InstallerTest, HomeWithDollarsAndBackquotesGetsItsOwnDesktop) {
    // A shell would run both substitutions and read the desktop as
    // <root>/od/Desktop, a folder outside the home; with and without a
    // user-dirs.dirs naming it.
    const auto odd_home = root.path() / "o$(true)d`true`";
    std::filesystem::create_directories(odd_home / ".config");
    // Only the desktop lookup moves to the new home. The program still goes to the fixture's
    // account folder, which is passed explicitly, so the launcher's target is the usual installed
    // copy.
    setenv("HOME", odd_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (odd_home / ".config").c_str(), 1);
    // The first round has no user-dirs.dirs and tests the default of Desktop under the home. The
    // second adds the file, and both must give the same folder.
    for (bool named : {false, true}) {
        if (named) write_text(odd_home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        EXPECT_EQ(installer::desktop_dir().value(), odd_home / "Desktop") << named;
        ASSERT_TRUE(install_from(build_exe).ok());
        EXPECT_EQ(installer::read_shortcut_target(odd_home / "Desktop" / "Ostrel Companion.desktop"), installed_exe());
        EXPECT_FALSE(std::filesystem::exists(root.path() / "od"));
    }
}

TEST(InstallerCommandLine, SetupFromAReplacedImageStartsTheInstalledCopy) {
    const std::filesystem::path installed = "/home/m/.local/share/Programs/Ostrel Companion/ostrel-companion";
    // Linux adds " (deleted)" to the reported path of a running program whose file was replaced.
    // The ending is dropped only if the rest is exactly the installed copy; for another path it
    // stays, since a file may really bear that name.
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>> cases = {
        {installed.string() + " (deleted)", installed},
        {installed, installed},
        {"/home/m/build/ostrel-companion", "/home/m/build/ostrel-companion"},
        {"/home/m/build/ostrel-companion (deleted)", "/home/m/build/ostrel-companion (deleted)"},
    };
    for (const auto& [image, program] : cases)
        EXPECT_EQ(installer::setup_program_for(image, installed), program) << image;
}

}  // namespace
