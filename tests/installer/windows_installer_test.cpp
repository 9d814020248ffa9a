// Installation, repair and removal on Windows (under Wine), in a private
// folder that stands in for the known folders, with the real shell links
// and the current user's Uninstall key.

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "installer/dispatch.h"
#include "installer/install_job.h"
#include "installer/install_paths.h"
#include "installer/removal.h"
#include "installer/setup_paint.h"
#include "installer/windows_entries.h"
#include "platform/fs.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::wait_until;
using testing_support::write_text;

// The last thing a successful removal says. The --uninstall process can end before the removal
// does, so the tests wait for this text in boxes.txt.
constexpr const char* kRemovedNotice = "Ostrel Companion was removed. Your clips and settings are still available.";

// A build path as Wine sees it: the host's root is drive Z.
fs::path host_path(const char* path) {
    std::string text(path);
    // For example, /build/x.exe becomes Z:/build/x.exe; a path that does not start with a slash,
    // such as one with a drive letter, is left as it is.
    if (!text.empty() && text.front() == '/') text = "Z:" + text;
    return platform::path_from_utf8(text);
}

// Changes this process's own environment, which both the installer code called in-process and the
// programs started by Process then see. A failed ASSERT returns from this helper, not from the
// test.
void set_env(const wchar_t* name, const std::wstring& value) { ASSERT_EQ(_wputenv_s(name, value.c_str()), 0); }

// Gives nullopt when the key or value is missing, when the value is not REG_SZ, or when its text
// does not fit in the buffer. The right type is therefore part of each comparison.
std::optional<std::wstring> registry_string(const wchar_t* value) {
    wchar_t buffer[2048];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, installer::kUninstallKey, value, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

// The counterpart for REG_DWORD; a text value gives nullopt here, as a number does in
// registry_string.
std::optional<DWORD> registry_number(const wchar_t* value) {
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, installer::kUninstallKey, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

// Any failure to open counts as absent. The handle is closed at once, since a deleted key goes
// away fully only when its last handle is closed.
bool key_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, installer::kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value names the key holds, in order.
std::set<std::wstring> value_names() {
    std::set<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, installer::kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    // Values are numbered from 0 without gaps, so the first failing index ends the list.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Set anew on each round: the call replaces it with the length of the name found, and the
        // next name might not fit in that.
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.insert(name);
    }
    RegCloseKey(key);
    return names;
}

// The ProductVersion text of a program's version resource.
std::string file_version(const fs::path& program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, data.data())) return {};
    wchar_t* text = nullptr;
    UINT length = 0;
    // text points into data, which must stay alive until the string has been built.
    if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\040904b0\\ProductVersion", reinterpret_cast<void**>(&text),
                        &length) ||
        length == 0)
        return {};
    // length counts the closing null: 1.3.1 comes back with length 6, of which 5 characters are
    // kept.
    return platform::path_to_utf8(fs::path(std::wstring(text, length - 1)));
}

// Every path under `folder`, relative to it.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> found;
    std::error_code ec;
    // With an error code in place of exceptions, a missing folder gives an empty set and a failure
    // on the way ends the walk.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        found.insert(platform::path_to_utf8(fs::relative(it->path(), folder)));
    }
    return found;
}

// A file's bytes, shown by their size and first differing place only.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};
// GoogleTest finds this by the argument's type. Without it a failed comparison would dump the
// contents of two programs into the log.
void PrintTo(const Bytes& bytes, std::ostream* out) { *out << bytes.data.size() << " bytes"; }
Bytes bytes_of(const fs::path& file) { return {read_text(file)}; }

// A started program, ended (and waited for) when the object goes.
class Process {
  public:
    // Starts the program with the test's own environment. A failure is not reported here:
    // m_process stays null, so started() has to be asked before the other methods are of use.
    Process(const fs::path& program, const std::vector<std::wstring>& args) {
        // The program's path is quoted because it may contain spaces, as in Ostrel Companion. The
        // arguments go in unquoted and so must not contain any.
        std::wstring line = L"\"" + program.wstring() + L"\"";
        for (const auto& arg : args) line += L" " + arg;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // CreateProcessW may write into the command line, hence line.data() and not a constant.
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (m_process == nullptr) return;
        // Ends what is still running, then waits without limit, because TerminateProcess returns
        // before the process is gone and its program file stays locked until then. The test's
        // folder, a fixture member, is deleted after this.
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 9);
        WaitForSingleObject(m_process, INFINITE);
        CloseHandle(m_process);
    }
    bool started() const { return m_process != nullptr; }
    bool ended() const { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }
    // Meaningful after ended(); for a running process Windows gives STILL_ACTIVE, 259, instead.
    DWORD exit_code() const {
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return code;
    }
    // Asks for the end and returns at once; wait for ended() before relying on released files or
    // locks.
    void kill() { TerminateProcess(m_process, 9); }

  private:
    HANDLE m_process = nullptr;
};

