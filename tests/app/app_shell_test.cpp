// Start-up's reading of the local files, and the application events applied
// to App inside a running loop (one loop per process, so one test runs it).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/current_window.h"
#include "app/evidence_picker.h"
#include "app/idle_tasks.h"
#include "app/input_handling.h"
#include "app/page_switch.h"
#include "app/review_control.h"
#include "app/run_app.h"
#include "app/window_events.h"
#include "review_tools/review_jobs.h"
#include "settings/recent_actions.h"
#include "settings/settings.h"
#include "settings/shortcuts.h"
#include "shell_fixture.h"
#include "testing/review_setup.h"
#include "testing/studio_setup.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;

// Points the application-data folder at a fresh temporary folder.
class DataHome {
  public:
    // The final 1 replaces a value already in the environment. Nothing puts the old value back, so
    // a test that reads local files has to build its own DataHome before it calls
    // load_startup_files.
    DataHome() { setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1); }
    // The folder name has to match the one start-up uses, because the tests plant files here and
    // compare the loaded paths with it.
    std::filesystem::path app_dir() const { return m_dir / "Ostrel Companion"; }
    // Makes the desktop's default browser a script that writes down each
    // address it is given, in the file returned.
    std::filesystem::path with_browser() const {
        const auto log = m_dir / "opened.txt";
        const auto script = m_dir / "browser.sh";
        // The script appends, so a second address does not erase the first, and it ends each
        // address with a newline, which opened_by_the_desktop takes as the sign that the address
        // is complete.
        testing_support::write_text(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
        // perm_options::add keeps the read and write bits the file already has; without the
        // execute bit the desktop entry could not start the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        std::filesystem::create_directories(m_dir / "applications");
        // Desktop entries are looked up in "applications" under XDG_DATA_HOME, which the
        // constructor has pointed at m_dir. The %u in Exec is replaced by the address being
        // opened, and that becomes $1 in the script.
        testing_support::write_text(m_dir / "applications" / "ostrel-test-browser.desktop",
                                    "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                                        " %u\nMimeType=x-scheme-handler/https;\n");
        // The default for https is read from mimeapps.list in the configuration folder, so that
        // folder is moved too; otherwise the choice of the user running the tests would win and a
        // real browser would open.
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        testing_support::write_text(m_config / "mimeapps.list",
                                    "[Default Applications]\nx-scheme-handler/https=ostrel-test-browser.desktop\n");
        return log;
    }
    // Creates the application folder first, since a fresh DataHome holds nothing but its empty
    // temporary folder.
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(app_dir());
        testing_support::write_text(app_dir() / name, text);
    }

  private:
    testing_support::TempDir m_dir;
    testing_support::TempDir m_config;
};

// The first address the desktop's browser was given, once it has been.
std::string opened_by_the_desktop(const std::filesystem::path& log) {
    std::string first;
    // The browser script runs as a process of its own, so its file is polled for. If the wait
    // fails, the expectation records it and the caller gets the empty string.
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            // The log does not exist until the script has run for the first time.
            if (!std::filesystem::exists(log)) return false;
            const std::string text = testing_support::read_text(log);
            const auto end = text.find('\n');
            if (end != std::string::npos) first = text.substr(0, end);
            return end != std::string::npos;
        },
        "an address given to the desktop's browser"));
    return first;
}

// JSON cut off inside the word "true" and without its closing brace, so parsing it has to fail.
const std::string kBrokenSettings = "{\"reduced_motion\": tru";

// Loads the same file directly to learn the cause, so the expected status follows the loader's own
// wording. Should the load succeed, the expectation fails and the prefix alone is returned,
// because an ok result has no error to read.
std::string preferences_message_for(const std::filesystem::path& file) {
    auto loaded = settings::load_settings(file);
    EXPECT_FALSE(loaded.ok());
    return std::string(settings::kPreferencesNotLoaded) + (loaded.ok() ? "" : loaded.error().message);
}

TEST(Startup, NothingFailingLeavesTheStatusEmpty) {
    DataHome home;
    const app::StartupFiles files = app::load_startup_files();
    EXPECT_EQ(files.status, "");
    EXPECT_EQ(files.clips_folder, home.app_dir() / "Clips");
    EXPECT_EQ(files.settings_path, home.app_dir() / "settings.json");
    EXPECT_EQ(files.settings, settings::default_settings());
    EXPECT_TRUE(files.recent_actions.entries.empty());
}

TEST(Startup, UnreadablePreferencesGiveTheDefaultsAndTheirMessage) {
    DataHome home;
    home.write("settings.json", kBrokenSettings);
    const app::StartupFiles files = app::load_startup_files();
    EXPECT_EQ(files.settings, settings::default_settings());
    EXPECT_EQ(files.status, preferences_message_for(home.app_dir() / "settings.json"));
    // The unreadable file must be left as it was: writing the defaults over it at start-up would
    // destroy preferences that the user might still repair by hand.
    EXPECT_EQ(testing_support::read_text(home.app_dir() / "settings.json"), kBrokenSettings);
}

