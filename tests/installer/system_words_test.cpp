// The sentences that name the system, as each build shows them: the Windows
// build in Windows' own words, the Linux build in its rewording. Where a
// sentence comes out of a real operation (the app lock, a folder without an
// application-data folder, the recovery file's protection), the operation
// gives it here; the others are read where the pages and setup read them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/shell_helpers.h"
#include "core/system_words.h"
#include "evidence_upload/recovery_file.h"
#include "installer/command_line.h"
#include "installer/dispatch.h"
#include "installer/removal.h"
#include "installer/setup_window.h"
#include "media/clip_library.h"
#include "platform/env.h"
#include "recording_tools/replay_buffer.h"
#include "settings/app_data.h"
#include "settings/shortcuts.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::TempDir;

#ifdef _WIN32
// A constant in place of more #ifdef blocks: both columns of every expectation compile in both
// builds, and this picks the one to compare.
constexpr bool kWindows = true;
// The variables that place the application-data folder.
const std::vector<const char*> kDataFolderVariables = {"LOCALAPPDATA"};
#else
constexpr bool kWindows = false;
// HOME is the fallback when XDG_DATA_HOME is unset, so both have to be changed to take the data
// folder away or move it.
const std::vector<const char*> kDataFolderVariables = {"XDG_DATA_HOME", "HOME"};
#endif

// One system sentence: what shows it, what this build shows, and what the
// Windows and Linux builds must show.
struct Sentence {
    // Names the place in the failure message; it is not compared.
    const char* where;
    // Owned, because much of what goes in here is the text of a temporary result.
    std::string shown;
    const char* on_windows;
    const char* on_linux;
};

// Sets the data folder variables for one scope and puts them back after.
class DataFolderVariables {
  public:
    // A folder is written to each variable of this build; nullopt unsets them all, which is how
    // the tests reach the failures without a data folder.
    explicit DataFolderVariables(const std::optional<std::filesystem::path>& folder) {
        for (const char* name : kDataFolderVariables) {
            // The old value is read before the variable is changed; the destructor has nothing
            // else to go by.
            m_old.emplace_back(name, platform::env_var(name));
            if (folder)
                testing_support::set_env(name, folder->string().c_str());
            else
                testing_support::unset_env(name);
        }
    }
    // Tells a variable that was unset from one that had a value, so that the first is unset again
    // and does not come back as an empty one.
    ~DataFolderVariables() {
        for (const auto& [name, value] : m_old) {
            if (value)
                testing_support::set_env(name, value->c_str());
            else
                testing_support::unset_env(name);
        }
    }
    // A copy would put the old values back a second time, perhaps in the middle of a later scope.
    DataFolderVariables(const DataFolderVariables&) = delete;
    DataFolderVariables& operator=(const DataFolderVariables&) = delete;

  private:
    // Nullopt stands for a variable that was not set. The names point at the literals in
    // kDataFolderVariables, which outlive the object.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_old;
};

// A call that wrongly succeeds yields a text that equals none of the expected sentences, so the
// comparison fails readably and error() is not asked of a success.
template <class T>
std::string error_of(const core::Result<T>& result) {
    return result.ok() ? std::string("(no failure)") : result.error().message;
}