// Gives each test an account of its own in a temporary folder: known folders, message boxes and
// PowerShell are redirected through environment variables that started programs inherit. The
// Uninstall key is the exception: it is the real one of the current user, shared by all tests
// here, so these tests must not run side by side.
class WindowsInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        // The shell links are read and written through COM in this process, which must be set up
        // on this thread first.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The known folders of a fresh account, in our private folder.
        set_env(L"OSTREL_TEST_KNOWN_FOLDERS", root.path().wstring());
        // Message boxes go to this file as text, where boxes() reads them, instead of waiting for
        // a click.
        set_env(L"OSTREL_TEST_SETUP_BOXES", (root.path() / "boxes.txt").wstring());
        set_env(L"OSTREL_TEST_POWERSHELL", host_path(OSTREL_POWERSHELL_STAND_IN).wstring());
        set_env(L"OSTREL_TEST_POWERSHELL_LOG", (root.path() / "powershell.log").wstring());
        // Only the folders an account would have. The install folder and the data folder are left
        // out, since making them is the installer's job.
        for (const auto& folder : {local(), start_menu(), desktop()}) fs::create_directories(folder);
        // An earlier run that broke off may have left the key behind; without this, key_exists()
        // would start out true.
        ASSERT_TRUE(installer::delete_installed_app_entry().ok());
        program = host_path(OSTREL_INSTALLER_PROGRAM);
    }
    void TearDown() override {
        (void)installer::delete_installed_app_entry();
        CoUninitialize();
    }

    fs::path local() const { return root.path() / "LocalAppData"; }
    fs::path start_menu() const { return root.path() / "Programs"; }
    fs::path desktop() const { return root.path() / "Desktop"; }
    // Holds the user's settings and clips, the setup lock and the removal's helper copy, and stays
    // when the program goes. It is not install_dir(), which has the same name but lies under
    // Programs.
    fs::path data_folder() const { return local() / "Ostrel Companion"; }
    fs::path install_dir() const { return local() / "Programs" / "Ostrel Companion"; }
    fs::path installed_exe() const { return install_dir() / "ostrel-companion.exe"; }
    fs::path menu_shortcut() const { return start_menu() / "Ostrel Companion.lnk"; }
    fs::path desktop_shortcut() const { return desktop() / "Ostrel Companion.lnk"; }
    // Installing from installed_exe() itself is the repair case: source and destination are then
    // the same file.
    installer::InstallPaths paths_from(const fs::path& exe) const { return {exe, local(), installed_exe()}; }

    // Runs the job inside the test process and returns the steps it reported, also when it failed.
    // With error given, the outcome is left to the caller, and an empty text means success;
    // without it, a failed job fails the test.
    std::vector<std::uint8_t> install(const fs::path& from, bool with_desktop, std::string* error = nullptr) {
        std::vector<std::uint8_t> steps;
        auto result = installer::install(paths_from(from), with_desktop, [&](std::uint8_t s) { steps.push_back(s); });
        if (error)
            *error = result ? "" : result.error().message;
        else
            EXPECT_TRUE(result.ok()) << result.error().message;
        return steps;
    }

    std::string boxes() const { return read_text(root.path() / "boxes.txt"); }

    installer::RemovalFolders removal_folders() const { return {local(), start_menu(), desktop()}; }

    testing_support::TempDir root;
    fs::path program;
};