TEST(Startup, ThePreferencesMessageReplacesTheClipsFolderMessage) {
    DataHome home;
    // A plain file called "Clips" takes the name, so the folder cannot be created.
    home.write("Clips", "a file where the folder should be");
    const app::StartupFiles clips_only = app::load_startup_files();
    // rfind with position 0 can match at the start alone, so this tests for a prefix; the system's
    // own cause follows it and is left unchecked.
    EXPECT_EQ(clips_only.status.rfind("Could not create the local clips folder. ", 0), 0u) << clips_only.status;
    EXPECT_FALSE(clips_only.clips_folder);

    // Now both failures are present in the same home, and the exact comparison below shows that
    // the clips sentence is replaced and not joined to the other.
    home.write("settings.json", kBrokenSettings);
    const app::StartupFiles both = app::load_startup_files();
    EXPECT_EQ(both.status, preferences_message_for(home.app_dir() / "settings.json"));
}

// Files planted where the preferences and recent actions are read: each is
// refused at once with a sentence naming it, and the start goes on with the
// defaults (settings say so; recent actions are an empty list, said nowhere).
TEST(Startup, LocalFilesThatAreNoPlainFileOrTooLargeGiveTheDefaults) {
    struct Plant {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        // Left empty for the file over the limit, whose sentence is put together in the loop from
        // the settings limit.
        std::string cause;  // after "Could not read <path>: "
    };
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a
    // reader that did not look at the kind of file first would hang or read without end. Each
    // plant is used twice, once as settings.json and once as recent-actions.json.
    const Plant plants[] = {
        {"a FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "it is not a regular file."},
        {"a link to /dev/zero", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); },
         "it is a link, which is not followed here."},
        {"a link to good preferences",
         [](const std::filesystem::path& f) {
             // The link's target is well-formed JSON, so a refusal can come from the link itself
             // and not from what it leads to.
             testing_support::write_text(f.parent_path() / "elsewhere.json", "{\"reduced_motion\": true}");
             std::filesystem::create_symlink(f.parent_path() / "elsewhere.json", f);
         },
         "it is a link, which is not followed here."},
        {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directories(f); },
         "it is not a regular file."},
        {"a file over the limit",
         [](const std::filesystem::path& f) {
             testing_support::write_text(f, "{\"reduced_motion\": true}");
             // The same plant has to be too large for both files. One byte over the recent-actions
             // limit does that as long as the settings limit is not the larger of the two; if the
             // limits change, this size has to exceed both.
             std::filesystem::resize_file(f, settings::kMaxRecentActionsFileBytes + 1);
         },
         ""},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        {
            // A new home for each half of the check, so that a plant under one name cannot affect
            // the other half or the next plant.
            DataHome home;
            // The application folder has to exist before the plant is made, since mkfifo and
            // create_symlink do not create missing parents.
            std::filesystem::create_directories(home.app_dir());
            const auto file = home.app_dir() / "settings.json";
            plant.make(file);
            const app::StartupFiles files = app::load_startup_files();
            EXPECT_EQ(files.settings, settings::default_settings());
            const std::string cause =
                plant.cause.empty() ? "it is larger than " + std::to_string(settings::kMaxSettingsFileBytes) + " bytes."
                                    : plant.cause;
            EXPECT_EQ(files.status,
                      std::string(settings::kPreferencesNotLoaded) + "Could not read " + file.string() + ": " + cause);
            // The path is kept although the file was refused, so the settings still have a place
            // on disk.
            EXPECT_EQ(files.settings_path, file);
        }
        {
            DataHome home;
            std::filesystem::create_directories(home.app_dir());
            plant.make(home.app_dir() / "recent-actions.json");
            const app::StartupFiles files = app::load_startup_files();
            // No settings.json exists in this home, and a missing one gives no message, so an
            // empty status shows that the refusal of the recent actions is silent.
            EXPECT_EQ(files.status, "");
            EXPECT_TRUE(files.recent_actions.entries.empty());
            EXPECT_EQ(files.recent_actions.path, home.app_dir() / "recent-actions.json");
        }
    }
}

// Builds a refusal as the panel would answer it. The status number is part of the message, so
// panel_error(428) reads "The panel refused (428)." and a case can tell which error reached the
// status line. The wait feeds the cooldown, and the redirect is the page the status line keeps.
api::ApiError panel_error(std::uint32_t status, std::optional<api::Wait> retry_after = std::nullopt,
                          std::optional<std::string> redirect = std::nullopt) {
    api::ApiError error;
    error.message = "The panel refused (" + std::to_string(status) + ").";
    error.status = status;
    error.retry_after = retry_after;
    error.redirect = std::move(redirect);
    return error;
}

api::SignedIn some_session() { return shell_fixture::signed_in_member("Cadet Example"); }