// Sentences are gathered first and judged together at the end, so a wrong one does not hide the
// others. Some can only be produced inside a scope that changes the environment, and their text is
// kept after that scope has put it back.
TEST(SystemWords, EverySentenceNamingTheSystemIsThisBuildsOwn) {
    const core::SystemWords& words = core::kSystemWords;
    std::vector<Sentence> sentences;

    {
        // Four operations that need the data folder run with no folder to be found. On Linux they
        // share one sentence; on Windows the wording differs between some of them.
        DataFolderVariables none(std::nullopt);
        sentences.push_back({"the app lock without a data folder", error_of(settings::acquire_instance_lock()),
                             "The Windows application data folder is unavailable.",
                             "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not "
                             "absolute)."});
        sentences.push_back({"the clip library without a data folder", error_of(media::clips_dir()),
                             "Windows Local AppData is unavailable.",
                             "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not "
                             "absolute)."});
        sentences.push_back({"private previews without a data folder", error_of(media::private_previews_dir()),
                             "The Windows app data folder is unavailable.",
                             "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not "
                             "absolute)."});
        sentences.push_back({"instant replay without a data folder",
                             error_of(recording_tools::prepare_replay_session()),
                             "The Windows app data folder is unavailable.",
                             "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not "
                             "absolute)."});
    }
    {
        // The order of declaration matters: on leaving, the lock goes first, then the variables
        // are put back, and the folder is deleted last, when nothing here holds a file in it.
        TempDir data;
        DataFolderVariables here(data.path());
        auto first = settings::acquire_instance_lock();
        // If the first attempt had failed too, the second failure would say nothing about a lock
        // already held.
        ASSERT_TRUE(first.ok()) << first.error().message;
        // Tried while first is alive, so it must fail at once rather than wait.
        sentences.push_back({"a second app lock", error_of(settings::acquire_instance_lock()),
                             "Ostrel Companion is already open or Windows could not take the app lock. lock "
                             "acquisition failed because the operation would block",
                             "Ostrel Companion is already open or the system could not take the app lock. lock "
                             "acquisition failed because the operation would block"});
    }

    sentences.push_back({"a preview handed to the player", words.preview_opened,
                         "Preview opened in your Windows media player.",
                         "Preview opened in your default media player."});
    sentences.push_back({"the in-game workspace not created", words.workspace_not_opened,
                         "Windows could not open the in-game workspace.",
                         "The window system could not open the in-game workspace."});
    sentences.push_back({"the settings page's shortcut note", words.shortcuts_scope,
                         "Shortcuts apply across Windows. Disable keeps the assigned key.",
                         "Shortcuts apply across the desktop. Disable keeps the assigned key."});
    settings::Settings defaults;
    // The sentence comes from a real refusal: the binding is handed to the function that takes
    // captured shortcuts, along with untouched default settings.
    sentences.push_back({"a shortcut that is no key",
                         error_of(settings::accept_captured_shortcut(defaults, 0, settings::Binding{16, 0})),
                         "Windows could not recognize that shortcut.",
                         "Ostrel Companion could not recognize that shortcut."});
    sentences.push_back({"an item without a default app", core::kCouldNotOpenItem,
                         "Windows could not open that item in its default app.",
                         "The desktop could not open that item in its default app."});

    // The sentence is a pattern read at run time, hence fmt::runtime, and the made-up reason shows
    // where the detail ends up.
    sentences.push_back({"the signature not drawn",
                         fmt::format(fmt::runtime(words.signature_not_drawn), "graphics error 7"),
                         "Windows could not draw or encode the signature (graphics error 7).",
                         "Could not draw or encode the signature (graphics error 7)."});
    // The Windows pattern has no place for the reason, and fmt passes over the unused argument; on
    // Linux it appears in brackets.
    sentences.push_back(
        {"the signature's stream not made", fmt::format(fmt::runtime(words.signature_not_prepared), "out of memory"),
         "Windows could not prepare the signature image.", "Could not prepare the signature image (out of memory)."});
    // A plain if, so the code compiles in both builds, but the sentence is added on Windows alone
    // and its Linux column is not compared.
    if (kWindows) {
        sentences.push_back({"the signature read back short", words.signature_incomplete,
                             "Windows returned an incomplete signature image.", ""});
    }

    // The reason given here shows up on Linux; the Windows sentence leaves it out.
    sentences.push_back({"the saved report not unlocked", evidence_upload::protection_failed_text("a damaged key"),
                         "Windows could not unlock or protect the saved report for this user.",
                         "Could not unlock or protect the saved report for this user (a damaged key)."});

    sentences.push_back({"the removal question", installer::kRemoveQuestion,
                         "Remove Ostrel Companion and its shortcuts from your Windows account?\n\nYour clips and "
                         "settings will be kept.",
                         "Remove Ostrel Companion and its shortcuts from your user account?\n\nYour clips and "
                         "settings will be kept."});
    // This is the text a copy shows when it is started with --finish-uninstall without being a
    // proper helper.
    sentences.push_back({"removal started by hand", installer::kNotAHelper,
                         "Start removal from Windows Installed apps or run with --uninstall.",
                         "Start removal from the Installed apps entry or run with --uninstall."});
    // The closing full stop comes from the argument, so the pattern must not add one.
    sentences.push_back({"the installed copy not opened", fmt::format(fmt::runtime(installer::kLaunchFailed), "Gone."),
                         "Windows could not open the installed companion. Gone.",
                         "The system could not open the installed companion. Gone."});
    sentences.push_back({"setup, not installed", words.setup_install_note, "Install for this Windows account.",
                         "Install for this user account."});
    sentences.push_back({"setup, installed", words.setup_update_note,
                         "Set up this version and refresh the Windows shortcuts.",
                         "Set up this version and refresh the menu shortcuts."});
    sentences.push_back({"setup's folder card", words.setup_ready_note,
                         "Adds a Start menu shortcut and an Installed apps entry.",
                         "Adds a menu shortcut and an Installed apps entry."});
    sentences.push_back(
        {"setup's third step", words.setup_shortcuts_step, "Add Windows shortcuts", "Add menu shortcuts"});
    sentences.push_back({"setup complete", words.setup_complete_note, "Open Ostrel Companion from the Start menu.",
                         "Open Ostrel Companion from the applications menu."});
    sentences.push_back({"setup complete, the card", words.setup_installed_title, "Installed for this Windows account",
                         "Installed for this user account"});

    for (const Sentence& s : sentences) EXPECT_EQ(s.shown, kWindows ? s.on_windows : s.on_linux) << s.where;
    // Windows members read none of the Linux words, nor the reverse.
    const std::vector<std::string> other_words =
        kWindows ? std::vector<std::string>{"user account", "applications menu", "menu shortcuts", "desktop",
                                            "the system",   "window system",     "default media"}
                 : std::vector<std::string>{"Windows", "Start menu"};
    // This guards the expectations too: a sentence changed together with its expected text is
    // still caught when it names the other system. The search minds letter case, so the window
    // system of the Linux texts does not count as Windows.
    for (const Sentence& s : sentences)
        for (const std::string& word : other_words) EXPECT_EQ(s.shown.find(word), std::string::npos) << s.where;
}

// Setup opens for the downloaded program's names only. Windows programs
// carry the extension "exe", which a setup name needs there; on Linux a
// program has no extension, so the stems open setup as they stand too.
TEST(SystemWords, SetupOpensForTheDownloadedProgramsNamesOnly) {
    struct Case {
        const char* name;
        bool on_windows;
        bool on_linux;
    };
    // The first three rows carry the extension and count on both systems; the next four are the
    // same stems without it and count on Linux alone. The rest is refused on both, the installed
    // copy's own name among them.
    const Case cases[] = {
        {"ostrel.exe", true, true},
        {"OSTREL(7).Exe", true, true},
        {"Ostrel Companion Setup (3).EXE", true, true},
        {"ostrel", false, true},
        {"ostrel (2)", false, true},
        {"Ostrel Companion Setup", false, true},
        {"Ostrel Companion Setup(12)", false, true},
        {"ostrel-companion.exe", false, false},
        {"ostrel-companion", false, false},
        {"ostrel.setup.exe", false, false},
        {"ostrel.exe.bak", false, false},
        {".exe", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installer::is_setup_program_name(std::filesystem::path("downloads") / c.name),
                  kWindows ? c.on_windows : c.on_linux)
            << c.name;
    }
}

}  // namespace