// One pass through the whole life of an installation. The listing before is compared with the one
// after, so files left behind and files wrongly deleted both show.
TEST_F(WindowsInstall, InstallRepairAndRemoveLeaveOnlyTheMembersFiles) {
    // The member's files, and others' files beside ours.
    fs::create_directories(data_folder() / "Clips");
    write_text(data_folder() / "settings.json", "{}\n");
    write_text(data_folder() / "Clips" / "clip.mp4", "clip");
    write_text(start_menu() / "Other.lnk", "not ours");
    write_text(desktop() / "notes.txt", "the member's");
    fs::create_directories(local() / "Programs" / "Other");
    write_text(local() / "Programs" / "Other" / "sentinel.txt", "another program's");
    const auto before = listing(root.path());
    ASSERT_FALSE(key_exists());

    // One report for each step, in order and without gaps.
    EXPECT_EQ(install(program, true), (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(bytes_of(installed_exe()), bytes_of(program));
    for (const auto& shortcut : {menu_shortcut(), desktop_shortcut()}) {
        const auto target = installer::read_shortcut_target(shortcut);
        ASSERT_TRUE(target.has_value()) << platform::path_to_utf8(shortcut);
        EXPECT_TRUE(installer::is_our_target(*target, installed_exe())) << platform::path_to_utf8(*target);
    }
    EXPECT_EQ(registry_string(L"DisplayName"), L"Ostrel Companion");
    EXPECT_EQ(registry_string(L"DisplayVersion"), L"1.3.1");
    EXPECT_EQ(registry_string(L"Publisher"), L"Ostrel Zozovazi");
    EXPECT_EQ(registry_string(L"DisplayIcon"), installed_exe().wstring());
    EXPECT_EQ(registry_string(L"InstallLocation"), install_dir().wstring());
    // The quotes are needed because the path contains a space; without them Windows could cut the
    // command at Ostrel.
    EXPECT_EQ(registry_string(L"UninstallString"), L"\"" + installed_exe().wstring() + L"\" --uninstall");
    EXPECT_EQ(registry_number(L"NoModify"), 1u);
    EXPECT_EQ(registry_number(L"NoRepair"), 1u);
    std::string installed_key;
    for (const auto& name : value_names()) {
        const auto text = registry_string(name.c_str());
        const auto number = registry_number(name.c_str());
        installed_key += "  " + platform::path_to_utf8(fs::path(name)) + " = " +
                         (text ? platform::path_to_utf8(fs::path(*text)) : std::to_string(number.value_or(0))) + "\n";
    }
    EXPECT_TRUE(fs::exists(data_folder() / "setup.lock"));
    // The installed copy carries the icon its shortcuts and entry show, and
    // its version.
    EXPECT_GE(ExtractIconExW(installed_exe().c_str(), -1, nullptr, nullptr, 0), 1u);
    EXPECT_EQ(file_version(installed_exe()), "1.3.1");

    // Repair from the installed copy: every step, nothing copied.
    fs::remove(menu_shortcut());
    // Both a shortcut and the entry are taken away, so that the repair has something to restore.
    ASSERT_TRUE(installer::delete_installed_app_entry().ok());
    EXPECT_EQ(install(installed_exe(), true), (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_TRUE(fs::exists(menu_shortcut()));
    EXPECT_EQ(registry_string(L"DisplayName"), L"Ostrel Companion");
    const auto installed = listing(root.path());

    // The installed copy runs as the application.
    {
        // The started copy creates the first file to say that it runs and ends once the second one
        // appears.
        set_env(L"OSTREL_TEST_APP_STARTED", (root.path() / "started").wstring());
        set_env(L"OSTREL_TEST_APP_RELEASE", (root.path() / "release").wstring());
        Process app(installed_exe(), {});
        ASSERT_TRUE(app.started());
        EXPECT_TRUE(wait_until([&] { return fs::exists(root.path() / "started"); }, "the installed copy running"));
        write_text(root.path() / "release", "");
        EXPECT_TRUE(wait_until([&] { return app.ended(); }, "the installed copy's end"));
        EXPECT_EQ(app.exit_code(), 0u);
        fs::remove(root.path() / "started");
        fs::remove(root.path() / "release");
    }

    // Removal as Windows starts it: the entry's command, answered Yes.
    set_env(L"OSTREL_TEST_SETUP_ANSWER", L"yes");
    {
        // The same argument as in UninstallString. This process ends early: a running program
        // cannot delete its own file, so a helper copy in the data folder carries on.
        Process uninstall(installed_exe(), {L"--uninstall"});
        ASSERT_TRUE(uninstall.started());
        EXPECT_TRUE(wait_until([&] { return uninstall.ended(); }, "the --uninstall process's end"));
        EXPECT_EQ(uninstall.exit_code(), 0u);
    }
    EXPECT_TRUE(wait_until([&] { return boxes().find(kRemovedNotice) != std::string::npos; }, "the removal's notice"))
        << boxes();
    // PowerShell's part, played by the stand-in: it was given the command
    // and the helper, waited for the helper to end and deleted its file.
    EXPECT_TRUE(wait_until([&] { return read_text(root.path() / "powershell.log").ends_with("done\n"); },
                           "the helper's deletion"));
    const std::string log = read_text(root.path() / "powershell.log");
    // The script names no path or number of its own; both come from the environment, so nothing in
    // a path can be read as PowerShell.
    EXPECT_NE(log.find("arg -NoLogo\narg -NoProfile\narg -NonInteractive\narg -Command\narg Wait-Process -Id "
                       "([int]$env:OSTREL_SETUP_PID) -ErrorAction SilentlyContinue; Remove-Item -LiteralPath "
                       "$env:OSTREL_SETUP_HELPER -Force -ErrorAction SilentlyContinue\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("OSTREL_SETUP_HELPER " + platform::path_to_utf8(data_folder()) + "\\uninstall-"),
              std::string::npos)
        << log;

    const auto after = listing(root.path());
    EXPECT_FALSE(key_exists());
    // What is left is what was there before, with the lock file, the boxes
    // and the stand-in's log.
    std::set<std::string> expected = before;
    for (const char* added : {"Ostrel Companion\\setup.lock", "boxes.txt", "powershell.log"}) {
        (void)added;
    }
    // The lock file outlives the removal; expected starts from before, which already has the data
    // folder it lies in.
    expected.insert("LocalAppData\\Ostrel Companion\\setup.lock");
    expected.insert("LocalAppData\\Programs");
    expected.insert("boxes.txt");
    expected.insert("powershell.log");
    EXPECT_EQ(after, expected);

    std::cout << "Uninstall key before install: absent\nUninstall key installed:\n" << installed_key;
    std::cout << "Before install:\n";
    for (const auto& p : before) std::cout << "  " << p << '\n';
    std::cout << "Installed:\n";
    for (const auto& p : installed) std::cout << "  " << p << '\n';
    std::cout << "After removal:\n";
    for (const auto& p : after) std::cout << "  " << p << '\n';
    std::cout << "Uninstall key after removal: " << (key_exists() ? "present" : "absent") << '\n';
}

// Registration writes its eight values into an existing key and does not delete it first.
TEST_F(WindowsInstall, RegisteringAgainRewritesOurValuesAndKeepsOthers) {
    const fs::path first = install_dir() / "first.exe";
    ASSERT_TRUE(installer::register_installed_app(first).ok());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, installer::kUninstallKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const wchar_t foreign[] = L"kept";
    // sizeof counts the closing null, as REG_SZ data must: the word kept takes 5 wide characters,
    // 10 bytes.
    RegSetValueExW(key, L"Comments", 0, REG_SZ, reinterpret_cast<const BYTE*>(foreign), sizeof foreign);
    RegCloseKey(key);
    ASSERT_TRUE(installer::register_installed_app(installed_exe()).ok());
    EXPECT_EQ(value_names(),
              (std::set<std::wstring>{L"Comments", L"DisplayIcon", L"DisplayName", L"DisplayVersion",
                                      L"InstallLocation", L"NoModify", L"NoRepair", L"Publisher", L"UninstallString"}));
    EXPECT_EQ(registry_string(L"DisplayIcon"), installed_exe().wstring());
    EXPECT_EQ(registry_string(L"Comments"), L"kept");
    // Deleting takes the whole key, the foreign value with it.
    ASSERT_TRUE(installer::delete_installed_app_entry().ok());
    EXPECT_FALSE(key_exists());
    EXPECT_TRUE(installer::delete_installed_app_entry().ok()) << "a missing key is removed already";
}

TEST_F(WindowsInstall, ShortcutsAreReplacedWholeAndOnlyOursCount) {
    const fs::path shortcut = start_menu() / "Ostrel Companion.lnk";
    ASSERT_TRUE(installer::create_shortcut(shortcut, install_dir() / "old.exe").ok());
    ASSERT_TRUE(installer::create_shortcut(shortcut, installed_exe()).ok());
    EXPECT_EQ(listing(start_menu()), (std::set<std::string>{"Ostrel Companion.lnk"}));
    const auto target = installer::read_shortcut_target(shortcut);
    ASSERT_TRUE(target.has_value());
    EXPECT_TRUE(installer::is_our_target(*target, installed_exe()));

    std::wstring other_case = installed_exe().wstring();
    // Changes the case of the first letter, C: to c: for instance; Windows paths name the same
    // file either way.
    other_case[0] = other_case[0] == L'C' ? L'c' : static_cast<wchar_t>(std::towupper(other_case[0]));
    EXPECT_TRUE(installer::is_our_target(other_case, installed_exe()));
    // The whole path has to match: neither a longer name nor the same file name in another folder
    // counts as ours.
    EXPECT_FALSE(installer::is_our_target(installed_exe().wstring() + L"x", installed_exe()));
    EXPECT_FALSE(installer::is_our_target(root.path() / "elsewhere" / "ostrel-companion.exe", installed_exe()));
    EXPECT_EQ(installer::read_shortcut_target(desktop() / "missing.lnk"), std::nullopt);
    write_text(desktop() / "text.lnk", "not a shell link");
    EXPECT_EQ(installer::read_shortcut_target(desktop() / "text.lnk"), std::nullopt);

    // A shortcut that cannot be written leaves the old one as it was.
    const auto old_bytes = bytes_of(shortcut);
    auto failed = installer::create_shortcut(root.path() / "no such folder" / "Ostrel Companion.lnk", installed_exe());
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().message.starts_with("Could not create the shortcut at ")) << failed.error().message;
    EXPECT_EQ(bytes_of(shortcut), old_bytes);
}

TEST_F(WindowsInstall, AHeldInstalledCopyFailsTheJobAndRemovalPutsEverythingBack) {
    install(program, true);
    const Bytes installed_bytes = bytes_of(installed_exe());
    // A process using the installed copy (as a running one does): no
    // sharing of delete.
    HANDLE held =
        CreateFileW(installed_exe().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    std::string error;
    // Five bytes longer than the installed copy, so bytes_of tells which of the two is in place.
    write_text(root.path() / "newer.exe", installed_bytes.data + "newer");
    install(root.path() / "newer.exe", true, &error);
    EXPECT_TRUE(
        error.starts_with("Could not replace the installed copy. Close Ostrel Companion and run Setup again.\n\n"))
        << error;
    // 32 is a sharing violation and 5 is access denied; Windows may refuse a file in use with
    // either.
    EXPECT_TRUE(error.ends_with("(os error 32)") || error.ends_with("(os error 5)")) << error;
    EXPECT_EQ(bytes_of(installed_exe()), installed_bytes);
    EXPECT_EQ(listing(install_dir()), (std::set<std::string>{"ostrel-companion.exe"})) << "no temporary copy left";

    // A desktop shortcut of another program is kept whatever happens.
    fs::remove(desktop_shortcut());
    // The desktop shortcut now has our file name but another target, so removal must go by the
    // target.
    ASSERT_TRUE(installer::create_shortcut(desktop_shortcut(), root.path() / "other.exe").ok());
    // Fails on the held program file. The entry and the menu shortcut must then be in place again,
    // so that removal can be started once more from Installed apps.
    const auto result = installer::remove_installation(installed_exe(), removal_folders());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(
        result.error().message.starts_with("Could not remove Ostrel Companion. Close the app and try again.\n\n"))
        << result.error().message;
    EXPECT_TRUE(key_exists());
    EXPECT_EQ(registry_string(L"UninstallString"), L"\"" + installed_exe().wstring() + L"\" --uninstall");
    ASSERT_TRUE(fs::exists(menu_shortcut()));
    EXPECT_TRUE(installer::is_our_target(*installer::read_shortcut_target(menu_shortcut()), installed_exe()));
    EXPECT_EQ(installer::read_shortcut_target(desktop_shortcut()), root.path() / "other.exe");

    CloseHandle(held);
    // The same call succeeds once the handle is closed, so the failed attempt has left nothing in
    // its way.
    ASSERT_TRUE(installer::remove_installation(installed_exe(), removal_folders()).ok());
    EXPECT_FALSE(fs::exists(installed_exe()));
    EXPECT_FALSE(fs::exists(menu_shortcut()));
    EXPECT_TRUE(fs::exists(desktop_shortcut())) << "another program's shortcut";
    EXPECT_FALSE(key_exists());
}

TEST_F(WindowsInstall, InstallingOverARunningCopy) {
    install(program, true);
    set_env(L"OSTREL_TEST_APP_STARTED", (root.path() / "started").wstring());
    set_env(L"OSTREL_TEST_APP_RELEASE", (root.path() / "release").wstring());
    Process app(installed_exe(), {});
    ASSERT_TRUE(wait_until([&] { return fs::exists(root.path() / "started"); }, "the installed copy running"));
    const Bytes installed_bytes = bytes_of(installed_exe());
    write_text(root.path() / "newer.exe", installed_bytes.data + "newer");
    std::string error;
    install(root.path() / "newer.exe", true, &error);
    // A running image cannot be replaced: the job says so, and the copy
    // that runs stays whole.
    EXPECT_TRUE(
        error.starts_with("Could not replace the installed copy. Close Ostrel Companion and run Setup "
                          "again.\n\n"))
        << error;
    EXPECT_EQ(bytes_of(installed_exe()), installed_bytes);
    EXPECT_EQ(listing(install_dir()), (std::set<std::string>{"ostrel-companion.exe"}));
    write_text(root.path() / "release", "");
    EXPECT_TRUE(wait_until([&] { return app.ended(); }, "the installed copy's end"));
}

// The new program is written to a temporary file next to the installed one and swapped in
// afterwards, so a job killed in between leaves the old copy whole.
TEST_F(WindowsInstall, AKilledInstallLeavesTheInstallationAsItWas) {
    install(program, false);
    const Bytes installed_bytes = bytes_of(installed_exe());
    write_text(root.path() / "newer.exe", installed_bytes.data + "newer");
    // The newer copy runs the job itself and is killed with its temporary
    // copy written.
    fs::copy_file(program, root.path() / "job.exe");
    set_env(L"OSTREL_TEST_RUN_INSTALL", L"yes");
    // The gate file is not created here; the job is caught and killed while its temporary copy
    // exists.
    set_env(L"OSTREL_TEST_INSTALL_GATE", (root.path() / "gate").wstring());
    {
        Process job(root.path() / "job.exe", {});
        ASSERT_TRUE(job.started());
        EXPECT_TRUE(wait_until(
            [&] {
                const auto names = listing(install_dir());
                return std::any_of(names.begin(), names.end(),
                                   [](const std::string& n) { return n.starts_with(".setup-"); });
            },
            "the job's temporary copy"));
        job.kill();
        // The kill is not finished when the call returns, and the next job needs the lock that the
        // dead process gives up.
        EXPECT_TRUE(wait_until([&] { return job.ended(); }, "the killed job's end"));
    }
    // The next install runs in this process, which has set these variables for itself as well.
    set_env(L"OSTREL_TEST_RUN_INSTALL", L"");
    set_env(L"OSTREL_TEST_INSTALL_GATE", L"");
    EXPECT_EQ(bytes_of(installed_exe()), installed_bytes);
    EXPECT_FALSE(fs::exists(desktop_shortcut()));

    // The next job sweeps what the killed one left, and gets the lock that
    // was the killed job's alone.
    install(root.path() / "newer.exe", true);
    EXPECT_EQ(bytes_of(installed_exe()), Bytes{installed_bytes.data + "newer"});
    EXPECT_EQ(listing(install_dir()), (std::set<std::string>{"ostrel-companion.exe"}));
}

TEST_F(WindowsInstall, AReadOnlyInstalledCopyIsKeptWithItsEntryAndShortcuts) {
    install(program, true);
    const Bytes installed_bytes = bytes_of(installed_exe());
    write_text(root.path() / "newer.exe", installed_bytes.data + "newer");
    ASSERT_TRUE(SetFileAttributesW(installed_exe().c_str(), FILE_ATTRIBUTE_READONLY));

    std::string error;
    install(root.path() / "newer.exe", true, &error);
    if (testing_support::running_under_wine() && error.empty()) {
        // Wine replaces a read-only file by rename, where Windows refuses
        // (docs/wine-gaps.md): put the old copy back for the removal below.
        EXPECT_EQ(bytes_of(installed_exe()), Bytes{installed_bytes.data + "newer"});
        write_text(installed_exe(), installed_bytes.data);
        ASSERT_TRUE(SetFileAttributesW(installed_exe().c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
        EXPECT_TRUE(error.starts_with("Could not replace the installed copy.")) << error;
        EXPECT_EQ(bytes_of(installed_exe()), installed_bytes);
    }
    EXPECT_EQ(listing(install_dir()), (std::set<std::string>{"ostrel-companion.exe"}));

    // Removal cannot delete it: after its retries the entry and both
    // shortcuts are back, and the copy is still there.
    const auto result = installer::remove_installation(installed_exe(), removal_folders());
    ASSERT_FALSE(result.ok());
    // The part before the blank line is compared whole; after it comes the system's own reason, of
    // which only the error number is checked.
    EXPECT_EQ(result.error().message.substr(0, result.error().message.find("\n\n")),
              "Could not remove Ostrel Companion. Close the app and try again.");
    EXPECT_TRUE(result.error().message.ends_with("(os error 5)")) << result.error().message;
    EXPECT_TRUE(fs::exists(installed_exe()));
    EXPECT_EQ(registry_string(L"DisplayName"), L"Ostrel Companion");
    for (const auto& shortcut : {menu_shortcut(), desktop_shortcut()}) {
        const auto target = installer::read_shortcut_target(shortcut);
        ASSERT_TRUE(target.has_value()) << platform::path_to_utf8(shortcut);
        EXPECT_TRUE(installer::is_our_target(*target, installed_exe()));
    }
    // Windows does not delete read-only files, so the temporary folder could not be cleared
    // otherwise.
    ASSERT_TRUE(SetFileAttributesW(installed_exe().c_str(), FILE_ATTRIBUTE_NORMAL));
}
TEST_F(WindowsInstall, TheSetupLockRefusesASecondJobAtOnce) {
    // Held by the test itself, in the same process as the job: the lock keeps two holders apart
    // there as well.
    auto held = installer::acquire_setup_lock(local());
    ASSERT_TRUE(held.ok()) << held.error().message;
    std::string error;
    const auto steps = install(program, true, &error);
    EXPECT_EQ(error,
              "Another installation or removal may be running. Try again after it closes.\n\n"
              "lock acquisition failed because the operation would block");
    // Step 0 is reported and nothing after it, and the install folder has not been made: the lock
    // is needed before that folder is touched.
    EXPECT_EQ(steps, (std::vector<std::uint8_t>{0}));
    EXPECT_FALSE(fs::exists(install_dir()));
}

TEST_F(WindowsInstall, FolderRedirectionsAndWrongHelpersAreRefused) {
    // A file where the install folder belongs.
    fs::create_directories(local() / "Programs");
    write_text(install_dir(), "");
    std::string error;
    install(program, true, &error);
    EXPECT_EQ(error,
              "Could not use " + platform::path_to_utf8(install_dir()) + ": Expected a directory with no redirection");
    fs::remove(install_dir());

    install(program, true);
    set_env(L"OSTREL_TEST_SETUP_ANSWER", L"");
    // --finish-uninstall from the installed copy, a badly named copy in the
    // data folder, and a well named copy elsewhere change nothing.
    const std::vector<fs::path> wrong = {installed_exe(), data_folder() / "uninstall-not-a-uuid.exe",
                                         root.path() / "uninstall-0f8fad5b-d9cb-469f-a165-70867728950e.exe"};
    for (const auto& copy : wrong) {
        if (copy != installed_exe()) fs::copy_file(program, copy);
        Process finish(copy, {L"--finish-uninstall"});
        ASSERT_TRUE(finish.started());
        EXPECT_TRUE(wait_until([&] { return finish.ended(); }, "the process's end"));
        EXPECT_EQ(finish.exit_code(), 1u) << platform::path_to_utf8(copy);
    }
    // One box for each of the three wrong copies: title, text, then a separator line.
    EXPECT_EQ(
        boxes(),
        std::string("Ostrel Companion\nStart removal from Windows Installed apps or run with --uninstall.\n\x1e\n") +
            "Ostrel Companion\nStart removal from Windows Installed apps or run with --uninstall.\n\x1e\n" +
            "Ostrel Companion\nStart removal from Windows Installed apps or run with --uninstall.\n\x1e\n");
    EXPECT_TRUE(fs::exists(installed_exe()));
    EXPECT_TRUE(key_exists());

    // Answering No to the question touches nothing.
    Process asked(installed_exe(), {L"--uninstall"});
    EXPECT_TRUE(wait_until([&] { return asked.ended(); }, "the question's end"));
    EXPECT_EQ(asked.exit_code(), 0u);
    EXPECT_NE(boxes().find("Remove Ostrel Companion and its shortcuts from your Windows account?"), std::string::npos);
    EXPECT_TRUE(fs::exists(installed_exe()));
    EXPECT_TRUE(key_exists());
    // No helper was left by the declined removal; the uninstall- file listed is the badly named
    // copy from above.
    EXPECT_EQ(listing(data_folder()), (std::set<std::string>{"setup.lock", "uninstall-not-a-uuid.exe"}));
}

// Deleting the helper's own file is the one part left to PowerShell; the program, its folder and
// the entry must be gone without it.
TEST_F(WindowsInstall, RemovalNeverCountsOnPowerShell) {
    install(program, false);
    // The system's own PowerShell: under Wine a stub that runs nothing and
    // ends at once with 0.
    set_env(L"OSTREL_TEST_POWERSHELL", L"");
    set_env(L"OSTREL_TEST_SETUP_ANSWER", L"yes");
    Process uninstall(installed_exe(), {L"--uninstall"});
    // Waits for the notice and not for the process, since the helper goes on after it.
    EXPECT_TRUE(wait_until([&] { return boxes().find(kRemovedNotice) != std::string::npos; }, "the removal's notice"))
        << boxes();
    // What removal reports is what it did itself.
    EXPECT_FALSE(fs::exists(installed_exe()));
    EXPECT_FALSE(fs::exists(install_dir()));
    EXPECT_FALSE(key_exists());
    if (testing_support::running_under_wine()) {
        // The helper's copy stays where PowerShell does nothing
        // (docs/wine-gaps.md); no later run touches it.
        const auto names = listing(data_folder());
        EXPECT_EQ(
            std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("uninstall-") && n.ends_with(".exe"); }),
            1);
    }
}

// The setup window on the Win32 window and GDI+ painter, on the Windows
// run's X server, driven by the input messages a click brings.
TEST_F(WindowsInstall, TheSetupWindowInstallsAndOpensTheInstalledCopy) {
    // Set before setup starts, because the installed copy gets its environment through setup.
    set_env(L"OSTREL_TEST_APP_STARTED", (root.path() / "started").wstring());
    set_env(L"OSTREL_TEST_APP_RELEASE", (root.path() / "release").wstring());
    Process setup(program, {L"--install", L"--no-desktop"});
    ASSERT_TRUE(setup.started());
    HWND window = nullptr;
    ASSERT_TRUE(wait_until(
        [&] {
            window = FindWindowW(nullptr, L"Ostrel Companion Setup");
            return window != nullptr && IsWindowVisible(window);
        },
        "the setup window"));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 776);
    EXPECT_EQ(client.bottom, 514);
    // The move comes first because a press counts where the last move left the pointer. Posted
    // messages keep their order in the window's queue and need no real mouse.
    auto click = [&](int x, int y) {
        const LPARAM at = MAKELPARAM(x, y);
        PostMessageW(window, WM_MOUSEMOVE, 0, at);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
    };
    // This is (677, 477), the centre of the button at {606, 456, 142, 42}.
    click(776 - 170 + 71, 514 - 58 + 21);  // Install
    ASSERT_TRUE(wait_until([&] { return key_exists() && fs::exists(menu_shortcut()); }, "the installation"));
    EXPECT_FALSE(fs::exists(desktop_shortcut())) << "--no-desktop leaves the box unticked";
    EXPECT_EQ(bytes_of(installed_exe()), bytes_of(program));
    // The Complete screen offers Open Companion, which starts the installed
    // copy and ends setup.
    EXPECT_TRUE(wait_until(
        [&] {
            // Clicked anew on every poll, at (662, 477), since the Complete screen may not be
            // painted yet; until then a click there meets no region and does nothing.
            click(776 - 200 + 86, 514 - 58 + 21);
            return fs::exists(root.path() / "started");
        },
        "the installed copy, opened from setup"));
    EXPECT_TRUE(wait_until([&] { return setup.ended(); }, "setup's end"));
    EXPECT_EQ(setup.exit_code(), 0u);
    // Lets the installed copy end. No Process object owns it, so it would go on running after the
    // test.
    write_text(root.path() / "release", "");
}

// No home folder is passed, yet paths are shortened: here the rule goes by the
// AppData\Local\Programs part of the path itself. The first path is short and plain ASCII, the
// second long, the third not ASCII, and the last lies elsewhere and stays whole.
TEST(WindowsSetupView, TheInstallFolderIsShortenedOnlyWhenLongOrNotAscii) {
    EXPECT_EQ(installer::display_install_folder(L"C:\\Users\\ab\\AppData\\Local\\Programs\\Ostrel Companion", {}),
              "C:\\Users\\ab\\AppData\\Local\\Programs\\Ostrel Companion");
    EXPECT_EQ(installer::display_install_folder(
                  L"C:\\Users\\a-much-longer-name\\AppData\\Local\\Programs\\Ostrel Companion", {}),
              "%LOCALAPPDATA%\\Programs\\Ostrel Companion");
    EXPECT_EQ(installer::display_install_folder(L"C:\\Users\\Zo\u00eb\\AppData\\Local\\Programs\\Ostrel Companion", {}),
              "%LOCALAPPDATA%\\Programs\\Ostrel Companion");
    EXPECT_EQ(installer::display_install_folder(L"C:\\Users\\Zo\u00eb\\Elsewhere\\Ostrel Companion", {}),
              "C:\\Users\\Zo\u00eb\\Elsewhere\\Ostrel Companion");
}

// The path and the process id travel in the environment and the script stays a fixed text, so a
// quote, a space or a letter such as ë in a path cannot change what is run.
TEST(WindowsHelperDeletion, PowerShellIsGivenTheCommandAndThePathsOnlyThroughItsEnvironment) {
    const auto command = installer::helper_deletion_command(
        L"C:\\windows\\system32", L"C:\\Users\\Zoë\\AppData\\Local\\Ostrel Companion\\uninstall-x.exe", 4242);
    EXPECT_EQ(command.program, fs::path(L"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe"));
    // Wait-Process comes first because the helper's file cannot be deleted while it runs.
    // LiteralPath keeps wildcard characters in the path from being expanded.
    EXPECT_EQ(command.args,
              (std::vector<std::string>{
                  "-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                  "Wait-Process -Id ([int]$env:OSTREL_SETUP_PID) -ErrorAction SilentlyContinue; "
                  "Remove-Item -LiteralPath $env:OSTREL_SETUP_HELPER -Force -ErrorAction SilentlyContinue"}));
    EXPECT_EQ(command.env,
              (std::vector<std::string>{
                  "OSTREL_SETUP_PID=4242",
                  "OSTREL_SETUP_HELPER=C:\\Users\\Zoë\\AppData\\Local\\Ostrel Companion\\uninstall-x.exe"}));
}

}  // namespace