// Wraps an answer the way handle_app_event takes it: the value inside a PanelResult, inside the
// Panel event.
app::AppEvent panel_event(app::PanelResult::Value value) {
    return app::app_event::Panel{app::PanelResult{std::move(value)}};
}

// One application event applied to a fresh App: the state it meets, the
// event, and what it must leave.
struct EventCase {
    const char* name;
    std::function<void(app::App&)> before;
    // Called after "before", with the same App, so an event can carry ids that exist only then,
    // such as the running replay's session id or the current session generation.
    std::function<app::AppEvent(const app::App&)> event;
    std::function<void(const app::App&, const platform::ActiveEventLoop&)> expect;
};

const std::string kVerifyPage = "https://panel.example/verify";

// Takes either a Library or an ApiError, since ApiResult can be made from both; the cases use it
// for good answers and refusals alike.
app::AppEvent library_answer(api::ApiResult<api::Library> answer) {
    return panel_event(app::PanelResult::EvidenceLibrary{std::move(answer)});
}

// What every fresh App of the test meets: the startup status (its
// preferences did not load) and its data folder's drafts folder.
std::string g_startup_status;
// Both values are set by the test before the loop runs. The cases read them when their checks are
// called, not when the table is built.
std::filesystem::path g_drafts_folder;

const std::vector<EventCase>& event_cases() {
    using app::App;
    using Loop = platform::ActiveEventLoop;
    // Without a session a library answer is dropped, as the first case shows, so cases that expect
    // one to be applied begin with this.
    const auto signed_in = [](App& app) { app.account.session = some_session(); };
    const auto library_job = [](App& app) {
        // Occupies the one slot for panel jobs; the null pointer means that this job has no cancel
        // flag.
        app.traffic.panel_job = app::PanelJob{app::PanelJobKind::EvidenceLibrary, nullptr};
    };
    // Four rows give the valid indexes 0 to 3, which the two progress cases test from either side.
    const auto uploading_four_rows = [=](App& app) {
        signed_in(app);
        app.traffic.panel_job = app::PanelJob{app::PanelJobKind::EvidenceUpload, nullptr};
        app.evidence.upload_rows.resize(4);
    };
    // The message is set by hand so that a case can see whether the end of a replay was applied:
    // it stays "Buffering" if the event was ignored.
    const auto replay_buffering = [](App& app) {
        app.replay.begin(recording_tools::ReplaySession{core::Uuid::random_v4()});
        test_setup::studio_fields(app.studio).message = "Buffering";
    };
    const auto lookups_loading = [=](App& app) {
        signed_in(app);
        app.account.lookup_state = {app::LookupState::Loading, app::LookupState::Loading};
    };
    // Starts on tab 1, so finding tab 0 afterwards proves that the event switched it.
    const auto recordings_panel_tab = [=](App& app) {
        signed_in(app);
        app.ui.page = ui::Page::Recordings;
        app.ui.tab = 1;
    };
    // The table is static and outlives this call, while the helpers above are locals. Lambdas that
    // use a helper therefore capture it by value; capturing by reference would leave them dangling
    // as soon as the function returned.
    static const std::vector<EventCase> cases = {
        {"a late library result for a signed-out member is dropped, but the panel's wait reaches the cooldown",
         library_job, [](const App&) { return library_answer(panel_error(503, std::chrono::seconds(30))); },
         [](const App& app, const Loop&) {
             // The slot is freed even though the answer itself is dropped; if it stayed taken,
             // later panel jobs and a requested quit would wait for a job that has already ended.
             EXPECT_FALSE(app.traffic.panel_job);
             EXPECT_TRUE(app::check_panel_cooldown(app.traffic.cooldown, app::Clock::now()));
             // The status still shows the start-up message, so the 503 was not reported to
             // somebody who is no longer signed in.
             EXPECT_EQ(app.status_line.text, g_startup_status);
         }},
        {"a 428 keeps the page it names",
         [=](App& app) {
             signed_in(app);
             library_job(app);
         },
         [](const App&) { return library_answer(panel_error(428, std::nullopt, kVerifyPage)); },
         [](const App& app, const Loop&) {
             EXPECT_EQ(app.status_line.redirect, std::optional<std::string>(kVerifyPage));
             EXPECT_EQ(app.status_line.text, "The panel refused (428).");
             EXPECT_TRUE(app.status_line.is_error);
         }},
        {"the next error without a page forgets it",
         [=](App& app) {
             signed_in(app);
             // Plants the page of an earlier error; the 500 below names none, so the old page must
             // not stay attached to the new message.
             app.status_line.redirect = kVerifyPage;
         },
         [](const App&) { return library_answer(panel_error(500)); },
         [](const App& app, const Loop&) { EXPECT_EQ(app.status_line.redirect, std::nullopt); }},
        {"the library keeps the account's limit for the Recordings page",
         [=](App& app) {
             signed_in(app);
             library_job(app);
         },
         [](const App&) {
             api::Library library;
             library.clips.push_back(api::Clip{"clip_1", "Range day", 1'048'576, core::now_utc(), false});
             // 250 times 1'048'576 bytes, far above the size of the single clip, so the two
             // numbers cannot be confused in the check.
             library.limit_bytes = 262'144'000;
             return library_answer(std::move(library));
         },
         [](const App& app, const Loop&) {
             EXPECT_EQ(app.clips.panel_library.size(), 1u);
             EXPECT_EQ(app.clips.panel_limit_bytes, 262'144'000u);
         }},
        {"a 401 signs the member out before the message is shown", signed_in,
         [](const App&) { return library_answer(panel_error(401)); },
         [](const App& app, const Loop&) {
             EXPECT_FALSE(app.account.session);
             EXPECT_EQ(app.status_line.text, "The panel refused (401).");
         }},
        {"a revocation the panel could not take says how to revoke", [](App&) {},
         [](const App&) { return panel_event(app::PanelResult::SignedOut{panel_error(503)}); },
         [](const App& app, const Loop&) {
             // The local sign-out stands although the panel answered 503. The token may still be
             // valid there, which is why the text is an error and points to Manage sessions.
             EXPECT_EQ(app.status_line.text,
                       "Signed out on this computer. Open Manage sessions to revoke the token on the panel.");
             EXPECT_TRUE(app.status_line.is_error);
         }},
        {"a revocation of a token the panel no longer knows is a plain sign-out", [](App&) {},
         [](const App&) { return panel_event(app::PanelResult::SignedOut{panel_error(401)}); },
         [](const App& app, const Loop&) {
             // A 401 means that the panel does not accept the token any more, so nothing is left
             // to revoke and the error is shown as a success.
             EXPECT_EQ(app.status_line.text, "Signed out.");
             EXPECT_FALSE(app.status_line.is_error);
         }},
        {"progress for a row the upload does not have is ignored", uploading_four_rows,
         [](const App&) {
             // Row 5 is past the last index, 3. Applying it without a range check would write
             // outside the vector.
             return app::app_event::EvidenceProgress{5, "Uploading", 40};
         },
         [](const App& app, const Loop&) {
             for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(app.evidence.upload_rows[i].status, "") << i;
         }},
        {"progress reaches its own row only", uploading_four_rows,
         [](const App&) {
             // Row 3 is the last valid index, so a range check that is off by one would lose this
             // update.
             return app::app_event::EvidenceProgress{3, "Uploading", 40};
         },
         [](const App& app, const Loop&) {
             EXPECT_EQ(app.evidence.upload_rows[3].status, "Uploading");
             EXPECT_EQ(app.evidence.upload_rows[3].percent, 40);
             for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(app.evidence.upload_rows[i].status, "") << i;
         }},
        {"a replay that ended in an earlier session leaves the running one", replay_buffering,
         [](const App&) {
             // A new random id differs from that of the running session, as the id of an earlier
             // session would.
             return app::app_event::ReplayEnded{core::Uuid::random_v4(), std::nullopt};
         },
         [](const App& app, const Loop&) {
             EXPECT_TRUE(app.replay.running());
             EXPECT_EQ(app.studio.view().message, "Buffering");
         }},
        {"the running replay's end turns instant replay off", replay_buffering,
         [](const App& app) {
             return app::app_event::ReplayEnded{app.replay.session()->session_id, std::nullopt};
         },
         [](const App& app, const Loop&) {
             EXPECT_FALSE(app.replay.running());
             EXPECT_EQ(app.studio.view().message, "Instant replay is off.");
         }},
        {"a look-up started before a sign-out is dropped", lookups_loading,
         [](const App& app) {
             // A generation other than the current one marks the look-up as belonging to another
             // session. The last value, 1, selects lookup_state[1], which has to stay Loading.
             return app::app_event::LookupLoaded{core::Json::object(), app.account.session_generation + 1, 1};
         },
         [](const App& app, const Loop&) { EXPECT_EQ(app.account.lookup_state[1], app::LookupState::Loading); }},
        {"a look-up of the current session is applied", lookups_loading,
         [](const App& app) {
             return app::app_event::LookupLoaded{core::Json::object(), app.account.session_generation, 1};
         },
         [](const App& app, const Loop&) { EXPECT_EQ(app.account.lookup_state[1], app::LookupState::Loaded); }},
        {"after a saved recording the Recordings page shows the clips on this PC", recordings_panel_tab,
         [](const App&) { return app::app_event::RecordingFinished{core::Uuid::random_v4()}; },
         [](const App& app, const Loop&) { EXPECT_EQ(app.ui.tab, 0); }},
        {"after a saved copy the Recordings page shows the clips on this PC",
         [=](App& app) {
             recordings_panel_tab(app);
             app.traffic.panel_job = app::PanelJob{app::PanelJobKind::ClipDownload, nullptr};
         },
         [](const App&) { return panel_event(app::PanelResult::PreviewDownloaded{std::monostate{}}); },
         [](const App& app, const Loop&) {
             EXPECT_EQ(app.ui.tab, 0);
             EXPECT_EQ(app.status_line.text, "Saved a local copy in your clip library.");
         }},
        {"a requested quit waits for the panel job: other events do not end the loop",
         [=](App& app) {
             // The quit is pending and the job slot is taken. RecoverySwept does not free the
             // slot, so handling it must not end the loop; the last check in resumed shows the
             // answer that does.
             app.shutdown.quit_requested = true;
             library_job(app);
         },
         [](const App&) { return app::app_event::RecoverySwept{}; },
         [](const App&, const Loop& loop) { EXPECT_FALSE(loop.exiting()); }},
        {"an approved sign-in opens the drafts store and lands on Cadet training; the library fetch waits out the "
         "panel's wait",
         [](App& app) {
             // The cooldown is running before the approval arrives, so the library fetch that
             // follows a sign-in is held back and its refusal becomes the status text.
             app::extend_cooldown(app.traffic.cooldown, std::chrono::seconds(60), app::Clock::now());
             // The flag is false, meaning that the sign-in was not cancelled, so the approval is
             // applied. In the closing check at the end of resumed the flag is true and the
             // approval is discarded.
             app.traffic.panel_job =
                 app::PanelJob{app::PanelJobKind::SignIn, std::make_shared<std::atomic<bool>>(false)};
         },
         [](const App&) {
             api::SignedIn approved = some_session();
             approved.profile.id = core::Json(42);
             return panel_event(app::PanelResult::SignedIn{approved});
         },
         [](const App& app, const Loop&) {
             ASSERT_TRUE(app.account.session);
             EXPECT_EQ(app.account.session->profile.name, "Cadet Example");
             EXPECT_EQ(app.ui.page, ui::Page::CadetTraining);
             ASSERT_TRUE(app.account.drafts_store);
             EXPECT_EQ(app.account.drafts_store->path.parent_path(), g_drafts_folder);
             EXPECT_FALSE(app.traffic.panel_job);
             // Compared as a prefix because the remaining time at the end of the sentence depends
             // on how long the test has taken.
             EXPECT_EQ(app.status_line.text.rfind("The panel asked you to wait. Try again in ", 0), 0u)
                 << app.status_line.text;
         }},
    };
    return cases;
}

// Runs the checks from inside the loop, where handlers run; each check gets
// an App of its own. The last one ends the loop.
class EventChecks final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    // Takes a factory and not an App, because the checks change session, page, timers and job slot
    // and would otherwise meet each other's leftovers.
    explicit EventChecks(std::function<std::unique_ptr<app::App>()> fresh_app) : m_fresh_app(std::move(fresh_app)) {}

    // Runs the whole list in one callback: first the table, then the checks that need several
    // steps. They call the handlers directly with the live loop, so nothing here depends on events
    // being delivered.
    void resumed(platform::ActiveEventLoop& loop) override {
        for (const EventCase& c : event_cases()) {
            SCOPED_TRACE(c.name);
            app::App& app = fresh();
            // The handlers have to work without a window, since none is opened in this test.
            EXPECT_FALSE(app.main_window);
            c.before(app);
            // The event is built from the App after "before" has run, and "expect" sees the App as
            // the handler left it.
            app::handle_app_event(app, loop, c.event(app));
            c.expect(app, loop);
        }

        // "Update" on the Settings page opens the offered release also after
        // its card was dismissed.
        {
            app::App& app = fresh();
            update_state::UpdateOffer offer;
            offer.version = {9, 1, 0};
            offer.download_url = "https://updates.example/ostrel-companion-9.1.0";
            app.update.last_result.value = offer;
            // A dismissed card hides the notice but leaves the offer in last_result, and the
            // action finds the address there by the offered version.
            app.update.notice_visible = false;
            app::perform_action(app, loop, app::app_action::DownloadUpdate{offer.version}, app::ActionSource::Window);
            // Waits for the browser script, so the address is compared as the desktop passed it
            // on.
            EXPECT_EQ(opened_by_the_desktop(m_opened_log), offer.download_url);
        }

        // The shortcut guide says why an action has no keys while none is
        // registered.
        {
            app::App& app = fresh();
            // One action for each wording: 0 is left alone and has no registered hotkey, 1 loses
            // its binding, 2 is switched off, and 3 gets a registered hotkey, whose keys are then
            // shown.
            app.preferences.settings.bindings[1].reset();
            app.preferences.settings.enabled_shortcuts[2] = false;
            app.preferences.registered_hotkeys[3] = settings::Binding{settings::kModCtrl | settings::kModShift, 0x78};
            EXPECT_EQ(app::shortcut_guide_text(app),
                      std::string(settings::shortcut_action(0).guide_label) + "    Unavailable\n" +
                          std::string(settings::shortcut_action(1).guide_label) + "    Unassigned\n" +
                          std::string(settings::shortcut_action(2).guide_label) + "    Disabled\n" +
                          std::string(settings::shortcut_action(3).guide_label) + "    " +
                          settings::shortcut_display_text(settings::kModCtrl | settings::kModShift, 0x78));
            // The overlay's copy of the guide is built once and follows every
            // change of the shortcuts it shows.
            app::ShortcutGuideCache guide;
            EXPECT_EQ(guide.text(app), app::shortcut_guide_text(app));
            // The changes build on one another. Going from 0x70 to 0x71 keeps the modifiers and
            // the fact that a hotkey is registered, so a cache that compared no more than those
            // would show the old key.
            const std::function<void()> changes[] = {
                [&] { app.preferences.registered_hotkeys[3].reset(); },
                [&] {
                    app.preferences.registered_hotkeys[0] = settings::Binding{settings::kModAlt, 0x70};
                },
                [&] {
                    app.preferences.registered_hotkeys[0] = settings::Binding{settings::kModAlt, 0x71};
                },
                [&] {
                    app.preferences.settings.bindings[1] = settings::Binding{settings::kModCtrl, 0x72};
                },
                [&] { app.preferences.settings.enabled_shortcuts[2] = true; },
                [&] { app.preferences.registered_hotkeys[0].reset(); },
            };
            for (std::size_t i = 0; i < std::size(changes); ++i) {
                const std::string before = app::shortcut_guide_text(app);
                changes[i]();
                // Makes sure that the change is visible in the guide at all; otherwise a cache
                // that never refreshed would pass the next check too.
                EXPECT_NE(app::shortcut_guide_text(app), before) << "change " << i;
                EXPECT_EQ(guide.text(app), app::shortcut_guide_text(app)) << "change " << i;
            }
        }

        // A review job comes back with its job: applied while the review
        // still waits for it, the slot freed; Escape and a page change close
        // the review; a 401 signs the member out, which closes it too.
        {
            app::App& app = fresh();
            // Opens a review, takes the job slot as a running request would, and returns the job
            // that its result must bring back. The request is made last, when the workspace
            // already has its action type and record number.
            const auto open_review = [&] {
                app.review = review_tools::new_review_workspace();
                test_setup::review_fields(app.review).action_type = workflow::ActionType::CadetTraining;
                test_setup::review_fields(app.review).record_number = 501;
                app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Review, nullptr};
                return *review_tools::new_review_request(app.review, review_tools::LoadJob{});
            };
            // Takes the job by value, so the same job can be delivered twice, as the late result
            // below needs.
            const auto result = [](review_tools::ReviewJob job, review_tools::ReviewJobOutcome outcome) {
                return panel_event(app::PanelResult::ReviewSnapshot{std::move(job), std::move(outcome)});
            };
            app.account.session = some_session();
            auto job = open_review();
            app::handle_app_event(app, loop,
                                  result(job, {std::string("The panel returned an incomplete review workspace.")}));
            EXPECT_FALSE(app.traffic.panel_job);
            // Freeing the slot and ending the request are separate: the slot belongs to the App,
            // the flag to the review. If either stayed set, the next request would be blocked.
            EXPECT_FALSE(app.review.view().request_in_flight);
            EXPECT_EQ(app.review.view().message, "The panel returned an incomplete review workspace.");
            // A late result of that request changes nothing.
            app::handle_app_event(app, loop, result(job, {std::string("Late.")}));
            EXPECT_EQ(app.review.view().message, "The panel returned an incomplete review workspace.");
            // True means that the review has used the key, so the caller does not handle it again.
            EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Escape));
            EXPECT_FALSE(review_tools::review_is_open(app.review));

            // While a draft's text is typed the input method is allowed,
            // Enter starts a line, other keys go no further than the draft,
            // and Tab ends the typing.
            (void)open_review();
            // No result is delivered for this request, so the slot is emptied by hand.
            app.traffic.panel_job.reset();
            // The draft has to exist before its text can be set through it.
            test_setup::review_fields(app.review).draft = review_tools::ReviewDraft{};
            test_setup::review_fields(app.review).draft->text = "Late turn";
            test_setup::review_fields(app.review).draft_text_active = true;
            EXPECT_TRUE(app::ime_allowed(app));
            EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Enter));
            EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Character));
            EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Space));
            // Three keys went in, but the text gained just the newline from Enter. Character and
            // Space are claimed so that they cannot trigger anything else, yet they add no text on
            // this path.
            EXPECT_EQ(app.review.view().draft->text, "Late turn\n");
            EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Tab));
            EXPECT_FALSE(app.review.view().draft_text_active);
            EXPECT_FALSE(app::ime_allowed(app));
            // With the typing ended the same key is no longer claimed, and the text keeps its
            // single newline.
            EXPECT_FALSE(app::handle_review_key(app, loop, platform::NamedKey::Enter));
            EXPECT_EQ(app.review.view().draft->text, "Late turn\n");
            review_tools::close_review(app.review);

            (void)open_review();
            app.traffic.panel_job.reset();
            // The starting page has to differ from Recordings, or the call below would not be a
            // change of page.
            app.ui.page = ui::Page::CadetTraining;
            app::show_page(app, ui::Page::Recordings);
            EXPECT_FALSE(review_tools::review_is_open(app.review));

            job = open_review();
            // Copied before the sign-out, so that the flag can still be read once the review has
            // closed. It has to turn false then, which tells anything sharing it that the session
            // is over.
            const auto flag = app.review.view().session_open;
            app::handle_app_event(app, loop, result(job, {panel_error(401)}));
            EXPECT_FALSE(app.traffic.panel_job);
            EXPECT_FALSE(app.account.session);
            EXPECT_FALSE(review_tools::review_is_open(app.review));
            EXPECT_FALSE(flag->load());
            // Here the status is the App's own sentence, unlike the library's 401 above, which
            // shows the panel's message.
            EXPECT_EQ(app.status_line.text, "Your Ostrel session has expired. Sign in again.");
        }

        // The left button: a release over the pressed target activates it,
        // also when a new page came while it was held; a release over
        // another target does not. The picker's timeline seeks on the press
        // itself, so its release does not seek again (here back from where
        // a key moved the playhead meanwhile).
        {
            app::App& app = fresh();
            app.account.session = some_session();
            const auto button = [&](platform::ButtonState state, float x, float y) {
                // The mouse event is given no position, so the handler takes it from the stored
                // pointer, which has to be set first.
                app.input.pointer = {true, x, y};
                app::handle_mouse_input(app, loop,
                                        platform::window_event::MouseInput{platform::MouseButton::Left, state, {}});
            };
            const auto press_and_release = [&](float down_y, const std::function<void()>& meanwhile, float up_y) {
                // The two targets cover y from 0 to 40 and from 50 to 90, so y = 10 is over
                // Settings and y = 60 over Recordings, with a gap between them.
                app.ui.hit_regions = {{ui::page_target(ui::Page::Settings), 0, 0, 100, 40},
                                      {ui::page_target(ui::Page::Recordings), 0, 50, 100, 40}};
                button(platform::ButtonState::Pressed, 10, down_y);
                meanwhile();
                // Laid out again because a page change in "meanwhile" can do away with the old
                // regions; the release then meets the same two targets as the press.
                app.ui.hit_regions = {{ui::page_target(ui::Page::Settings), 0, 0, 100, 40},
                                      {ui::page_target(ui::Page::Recordings), 0, 50, 100, 40}};
                button(platform::ButtonState::Released, 10, up_y);
            };
            app.ui.page = ui::Page::Recorder;
            // Pressed over Settings and released over Recordings: neither is activated, and the
            // page stays Recorder.
            press_and_release(
                10, [] {}, 60);
            EXPECT_EQ(app.ui.page, ui::Page::Recorder);
            // The page becomes OverlayLayout while the button is held, but the release is over the
            // same target as the press, so Settings opens.
            press_and_release(
                10, [&] { app::show_page(app, ui::Page::OverlayLayout); }, 10);
            EXPECT_EQ(app.ui.page, ui::Page::Settings);

            // Without page targets the press can reach nothing but the timeline.
            app.ui.hit_regions.clear();
            app.evidence.picker = evidence::EvidencePicker{};
            app.evidence.picker->current_clip = core::Uuid::random_v4();
            app.evidence.picker->duration_ms = 4'000;
            // The track starts at x = 100, is 408 wide and stands for 4'000 ms. A press at x = 304
            // is 204 along it, which is half, so the playhead goes to 2'000 ms. At y = 210 the
            // pointer is inside the 20 high strip that starts at 200.
            app.ui.slider_drag = ui::SliderDrag{100, 200, 408, 20, 4'000};
            button(platform::ButtonState::Pressed, 304, 210);
            EXPECT_EQ(app.evidence.picker->playhead_ms, 2'000u);
            app::handle_evidence_action(app, ui::evidence_action::SeekTo{3'000});
            // Released where it was pressed: if the release sought as well, the playhead would
            // jump from 3'000 back to 2'000.
            button(platform::ButtonState::Released, 304, 210);
            EXPECT_EQ(app.evidence.picker->playhead_ms, 3'000u);
        }

        // The first idle turn runs the periodic jobs and re-arms each from
        // that instant. (A running cooldown holds the update check back, so
        // no panel call leaves this test.)
        {
            app::App& app = fresh();
            app::extend_cooldown(app.traffic.cooldown, std::chrono::seconds(60), app::Clock::now());
            // Read before the idle turn, so a timer re-armed during that turn cannot lie earlier
            // than this instant plus its interval: 3600 seconds, 1 second and 80 milliseconds.
            const auto turn = app::Clock::now();
            app::run_idle_tasks(app, loop);
            EXPECT_GE(app.timers.next_recovery_sweep, turn + std::chrono::seconds(3600));
            EXPECT_GE(app.timers.next_second_tasks, turn + std::chrono::seconds(1));
            EXPECT_GE(app.timers.next_workspace_tracking, turn + std::chrono::milliseconds(80));
            EXPECT_FALSE(app.update.in_flight);
            EXPECT_FALSE(app.environment.game_present);
        }

        // Closing while a sign-in runs: the sign-in is cancelled and the quit
        // waits for its answer; the approval that arrives then is not
        // applied, and the quit proceeds. (A running cooldown holds back the
        // revocation of that approval's token, so no panel call leaves this
        // test.)
        {
            app::App& app = fresh();
            app::extend_cooldown(app.traffic.cooldown, std::chrono::seconds(60), app::Clock::now());
            // The test shares the flag with the job, so it can see the cancellation from outside
            // as the sign-in's own thread would.
            auto cancel = std::make_shared<std::atomic<bool>>(false);
            app.traffic.panel_job = app::PanelJob{app::PanelJobKind::SignIn, cancel};
            app::request_quit(app, loop);
            EXPECT_TRUE(app.shutdown.quit_requested);
            EXPECT_TRUE(cancel->load());
            // The job still holds its slot, so the request is just noted. Leaving now would lose
            // the answer, and with it the chance to revoke a token that was approved meanwhile.
            EXPECT_FALSE(loop.exiting());
            EXPECT_EQ(app.status_line.text, "Finishing the current operation before closing\u2026");
            EXPECT_FALSE(app.status_line.is_error);

            // The approval frees the slot but meets a cancelled flag, so no session is stored;
            // with the slot empty the pending quit can end the loop.
            app::handle_app_event(app, loop, panel_event(app::PanelResult::SignedIn{some_session()}));
            EXPECT_FALSE(app.account.session);
            EXPECT_EQ(app.status_line.text, "Sign-in cancelled.");
            EXPECT_TRUE(loop.exiting());
        }
        // Reached when the whole list has run. An ASSERT inside a case leaves just that case's
        // lambda, so it does not stop the others.
        m_done = true;
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}
    // Events that the Apps post through their proxies are ignored here, so background work cannot
    // change an App behind a check's back.
    void user_event(platform::ActiveEventLoop&, app::AppEvent) override {}
    // Ends the loop once resumed has returned, even if the last check failed to do so, so that a
    // failure cannot leave the test hanging.
    void about_to_wait(platform::ActiveEventLoop& loop) override { loop.exit(); }

    // Has to be set before the loop runs, because the download check in resumed waits on this
    // file.
    std::filesystem::path m_opened_log;
    bool m_done = false;

  private:
    // Kept until the loop has ended, as a running program keeps its one App.
    app::App& fresh() { return *m_apps.emplace_back(m_fresh_app()); }

    std::function<std::unique_ptr<app::App>()> m_fresh_app;
    std::vector<std::unique_ptr<app::App>> m_apps;
};

TEST(AppEvents, AreAppliedWithTheirGuards) {
    DataHome home;
    // Broken preferences give the Apps a status text that is not empty, so a case can tell an
    // untouched status from a cleared one.
    home.write("settings.json", kBrokenSettings);
    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;

    // Read on both sides of build_app; a timer set to "now" while the App is built has to fall
    // between the two readings.
    const auto before = app::Clock::now();
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    EXPECT_EQ(app->status_line.text, preferences_message_for(home.app_dir() / "settings.json"));
    EXPECT_TRUE(app->status_line.is_error);
    // Every timer is due on the first turn.
    const auto after = app::Clock::now();
    for (auto instant : {app->timers.next_second_tasks, app->timers.next_workspace_tracking,
                         app->timers.next_recovery_sweep, app->timers.frame_deadline, app->update.next_check}) {
        EXPECT_GE(instant, before);
        EXPECT_LE(instant, after);
    }

    g_startup_status = app->status_line.text;
    g_drafts_folder = home.app_dir() / "Drafts";
    // Each fresh App reads the same broken preferences again, so its status equals
    // g_startup_status.
    EventChecks checks([&] { return app::build_app(loop->create_proxy(), app::load_startup_files()); });
    // The environment has to name the test browser before the loop runs, since the download check
    // opens an address from inside it.
    checks.m_opened_log = home.with_browser();
    ASSERT_TRUE(loop->run(checks).ok());
    // Shows that the checks really ran: a loop that closed without calling resumed would otherwise
    // pass with nothing checked.
    EXPECT_TRUE(checks.m_done);

    // Posts after the loop has closed are dropped.
    EXPECT_FALSE(app->proxy.post(app::app_event::RecoverySwept{}));
}

}  // namespace
