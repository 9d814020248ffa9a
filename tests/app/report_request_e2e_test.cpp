// The report workflow and the panel clips through the shell's own request
// path, against the development panel this build of the program talks to:
// member messages and actions go through the shell's handlers, their
// requests run on the shell's workers, and the answers come back as
// application events into a running loop, where handle_app_event applies
// them and starts what follows.
//
// One event loop per process: it runs on the main thread (see main below),
// while the tests run on a second thread and hand the loop closures to run
// between its turns, the way the window events of a member would arrive.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "app/account.h"
#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/evidence_submission.h"
#include "app/idle_tasks.h"
#include "app/input_handling.h"
#include "app/leaving.h"
#include "app/page_switch.h"
#include "app/report_messages.h"
#include "app/run_app.h"
#include "evidence_upload/cancel.h"
#include "evidence_upload/recovery_file.h"
#include "evidence_upload/recovery_location.h"
#include "evidence_upload/snapshot_fixtures.h"
#include "media/clip_library.h"
#include "media/probe.h"
#include "palette/command_palette.h"
#include "settings/recent_actions.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/unreplaceable.h"
#include "testing/wait.h"
#include "ui/interaction.h"
#include "ui/main_frame.h"
#include "workflow/drafts.h"
#include "workflow/readiness.h"
#include "workflow/view_model.h"
#include "workflow/workflow_state.h"

namespace {

namespace wm = workflow::workflow_message;

using namespace std::chrono_literals;
using M = workflow::WorkflowMessage;
using workflow::ActionType;
using workflow::ReportOperation;

// ---- the UI thread ---------------------------------------------------------

// The shell's own handler (events to handle_app_event, idle turns to
// run_idle_tasks) plus a queue of closures from the test thread, and the
// bookkeeping that tells when nothing started by the shell is still out.
class UiThread final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    using Task = std::function<void(app::App&, platform::ActiveEventLoop&)>;

    explicit UiThread(app::App& app) : m_app(app) {}

    // Runs `task` on the UI thread between two turns and waits for it.
    void run(Task task) {
        std::future<void> done;
        {
            std::lock_guard lock(m_mutex);
            m_tasks.emplace_back([this, task = std::move(task)] { task(m_app, *m_loop); });
            done = m_tasks.back().get_future();
        }
        done.get();
    }

    // Ends the loop at its next turn.
    void finish() {
        std::lock_guard lock(m_mutex);
        m_finish = true;
    }

    // Nothing the shell started is out: no panel job, no queued mutation, no
    // training-access look-up loading, and the scheduled search either never
    // started or answered.
    bool settled(const app::App& app) const {
        if (app.traffic.panel_job || app.traffic.queued_request) return false;
        for (auto state : app.account.lookup_state) {
            if (state == app::LookupState::Loading) return false;
        }
        if (m_refreshes_started != m_refreshes_answered) return false;
        if (app.traffic.scheduled_refresh && !app.traffic.scheduled_refresh->in_flight && app.account.session &&
            ui::is_report_page(app.ui.page)) {
            return false;  // due soon
        }
        return true;
    }

    std::size_t refreshes_answered() const { return m_refreshes_answered; }
    bool refresh_in_flight() const { return m_refreshes_started != m_refreshes_answered; }

    void resumed(platform::ActiveEventLoop&) override {}
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        const bool refresh = std::holds_alternative<app::app_event::RefreshLoaded>(event);
        app::handle_app_event(m_app, loop, std::move(event));
        if (refresh) ++m_refreshes_answered;
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        app::run_idle_tasks(m_app, loop);
        note_started_refresh();
        std::deque<std::packaged_task<void()>> tasks;
        bool finish = false;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
            finish = m_finish;
        }
        m_loop = &loop;
        for (auto& task : tasks) {
            task();
            note_started_refresh();
        }
        m_loop = nullptr;
        if (finish) {
            loop.exit();
            return;
        }
        // The test thread's closures are picked up within a few milliseconds.
        loop.set_wait_until(app::Clock::now() + 4ms);
    }

  private:
    // A scheduled search is told apart from the one before by its
    // generation, which every new schedule raises.
    void note_started_refresh() {
        const auto& refresh = m_app.traffic.scheduled_refresh;
        if (refresh && refresh->in_flight && m_counted_generation != refresh->generation) {
            m_counted_generation = refresh->generation;
            ++m_refreshes_started;
        }
    }

    app::App& m_app;
    platform::ActiveEventLoop* m_loop = nullptr;
    std::mutex m_mutex;
    std::deque<std::packaged_task<void()>> m_tasks;
    bool m_finish = false;
    std::optional<std::uint64_t> m_counted_generation;
    std::size_t m_refreshes_started = 0;
    std::size_t m_refreshes_answered = 0;
};

// Made by main on the main thread, used by the tests.
struct World {
    testing_support::DevPanel* panel = nullptr;
    UiThread* ui = nullptr;
    std::filesystem::path data_home;
    // What the desktop's default video player was asked to open.
    std::filesystem::path opened_log;
};
World g_world;

// ---- the tests' side ---------------------------------------------------------

// A copy of the record the report editor holds, to read freely.
core::Json loaded(const app::App& app) { return app.report_editor.record; }

// A form field of the report editor, read without adding it.
std::string field(const app::App& app, const std::string& key) {
    const auto found = app.report_editor.fields.find(key);
    return found == app.report_editor.fields.end() ? std::string() : found->second;
}

class ShellRequests : public ::testing::Test {
  protected:
    testing_support::DevPanel& panel = *g_world.panel;

    void SetUp() override {
        on_ui([](app::App& app) {
            if (app.account.session) app::sign_out_locally(app);
        });
        ASSERT_TRUE(settle());
        // Each test starts from an account without drafts.
        std::filesystem::remove_all(g_world.data_home / "Ostrel Companion" / "Drafts");
        panel.reset();
        sign_in();
        panel.clear_requests();
    }

    // The approved browser sign-in of member 1001, as its worker posts it,
    // and the look-ups it starts.
    void sign_in() {
        const std::string token = panel.mint_token(1001);
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
            // The approved browser sign-in, as its worker posts it.
            api::SignedIn member;
            member.session = {"Bearer", token, core::now_utc() + std::chrono::hours(1)};
            member.profile = {core::Json(1001), "Sergeant Mara Quell", "/panel/members/1001"};
            app.traffic.panel_job =
                app::PanelJob{app::PanelJobKind::SignIn, std::make_shared<std::atomic<bool>>(false)};
            app::PanelResult approved{app::PanelResult::SignedIn{std::move(member)}};
            app::handle_app_event(app, loop, app::app_event::Panel{std::move(approved)});
        });
        // The look-ups of both training-access slots and the evidence library.
        ASSERT_TRUE(settle());
        on_ui([](app::App& app) {
            ASSERT_TRUE(app.account.session);
            EXPECT_EQ(app.ui.page, ui::Page::CadetTraining);
            EXPECT_TRUE(app.report_editor.options_cache[0] && app.report_editor.options_cache[0]->is_object());
            EXPECT_TRUE(app.report_editor.options_cache[1] && app.report_editor.options_cache[1]->is_object());
        });
    }

    static void on_ui(std::function<void(app::App&)> task) {
        g_world.ui->run([&](app::App& app, platform::ActiveEventLoop&) { task(app); });
    }
    static void on_ui(UiThread::Task task) { g_world.ui->run(std::move(task)); }

    // Waits until the shell has nothing out.
    static testing::AssertionResult settle() {
        return testing_support::wait_until(
            [] {
                bool done = false;
                on_ui([&](app::App& app) { done = g_world.ui->settled(app); });
                return done;
            },
            "the shell's requests to come back");
    }

    // A member's message as the dispatcher hands it over, then everything it
    // started, answered and applied.
    static void send(M message) {
        on_ui([&](app::App& app) { app::handle_report_message(app, std::move(message)); });
        ASSERT_TRUE(settle()) << "the shell's requests did not come back";
    }

    // Typed text, as the window's text input delivers it.
    static void type(std::string_view text) {
        on_ui([&](app::App& app) { app::handle_text_input(app, text); });
    }

    static void type_into(std::string_view key, std::string_view text) {
        send(wm::FocusField{std::string(key)});
        type(text);
    }

    static void pick(std::string_view key, std::size_t index) {
        send(wm::OpenChoices{std::string(key)});
        std::size_t offered = 0;
        on_ui([&](app::App& app) { offered = app.report_editor.choices.size(); });
        ASSERT_LT(index, offered) << key;
        send(wm::PickChoice{index});
    }

    template <class F>
    static auto read(F f) {
        decltype(f(std::declval<const app::App&>())) value{};
        on_ui([&](app::App& app) { value = f(app); });
        return value;
    }

    static std::pair<std::string, bool> status() {
        return read([](const app::App& app) { return std::make_pair(app.status_line.text, app.status_line.is_error); });
    }

    std::vector<testing_support::LoggedRequest> posts_to(std::string_view api_path) {
        std::vector<testing_support::LoggedRequest> found;
        for (auto& entry : panel.requests_to(api_path)) {
            if (entry.method == "POST") found.push_back(std::move(entry));
        }
        return found;
    }

    // The panel's copy of a record, or null.
    core::Json panel_record(std::string_view family, std::uint64_t number) {
        const core::Json all = panel.control("GET", "/workflow/records");
        for (const auto& entry : all.at("records")) {
            if (entry.at("family") == family && entry.at("number") == number) return entry.at("record");
        }
        return nullptr;
    }

    std::size_t panel_record_count() { return panel.control("GET", "/workflow/records").at("records").size(); }

    // A personnel action with the member found by SearchMembers, its route
    // defaulted and its context loaded, up to the review of a draft.
    void fill_personnel_draft(ActionType kind) {
        send(wm::ChooseActionType{kind});
        ASSERT_EQ(read([](const app::App& app) { return app.ui.page; }), ui::Page::PersonnelActions);
        ASSERT_EQ(read([](const app::App& app) { return app.report_editor.focus; }),
                  std::optional<std::string>("query"));
        type("Ada");
        // The button does not wait for the typing pause: one search only.
        send(wm::SearchMembers{});
        ASSERT_EQ(panel.requests_to("/actions/search").size(), 1u);
        send(wm::PickSearchResult{0});
        on_ui([](app::App& app) {
            EXPECT_EQ(field(app, "targetUserId"), "3001");
            EXPECT_EQ(field(app, "sourceRegimentId"), "12");
            EXPECT_TRUE(app.report_editor.route_context.is_object());
        });
        // The pick was followed, on the shell's path, by the scoped search
        // and the route's context.
        EXPECT_EQ(panel.requests_to("/actions/context").size(), 1u);
        if (kind == ActionType::Reprimand) pick("severity", 0);
        type_into("title", "Late to formation");
        type_into("reason", "Third time this month.");
        send(wm::ReviewOperation{ReportOperation::Draft});
        const bool reviewed =
            read([](const app::App& app) { return app.report_editor.sheet.is<workflow::WorkflowSheet::Operation>(); });
        ASSERT_TRUE(reviewed) << status().first;
    }

    // Waits until a scheduled search has gone out and not yet answered.
    // Waits until a scheduled search is out and not yet answered, and the
    // panel holds `searches` searches: a search made later (on a loaded
    // machine its worker can connect first) must not overtake it to the
    // panel's delay.
    static testing::AssertionResult wait_for_refresh_in_flight(std::size_t searches) {
        return testing_support::wait_until(
            [&] {
                return read([](const app::App&) { return g_world.ui->refresh_in_flight(); }) &&
                       g_world.panel->requests_to("/cadet-trainings/search").size() >= searches;
            },
            "a typing-pause search at the panel, not yet answered");
    }

    // Real H.264 clips of the given lengths (seconds) in the library folder.
    static std::vector<evidence::Selection> make_library_clips(const std::filesystem::path& folder,
                                                               const std::vector<const char*>& lengths) {
        std::vector<evidence::Selection> made;
        for (const char* seconds : lengths) {
            const core::Uuid id = core::Uuid::random_v4();
            const std::string command =
                std::string("ffmpeg -v error -n -f lavfi -i testsrc2=size=320x240:rate=30 -t ") + seconds +
                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -an '" + media::clip_path(folder, id).string() + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            made.push_back({id, std::nullopt});
        }
        return made;
    }

    // A cadet training with `chosen` as its local evidence, filled up to the
    // review of its submission.
    void fill_cadet_training(const std::vector<evidence::Selection>& chosen, const std::string& summary) {
        send(wm::ChooseActionType{ActionType::CadetTraining});
        type("Rook");
        ASSERT_TRUE(settle());
        send(wm::PickSearchResult{0});
        pick("swrpExperience", 0);
        for (const char* check : {"check.uniform", "check.full_rundown_drills", "check.rules_quiz"}) {
            send(wm::ToggleCheck{check});
        }
        type_into("summary", summary);
        pick("selectedStampId", 0);
        send(wm::GoToStep{2});
        pick("signatureData", 0);
        on_ui([&](app::App& app) {
            app.clips.reload();
            for (const auto& selection : chosen) ASSERT_TRUE(app.clips.has_local_clip(selection.id));
            app.report_editor.local_evidence = chosen;
        });
        send(wm::ReviewOperation{ReportOperation::Submit});
        ASSERT_EQ(status(), std::make_pair(std::string(), false));
    }

    // The account's drafts file as it is on disk now, after a draft save was due.
    static std::string drafts_on_disk() {
        on_ui([](app::App& app) { app.timers.next_second_tasks = app::Clock::now(); });
        EXPECT_TRUE(settle());
        std::filesystem::path file;
        on_ui([&](app::App& app) {
            if (app.account.drafts_store) file = app.account.drafts_store->path;
        });
        std::error_code ec;
        return std::filesystem::exists(file, ec) ? testing_support::read_text(file) : std::string();
    }

    // A restart of the program: nothing of the session is left but the
    // files (signing out drops the editor's state; signing in reads the
    // drafts file).
    void restart() {
        on_ui([](app::App& app) { app::sign_out_locally(app); });
        sign_in();
        ASSERT_TRUE(settle());
    }

    // What the report editor shows now: its rows (every step's form rows, or
    // the sheet's list), the route summary and the readiness panel.
    static std::vector<std::string> shown_report() {
        return read([](const app::App& app) {
            std::vector<std::string> lines;
            for (const auto& row : workflow::build_workflow_view(app.report_editor)) {
                lines.push_back(std::to_string(row.step) + " " + row.group + " | " + row.title + " | " + row.text);
            }
            for (const auto& row : workflow::build_route_summary(app.report_editor)) {
                lines.push_back("summary " + row.label + " | " + row.value);
            }
            for (auto& line : workflow::build_readiness_panel(app.report_editor)) lines.push_back("ready " + line);
            return lines;
        });
    }

    static bool is_uuid_v4(std::string_view text) {
        static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
        return std::regex_match(std::string(text), form);
    }
};

TEST_F(ShellRequests, CadetTrainingIsFilledSubmittedAndSaved) {
    send(wm::ChooseActionType{ActionType::CadetTraining});
    on_ui([](app::App& app) {
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::Form>());
        EXPECT_EQ(field(app, "trainerRegimentId"), "11");
        EXPECT_EQ(app.report_editor.focus, std::optional<std::string>("query"));
    });

    // Typing pauses: a search goes out 180 ms after the last keystroke, for
    // the whole query, and only once. The keys' times are taken as the
    // program handled them: a loaded machine can stretch the member's short
    // pause past 180 ms, and only then may the first keys have a search.
    app::Instant first_keys{}, last_keys{};
    on_ui([&](app::App& app) {
        app::handle_text_input(app, "Ro");
        first_keys = app::Clock::now();
    });
    std::this_thread::sleep_for(40ms);  // the member's pause between keys
    const auto last_key = std::chrono::system_clock::now();
    on_ui([&](app::App& app) {
        last_keys = app::Clock::now();
        app::handle_text_input(app, "ok");
    });
    ASSERT_TRUE(settle());
    const auto searches = panel.requests_to("/cadet-trainings/search");
    ASSERT_FALSE(searches.empty());
    if (searches.size() == 2) {
        EXPECT_GE(last_keys - first_keys, 170ms) << "a search for the first keys after a short pause";
        EXPECT_EQ(searches[0].query, std::optional<std::string>("q=Ro"));
    } else {
        ASSERT_EQ(searches.size(), 1u);
    }
    EXPECT_EQ(searches.back().query, std::optional<std::string>("q=Rook"));
    const double typed_at = std::chrono::duration<double>(last_key.time_since_epoch()).count();
    EXPECT_GE(searches.back().time - typed_at, 0.175);
    on_ui([](app::App& app) {
        ASSERT_EQ(app.report_editor.search_results.size(), 1u);
        EXPECT_EQ(app.report_editor.search_results[0].value, "2001");
    });

    send(wm::PickSearchResult{0});
    pick("swrpExperience", 0);  // "New to SWRP"
    for (const char* check : {"check.uniform", "check.full_rundown_drills", "check.rules_quiz"}) {
        send(wm::ToggleCheck{check});
    }
    type_into("summary", "First session, went well.");
    pick("selectedStampId", 0);
    send(wm::GoToStep{2});
    pick("signatureData", 0);
    on_ui([](app::App& app) {
        EXPECT_EQ(field(app, "cadetUserId"), "2001");
        EXPECT_EQ(field(app, "swrpExperience"), "NO");
        EXPECT_EQ(field(app, "check.rules_quiz"), "1");
        EXPECT_EQ(app.report_editor.signature_label, "Saved signature (Mara Quell)");
    });
    EXPECT_EQ(panel.requests_to("/cadet-trainings/search").size(), 1u) << "no search after the member was picked";

    send(wm::ReviewOperation{ReportOperation::Submit});
    ASSERT_EQ(status(), std::make_pair(std::string(), false));
    send(wm::ConfirmOperation{});

    const auto sent = posts_to("/cadet-trainings");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 201);
    EXPECT_TRUE(is_uuid_v4(sent[0].header("Idempotency-Key").value_or("")));
    EXPECT_EQ(sent[0].header("Content-Type"), std::optional<std::string>("application/json"));
    auto body = core::parse_json(sent[0].body);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ((*body)["intent"], "submit");
    EXPECT_EQ((*body)["cadetUserId"], 2001);
    EXPECT_EQ((*body)["full_rundown_drills"], "1");
    EXPECT_EQ((*body)["summary"], "First session, went well.");
    EXPECT_EQ(core::dump_json(*body, core::JsonForm::Compact).value(), sent[0].body);  // sorted, compact

    // The panel holds the record.
    const core::Json created = panel.control("GET", "/workflow/records");
    std::uint64_t number = 0;
    for (const auto& entry : created.at("records")) {
        if (entry.at("family") == "cadet-trainings" && entry.at("number") != 501) number = entry.at("number");
    }
    ASSERT_NE(number, 0u);
    core::Json record = panel_record("cadet-trainings", number);
    EXPECT_EQ(record["training"]["cadetName"], "Cadet Rook Almer");
    EXPECT_EQ(record["training"]["status"], "SUBMITTED");
    EXPECT_EQ(record["training"]["checklist"]["uniform"], "1");

    // A recent action, in memory and on disk; the saved record read back.
    const auto expected_title = std::string("Cadet training \u00b7 Sign and submit");
    on_ui([&](app::App& app) {
        ASSERT_FALSE(app.recent_actions.entries.empty());
        const settings::Entry& recent = app.recent_actions.entries.front();
        EXPECT_EQ(recent.id, number);
        EXPECT_TRUE(recent.cadet);
        EXPECT_EQ(recent.account, std::optional<std::string>("1001"));
        EXPECT_EQ(recent.title, expected_title);
        EXPECT_EQ(recent.status, "SUBMITTED");
        ASSERT_TRUE(app.recent_actions.path);
        const settings::RecentActions on_disk = settings::load_recent_actions(app.recent_actions.path);
        ASSERT_FALSE(on_disk.entries.empty());
        EXPECT_EQ(on_disk.entries.front().id, number);

        EXPECT_EQ(app.report_editor.record_number, number);
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::RefreshRecord>());
        EXPECT_EQ(loaded(app)["training"]["status"], "SUBMITTED");
        EXPECT_FALSE(app.report_editor.last_request);
        EXPECT_EQ(app.ui.page, ui::Page::CadetTraining);
        EXPECT_EQ(app.status_line.text, "");
        EXPECT_FALSE(app.status_line.is_error);
    });
    const auto reads = panel.requests_to("/cadet-trainings/" + std::to_string(number));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_GT(reads[0].seq, sent[0].seq);
}

TEST_F(ShellRequests, ExistingRecordIsOpenedByNumberCheckedAndLoaded) {
    // From a page outside the report pages, a cadet record brings its page.
    on_ui([](app::App& app) { app::show_page(app, ui::Page::Recorder); });
    send(wm::OpenRecordNumber{true, 501});
    on_ui([](app::App& app) {
        EXPECT_EQ(app.ui.page, ui::Page::CadetTraining);
        EXPECT_EQ(app.report_editor.record_number, std::optional<std::uint64_t>(501));
        EXPECT_EQ(app.report_editor.action_type, ActionType::CadetTraining);
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::RefreshRecord>());
    });
    EXPECT_EQ(panel.requests_to("/cadet-trainings/501").size(), 1u);

    // The record's permissions decide before the panel is asked again.
    send(wm::ChooseOperation{ReportOperation::SendTraining});
    EXPECT_EQ(status(), std::make_pair(std::string("The panel has not granted this operation on this record."), true));
    EXPECT_EQ(panel.requests_to("/cadet-trainings/501").size(), 1u);

    send(wm::ChooseOperation{ReportOperation::Authorize});
    EXPECT_EQ(panel.requests_to("/cadet-trainings/501").size(), 2u);
    EXPECT_EQ(panel.requests_to("/cadet-trainings/options").size(), 1u);
    on_ui([](app::App& app) {
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::Form>());
        EXPECT_EQ(app.report_editor.record_operation, std::optional<ReportOperation>(ReportOperation::Authorize));
        EXPECT_EQ(field(app, "cadetName"), "Cadet Rook Almer");
        EXPECT_EQ(field(app, "check.uniform"), "1");
        EXPECT_EQ(field(app, "check.rules_quiz"), "0");
        EXPECT_EQ(app.status_line.text, "");
    });

    // Authorised on the loaded record once its last check is done: the
    // panel gets exactly the stamp and the signature.
    send(wm::ToggleCheck{"check.rules_quiz"});
    pick("selectedStampId", 0);
    pick("signatureData", 0);
    send(wm::ReviewOperation{ReportOperation::Authorize});
    EXPECT_EQ(status(), std::make_pair(std::string(), false));
    // The list of records on this PC cannot be written this time: the
    // record is saved all the same, and the member is told.
    std::optional<std::filesystem::path> recent_path;
    on_ui([&](app::App& app) {
        recent_path = app.recent_actions.path;
        app.recent_actions.path = g_world.data_home / "not-a-folder" / "recent-actions.json";
        testing_support::write_text(g_world.data_home / "not-a-folder", "a file where a folder should be");
    });
    send(wm::ConfirmOperation{});
    on_ui([&](app::App& app) {
        EXPECT_TRUE(app.status_line.text.starts_with("Record saved. Could not update local recent actions. "))
            << app.status_line.text;
        EXPECT_TRUE(app.status_line.is_error);
        app.recent_actions.path = recent_path;
    });
    const auto sent = posts_to("/cadet-trainings/501/authorize");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 200);
    auto body = core::parse_json(sent[0].body);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(body->size(), 2u);
    EXPECT_EQ((*body)["selectedStampId"], 71);
    core::Json authorized = panel_record("cadet-trainings", 501);
    EXPECT_EQ(authorized["training"]["status"], "AUTHORIZED");
    on_ui([](app::App& app) {
        ASSERT_FALSE(app.recent_actions.entries.empty());
        EXPECT_EQ(app.recent_actions.entries.front().id, 501u);
        EXPECT_EQ(app.recent_actions.entries.front().status, "AUTHORIZED");
        EXPECT_EQ(loaded(app)["training"]["status"], "AUTHORIZED");
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::RefreshRecord>());
    });

    // The panel withdraws the record: its permissions read as refused and
    // the panel's refusal is shown; the next choice is refused here.
    panel.add_fault({{"method", "GET"}, {"path", "/cadet-trainings/501"}, {"status", 403}, {"error", "forbidden"}});
    const std::size_t reads_before = panel.requests_to("/cadet-trainings/501").size();
    send(wm::ChooseOperation{ReportOperation::Authorize});
    on_ui([](app::App& app) {
        EXPECT_EQ(loaded(app)["permissions"]["canAuthorize"], false);
        EXPECT_EQ(loaded(app)["permissions"]["canEdit"], false);
        ASSERT_TRUE(app.report_editor.options_cache[1]);
        EXPECT_TRUE(app.report_editor.options_cache[1]->is_null());
        EXPECT_TRUE(app.status_line.is_error);
        EXPECT_FALSE(app.status_line.text.empty());
    });
    send(wm::ChooseOperation{ReportOperation::Authorize});
    EXPECT_EQ(status(), std::make_pair(std::string("The panel has not granted this operation on this record."), true));
    EXPECT_EQ(panel.requests_to("/cadet-trainings/501").size(), reads_before + 1);
}

// Choices show their labels ("Minor", a regiment's name), never the values
// sent to the panel; after a restart the restored draft reads the same.
TEST_F(ShellRequests, ARestoredDraftReadsAsItDidWhenSaved) {
    fill_personnel_draft(ActionType::Reprimand);
    pick("targetRegimentId", 0);
    send(wm::ReviewOperation{ReportOperation::Draft});
    const std::vector<std::string> review = shown_report();
    send(wm::CloseSheet{});
    ASSERT_TRUE(read([](const app::App& app) { return app.report_editor.sheet.is<workflow::WorkflowSheet::Form>(); }));
    const std::vector<std::string> form = shown_report();
    auto shows = [](const std::vector<std::string>& lines, std::string_view text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(shows(form, "| Minor")) << testing::PrintToString(form);
    ASSERT_TRUE(shows(review, "| Minor")) << testing::PrintToString(review);

    restart();
    send(wm::ChooseActionType{ActionType::Reprimand});
    EXPECT_EQ(read([](const app::App& app) { return field(app, "severity"); }), "MINOR");
    EXPECT_EQ(shown_report(), form);
    send(wm::ReviewOperation{ReportOperation::Draft});
    EXPECT_EQ(shown_report(), review);
}

TEST_F(ShellRequests, UnclearAnswersLeaveTheRetryWhichResendsTheSameBytesUnderTheSameKey) {
    fill_personnel_draft(ActionType::Reprimand);
    const std::size_t records_before = panel_record_count();

    // A server error; a connection closed before any answer; then an answer
    // the panel committed to but that was cut off on the way.
    panel.add_fault({{"method", "POST"}, {"path", "/actions"}, {"status", 503}, {"error", "unavailable"}});
    panel.add_fault({{"method", "POST"}, {"path", "/actions"}, {"skip", 1}, {"drop", true}});
    panel.add_fault({{"method", "POST"}, {"path", "/actions"}, {"skip", 2}, {"dropAfterBytes", 0}});

    send(wm::ConfirmOperation{});
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        on_ui([](app::App& app) {
            EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::RetryRequest>());
            EXPECT_TRUE(app.report_editor.last_request);
            EXPECT_TRUE(app.status_line.is_error);
            EXPECT_FALSE(app.status_line.text.empty());
        });
        EXPECT_EQ(posts_to("/actions").size(), static_cast<std::size_t>(attempt));
        // Nothing but the retry is taken meanwhile.
        send(wm::CloseSheet{});
        EXPECT_EQ(status(), std::make_pair(std::string("Resolve the previous request before starting another."), true));
        send(wm::RetryLastRequest{});
    }

    const auto sent = posts_to("/actions");
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_TRUE(sent[0].header("Idempotency-Key"));
    EXPECT_TRUE(is_uuid_v4(*sent[0].header("Idempotency-Key")));
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].body, sent[0].body) << i;
        EXPECT_EQ(sent[i].header("Idempotency-Key"), sent[0].header("Idempotency-Key")) << i;
    }
    EXPECT_EQ(sent[0].status, 503);
    EXPECT_EQ(sent[1].status, std::nullopt);  // dropped unanswered
    EXPECT_EQ(sent[2].status, 201);           // saved, but the answer was cut off
    EXPECT_EQ(sent[3].status, 201);           // the stored answer, again

    // One record on the panel, however often it was sent.
    EXPECT_EQ(panel_record_count(), records_before + 1);
    on_ui([](app::App& app) {
        ASSERT_FALSE(app.recent_actions.entries.empty());
        const settings::Entry& recent = app.recent_actions.entries.front();
        EXPECT_FALSE(recent.cadet);
        EXPECT_EQ(recent.title, "Reprimand \u00b7 Create draft");
        EXPECT_EQ(recent.status, "DRAFT");
        EXPECT_EQ(app.report_editor.record_number, std::optional<std::uint64_t>(recent.id));
        EXPECT_EQ(app.report_editor.action_type, ActionType::Reprimand);
        EXPECT_FALSE(app.report_editor.last_request);
        EXPECT_FALSE(app.status_line.is_error) << app.status_line.text;
        EXPECT_EQ(app.ui.page, ui::Page::PersonnelActions);
    });
}

TEST_F(ShellRequests, ADefiniteRefusalDropsTheRequest) {
    fill_personnel_draft(ActionType::Promotion);
    const std::size_t records_before = panel_record_count();
    panel.add_fault({{"method", "POST"}, {"path", "/actions"}, {"status", 422}, {"error", "invalid"}});
    send(wm::ConfirmOperation{});
    on_ui([](app::App& app) {
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::Form>());
        EXPECT_FALSE(app.report_editor.last_request);
        EXPECT_TRUE(app.status_line.is_error);
        EXPECT_FALSE(app.status_line.text.empty());
    });
    // Nothing is left to resend.
    send(wm::RetryLastRequest{});
    EXPECT_EQ(posts_to("/actions").size(), 1u);
    EXPECT_EQ(panel_record_count(), records_before);

    // A fresh confirmation is a new request under a new key.
    send(wm::ReviewOperation{ReportOperation::Draft});
    send(wm::ConfirmOperation{});
    const auto sent = posts_to("/actions");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].status, 201);
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_NE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    EXPECT_EQ(read([](const app::App& app) {
                  return app.recent_actions.entries.empty() ? std::string() : app.recent_actions.entries.front().title;
              }),
              "Promotion \u00b7 Create draft");
}

TEST_F(ShellRequests, StaleAnswersAreDroppedWithoutAWord) {
    send(wm::ChooseActionType{ActionType::CadetTraining});

    // A typing-pause search overtaken by further typing: the newer search
    // answers first, the older answer comes late and is dropped.
    panel.add_fault({{"method", "GET"}, {"path", "/cadet-trainings/search"}, {"delay", 3}});
    type("Ro");
    ASSERT_TRUE(wait_for_refresh_in_flight(1));
    type("ok");
    ASSERT_TRUE(settle());
    auto searches = panel.requests_to("/cadet-trainings/search");
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].query, std::optional<std::string>("q=Ro"));
    EXPECT_EQ(searches[1].query, std::optional<std::string>("q=Rook"));
    on_ui([](app::App& app) {
        EXPECT_EQ(app.report_editor.searched_query, std::optional<std::string>("Rook"));
        EXPECT_EQ(app.report_editor.search_results.size(), 1u);  // "Ro" would also find Cadet Tess Morrow
        EXPECT_EQ(app.status_line.text, "");
        EXPECT_FALSE(app.status_line.is_error);
    });

    // A typing-pause search that answers while a choices sheet is open
    // over the form: the generations still match, the workflow drops it.
    send(wm::ChangeMember{});
    panel.add_fault({{"method", "GET"}, {"path", "/cadet-trainings/search"}, {"delay", 3}});
    type("Tess");
    ASSERT_TRUE(wait_for_refresh_in_flight(3));
    send(wm::OpenChoices{"swrpExperience"});
    searches = panel.requests_to("/cadet-trainings/search");
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_EQ(searches[2].query, std::optional<std::string>("q=Tess"));
    EXPECT_EQ(searches[2].status, 200);
    on_ui([](app::App& app) {
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::Choices>());
        EXPECT_TRUE(app.report_editor.search_results.empty());
        EXPECT_FALSE(app.report_editor.searched_query);
        EXPECT_EQ(app.status_line.text, "");
        EXPECT_FALSE(app.status_line.is_error);
    });
    send(wm::CloseSheet{});

    // A typing-pause search that answers after the member left the page and
    // came back: the form is as it was, but the answer belongs to an older
    // visit and is dropped.
    send(wm::ChangeMember{});
    panel.add_fault({{"method", "GET"}, {"path", "/cadet-trainings/search"}, {"delay", 3}});
    type("Tess");
    ASSERT_TRUE(wait_for_refresh_in_flight(4));
    on_ui([](app::App& app) {
        app::show_page(app, ui::Page::Recorder);
        app::show_page(app, ui::Page::CadetTraining);
    });
    ASSERT_TRUE(settle());
    searches = panel.requests_to("/cadet-trainings/search");
    ASSERT_EQ(searches.size(), 4u);
    EXPECT_EQ(searches[3].status, 200);
    on_ui([](app::App& app) {
        EXPECT_TRUE(app.report_editor.sheet.is<workflow::WorkflowSheet::Form>());
        EXPECT_EQ(field(app, "query"), "Tess");
        EXPECT_TRUE(app.report_editor.search_results.empty());
        EXPECT_FALSE(app.report_editor.searched_query);
        EXPECT_EQ(app.status_line.text, "");
        EXPECT_FALSE(app.status_line.is_error);
    });

    // A search for the cadet form that answers after the member switched to
    // a personnel action: the new form gets no results.
    send(wm::ChangeMember{});
    panel.add_fault({{"method", "GET"}, {"path", "/cadet-trainings/search"}, {"delay", 3}});
    const std::size_t answered = read([](const app::App&) { return g_world.ui->refreshes_answered(); });
    type("Rook");
    ASSERT_TRUE(wait_for_refresh_in_flight(5));
    on_ui([](app::App& app) { app::handle_report_message(app, wm::ChooseActionType{ActionType::Promotion}); });
    ASSERT_TRUE(settle());
    EXPECT_EQ(read([](const app::App&) { return g_world.ui->refreshes_answered(); }), answered + 1);
    on_ui([](app::App& app) {
        EXPECT_EQ(app.report_editor.action_type, ActionType::Promotion);
        EXPECT_TRUE(app.report_editor.search_results.empty());
        EXPECT_FALSE(app.report_editor.searched_query);
        EXPECT_EQ(app.status_line.text, "");
        EXPECT_FALSE(app.status_line.is_error);
    });
}

// ---- local evidence ----------------------------------------------------------

// A cadet training whose evidence is three clips of the member's library
// (one trimmed), chosen through the report's state as the picker leaves it.
TEST_F(ShellRequests, CadetTrainingWithLocalClipsIsUploadedAndSavedOnce) {
    std::filesystem::path clips_folder;
    std::optional<evidence_upload::RecoveryLocation> location;
    on_ui([&](app::App& app) {
        ASSERT_TRUE(app.clips.clips_folder);
        clips_folder = *app.clips.clips_folder;
        ASSERT_TRUE(app.account.recovery_location) << "signing in locates the account's recovery file";
        location = app.account.recovery_location;
    });
    ASSERT_TRUE(location);
    std::vector<evidence::Selection> chosen;
    // The library is shared with the later tests: the clips go with this one.
    struct Cleanup {
        const std::filesystem::path& folder;
        const std::vector<evidence::Selection>& clips;
        ~Cleanup() {
            for (const auto& clip : clips) std::filesystem::remove(media::clip_path(folder, clip.id));
            on_ui([](app::App& app) { app.clips.reload(); });
        }
    } cleanup{clips_folder, chosen};
    chosen = make_library_clips(clips_folder, {"2", "3", "1"});
    ASSERT_EQ(chosen.size(), 3u);
    chosen[1].trim = evidence::Trim{500, 2'000};
    fill_cadet_training(chosen, "Drill night, recorded.");

    const std::size_t before = panel_record_count();
    on_ui([](app::App& app) {
        app::handle_report_message(app, wm::ConfirmOperation{});
        // The run has taken the panel-job slot; its card shows a row a clip.
        // Checked in the same turn: the run's first word would change the rows.
        ASSERT_TRUE(app.traffic.panel_job);
        EXPECT_EQ(app.traffic.panel_job->kind, app::PanelJobKind::EvidenceUpload);
        EXPECT_EQ(app.evidence.upload_message, "Preparing the report\u2019s evidence.");
        ASSERT_EQ(app.evidence.upload_rows.size(), 3u);
        EXPECT_EQ(app.evidence.upload_rows[0].status, "Waiting");
    });
    ASSERT_TRUE(settle()) << "the upload and the report did not come back";
    EXPECT_EQ(status(), std::make_pair(std::string(), false));

    // One report, sent once, under the key its clips were staged with.
    const auto sent = posts_to("/cadet-trainings");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 201);
    const std::string key = sent[0].header("Idempotency-Key").value_or("");
    ASSERT_TRUE(is_uuid_v4(key));
    std::set<std::string> staged;
    const core::Json uploads = panel.control("GET", "/report-uploads");
    for (const auto& upload : uploads.at("uploads")) {
        if (upload.at("batchId") == key) staged.insert(upload.at("clip").at("id").get<std::string>());
    }
    EXPECT_EQ(staged.size(), 3u);
    ASSERT_EQ(panel_record_count(), before + 1);
    core::Json record;
    const core::Json records = panel.control("GET", "/workflow/records");
    for (const auto& entry : records.at("records")) {
        const auto& training = entry.at("record").value("training", core::Json::object());
        if (training.value("summary", "") == "Drill night, recorded.") record = training;
    }
    ASSERT_TRUE(record.is_object());
    const auto named = record.at("companionClipIds").get<std::vector<std::string>>();
    EXPECT_EQ(named.size(), 3u);
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), staged);

    // Nothing is left to resume: the recovery file and the prepared copies
    // are gone, the library keeps its clips, the card is closed.
    for (const auto& entry : std::filesystem::directory_iterator(location->path.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == location->digest + ".lock" || name == location->digest + ".transfer.lock") << name;
    }
    for (const auto& selection : chosen)
        EXPECT_TRUE(std::filesystem::exists(media::clip_path(clips_folder, selection.id)));
    on_ui([](app::App& app) {
        EXPECT_FALSE(app.evidence.panel_shown());
        EXPECT_FALSE(app.evidence.pending_upload);
        ASSERT_FALSE(app.recent_actions.entries.empty());
        EXPECT_EQ(app.report_editor.record_number.value_or(0), app.recent_actions.entries.front().id);
    });
    EXPECT_EQ(drafts_on_disk().find("Drill night, recorded."), std::string::npos) << "the saved report's draft stayed";
}

TEST_F(ShellRequests, AConfirmedReportKeepsItsDraftUntilItsRecoveryFileIsOnDisk) {
    std::filesystem::path clips_folder;
    std::optional<evidence_upload::RecoveryLocation> location;
    on_ui([&](app::App& app) {
        clips_folder = *app.clips.clips_folder;
        location = app.account.recovery_location;
    });
    ASSERT_TRUE(location);
    const std::vector<evidence::Selection> chosen = make_library_clips(clips_folder, {"1"});
    struct Cleanup {
        std::filesystem::path clip;
        ~Cleanup() {
            std::filesystem::remove(clip);
            on_ui([](app::App& app) { app.clips.reload(); });
        }
    } cleanup{media::clip_path(clips_folder, chosen.at(0).id)};
    fill_cadet_training(chosen, "Kept until it is recoverable.");
    ASSERT_NE(drafts_on_disk().find("Kept until it is recoverable."), std::string::npos);

    {
        // The run cannot write the recovery file yet (here: another holder
        // of its lock; a kill before the write is the same moment).
        auto held = evidence_upload::open_recovery_lock(location->path, "transfer.lock");
        ASSERT_TRUE(held.ok());
        on_ui([](app::App& app) { app::handle_report_message(app, wm::ConfirmOperation{}); });
        ASSERT_TRUE(settle());
        EXPECT_EQ(read([](const app::App& app) { return app.evidence.upload_message; }),
                  "The report recovery file is in use. Retry in a moment.");
        EXPECT_FALSE(std::filesystem::exists(location->path));
        EXPECT_NE(drafts_on_disk().find("Kept until it is recoverable."), std::string::npos)
            << "neither a draft nor a recovery file holds the confirmed report";
    }
    on_ui([](app::App& app) {
        app::discard_pending_upload(app);
        app::sign_out_locally(app);
    });
}

// ---- cancelling and expiring a saved upload ----------------------------------

class SavedUploads : public ShellRequests {
  protected:
    evidence_upload::RecoveryLocation location;

    void SetUp() override {
        ShellRequests::SetUp();
        on_ui([&](app::App& app) {
            ASSERT_TRUE(app.account.recovery_location);
            location = *app.account.recovery_location;
        });
    }
    void TearDown() override { std::filesystem::remove(location.path); }

    // A cadet training whose one clip the panel has staged; with
    // `final_stored`, its final request is stored too.
    evidence_upload::Snapshot save(bool final_stored) {
        evidence_upload::Snapshot snapshot = evidence_upload::fixtures::uploading(location.digest);
        snapshot.write.key = core::Uuid::random_v4();
        snapshot.clips = {evidence_upload::fixtures::staged_slot()};
        if (final_stored) {
            snapshot.final_write = snapshot.write;
            snapshot.final_write->bytes =
                R"({"cadetName":"Rook","companionClipIds":["stg_01HZX"],"notes":"Line one\nline two","score":7})";
        }
        EXPECT_TRUE(evidence_upload::save_recovery_envelope(location, snapshot).ok());
        return snapshot;
    }

    // A saved upload of a cadet training for Rook whose recovery file keeps
    // the editor's copy of it, signed; `given_back` marks it as a cancel
    // does before setting it aside. Written at the upload's place.
    evidence_upload::Snapshot save_with_copy(const std::string& summary, bool given_back = false) {
        evidence_upload::Snapshot saved = evidence_upload::fixtures::uploading(location.digest);
        saved.write.key = core::Uuid::random_v4();
        saved.clips = {evidence_upload::fixtures::staged_slot()};
        workflow::WorkflowState given(workflow::ActionType::CadetTraining);
        given.sheet = workflow::WorkflowSheet::Form{};
        given.fields = {{"cadetName", "Rook"}, {"summary", summary}};
        given.signature_data = "data:image/png;base64,AAAA";
        saved.editor = workflow::editor_copy(given);
        saved.given_back = given_back;
        EXPECT_TRUE(evidence_upload::save_recovery_envelope(location, saved).ok());
        return saved;
    }
    // Another cadet training parked in the kind's one draft place.
    static void park_other_cadet_training() {
        on_ui([](app::App& app) {
            app.account.draft_dirty = true;
            auto parked = std::make_unique<workflow::WorkflowState>(workflow::ActionType::CadetTraining);
            parked->sheet = workflow::WorkflowSheet::Form{};
            parked->fields = {{"cadetName", "Mara"}, {"summary", "Another evening"}};
            app.report_editor.drafts[workflow::ActionType::CadetTraining] = std::move(parked);
        });
    }
    // The given-back reports offered on cards and in the palette, by key.
    static std::vector<core::Uuid> offered_given_back() {
        std::vector<core::Uuid> keys;
        for (const auto& entry : read([](const app::App& app) { return app.evidence.given_back; }))
            keys.push_back(entry.key);
        return keys;
    }
    // One turn of the shell's once-a-second tasks, and what they started.
    static void second_tasks_turn() {
        on_ui([](app::App& app) { app.timers.next_second_tasks = app::Clock::now(); });
        on_ui([](app::App&) {});
        ASSERT_TRUE(settle());
    }

    // The palette's "Cancel unsubmitted evidence upload"; the confirmation
    // it opened, if any.
    static std::optional<ui::AppAction> choose_cancel_from_palette() {
        std::optional<ui::AppAction> asked;
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
            app::perform_action(app, loop, app::app_action::FindUnsubmittedUpload{}, app::ActionSource::Palette);
            asked = app.ui.pending_confirmation;
        });
        return asked;
    }
    // "Cancel upload" on the dialog, and everything it started.
    static void confirm() {
        on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
            app::activate_target(app, loop, ui::UiTarget(ui::target::ConfirmPending{}));
        });
        ASSERT_TRUE(settle());
    }
    std::size_t deletes() { return panel.requests_to("/evidence/report-uploads/").size(); }

    static void resume_from_palette() {
        on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
            app::perform_action(app, loop, app::app_action::ResumeReportUpload{}, app::ActionSource::Palette);
        });
        ASSERT_TRUE(settle());
    }
    static void press_escape() {
        on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
            platform::KeyInput escape;
            escape.key = platform::NamedKey::Escape;
            app::handle_key_input(app, loop, escape);
        });
    }
    // What the evidence card shows: its message, and whether it can be put away.
    static std::optional<std::pair<std::string, bool>> card() {
        return read([](const app::App& app) -> std::optional<std::pair<std::string, bool>> {
            if (!app.evidence.panel_shown()) return std::nullopt;
            return std::make_pair(app.evidence.upload_message, app::upload_card_closable(app));
        });
    }
};

TEST_F(SavedUploads, TheBatchIsCancelledOnlyWhenThePanelConfirms) {
    const evidence_upload::Snapshot saved = save(false);
    core::Json refused = {{"status", 405}};
    panel.control("POST", "/report-uploads/cancel-answers", &refused);

    EXPECT_EQ(choose_cancel_from_palette(),
              std::optional<ui::AppAction>(app::app_action::CancelUnsubmittedUpload{
                  {.batch = saved.write.key, .kind = evidence_upload::CancelKind::Batch, .comes_back = false}}));
    confirm();
    EXPECT_EQ(status(), std::make_pair(std::string("The panel did not confirm cancellation. Local recovery was kept. "
                                                   "The panel controls when its unused staged clips expire."),
                                       true));
    EXPECT_TRUE(std::filesystem::exists(location.path));

    ASSERT_TRUE(choose_cancel_from_palette());
    confirm();
    EXPECT_EQ(status(), std::make_pair(std::string("The unsubmitted evidence upload was cancelled."), false));
    EXPECT_FALSE(std::filesystem::exists(location.path));
    const auto sent = panel.requests_to("/evidence/report-uploads/" + saved.write.key.hyphenated());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].method, "DELETE");

    EXPECT_EQ(choose_cancel_from_palette(), std::nullopt);
    EXPECT_EQ(status(), std::make_pair(std::string("There is no unsubmitted upload to cancel."), false));
}

// A saved upload that keeps no copy of its report says so before the member
// confirms its cancel, and nothing is removed without that confirmation.
TEST_F(SavedUploads, AnUploadWithoutItsReportsCopySaysNothingComesBack) {
    const evidence_upload::Snapshot saved = save(false);
    ASSERT_TRUE(saved.editor.is_null());
    const auto asked = choose_cancel_from_palette();
    ASSERT_EQ(asked, std::optional<ui::AppAction>(app::app_action::CancelUnsubmittedUpload{
                         {.batch = saved.write.key, .kind = evidence_upload::CancelKind::Batch, .comes_back = false}}));
    const auto text = ui::confirmation_text(*asked);
    ASSERT_TRUE(text);
    EXPECT_NE(text->body.find("nothing comes back"), std::string::npos) << text->body;
    // Put away: everything stays.
    on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
        app::activate_target(app, loop, ui::UiTarget(ui::target::CancelConfirmation{}));
    });
    EXPECT_TRUE(std::filesystem::exists(location.path));
    EXPECT_EQ(deletes(), 0u);

    ASSERT_TRUE(choose_cancel_from_palette());
    confirm();
    EXPECT_EQ(status(), std::make_pair(std::string("The unsubmitted evidence upload was cancelled."), false));
    EXPECT_FALSE(std::filesystem::exists(location.path));
    EXPECT_FALSE(std::filesystem::exists(evidence_upload::given_back_path(location, saved.write.key)));
    EXPECT_TRUE(read([](const app::App& app) { return app.evidence.given_back.empty(); }));
}

// A cancelled upload whose report meets another report of its kind: the
// draft keeps its place, the given-back report waits on its own card, and
// taking the place asks which of the two to keep.
// A cancelled upload whose report meets another report of its kind: the
// draft keeps its place, the given-back report waits on its own card, and
// taking the place asks which of the two to keep; each answer discards only
// the report it names.
TEST_F(SavedUploads, AGivenBackReportWaitsForItsKindsDraftPlace) {
    const auto summary_kept = [] {
        return read([](const app::App& app) {
            const core::Json document = workflow::write_drafts_json(app.report_editor);
            const auto& drafts = document.at("drafts");
            return drafts.contains("CADET_TRAINING")
                       ? drafts.at("CADET_TRAINING").at("fields").value("summary", std::string())
                       : std::string();
        });
    };
    const auto waiting = [] { return offered_given_back(); };
    const auto question = [](const core::Uuid& key) {
        std::optional<ui::AppAction> pending;
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
            app::perform_action(app, loop, app::app_action::ResumeGivenBackReport{key}, app::ActionSource::Palette);
            pending = app.ui.pending_confirmation;
        });
        return pending;
    };
    const auto answer = [](const ui::UiTarget& target) {
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) { app::activate_target(app, loop, target); });
        ASSERT_TRUE(settle());
    };
    park_other_cadet_training();

    // Two uploads cancelled while the draft holds the place: each waits.
    std::vector<core::Uuid> given_back;
    for (const char* summary : {"First evening", "Second evening"}) {
        SCOPED_TRACE(summary);
        const core::Uuid key = save_with_copy(summary).write.key;
        const auto asked = choose_cancel_from_palette();
        ASSERT_EQ(asked, std::optional<ui::AppAction>(app::app_action::CancelUnsubmittedUpload{
                             {.batch = key, .kind = evidence_upload::CancelKind::Batch, .comes_back = true}}));
        EXPECT_NE(ui::confirmation_text(*asked)->body.find("The report comes back"), std::string::npos);
        confirm();
        EXPECT_EQ(status(),
                  std::make_pair(std::string("The unsubmitted evidence upload was cancelled. Its report waits "
                                             "beside your other cadet training draft; resume it from the command "
                                             "palette."),
                                 false));
        EXPECT_EQ(summary_kept(), "Another evening");
        EXPECT_FALSE(std::filesystem::exists(location.path)) << "the upload's place is free for another report";
        EXPECT_TRUE(std::filesystem::exists(evidence_upload::given_back_path(location, key)));
        given_back.push_back(key);
        EXPECT_EQ(waiting(), given_back);
    }
    EXPECT_EQ(read([](const app::App& app) { return app.evidence.given_back.front().draft.subject_text; }), "Rook");

    // Each card asks before it takes the place; asking changes nothing.
    const auto asked = question(given_back[1]);
    ASSERT_TRUE(asked);
    const auto* keep = std::get_if<app::app_action::KeepGivenBackReport>(&*asked);
    ASSERT_TRUE(keep);
    const app::app_action::KeepGivenBackReport keep_second = *keep;
    EXPECT_EQ(keep_second.key, given_back[1]);
    EXPECT_EQ(keep_second.keep, app::app_action::Keep::ThisReport);
    // Each named with where it stands, so that two for one cadet read apart.
    EXPECT_EQ(keep_second.report.subject_text, "Rook");
    EXPECT_EQ(keep_second.draft.subject_text, "Mara");
    EXPECT_EQ(ui::where_report_stands(keep_second.draft), "at step 1 with no clips");
    EXPECT_EQ(summary_kept(), "Another evening");
    // "Keep draft": that given-back report goes, the draft and the other stay.
    app::app_action::KeepGivenBackReport keep_draft = keep_second;
    keep_draft.keep = app::app_action::Keep::Draft;
    answer(ui::target::AnswerPending{keep_draft});
    EXPECT_EQ(status(), std::make_pair(std::string("The report from the cancelled upload was discarded."), false));
    EXPECT_FALSE(std::filesystem::exists(evidence_upload::given_back_path(location, given_back[1])));
    EXPECT_EQ(waiting(), std::vector<core::Uuid>{given_back[0]});
    EXPECT_EQ(summary_kept(), "Another evening");

    // "Keep this report": the draft that held the place goes, the report
    // takes it, with its signature, and its file goes once the drafts hold it.
    ASSERT_TRUE(question(given_back[0]));
    answer(ui::target::ConfirmPending{});
    EXPECT_EQ(status(), std::make_pair(std::string("The cadet training draft for Mara, at step 1 with no clips, was "
                                                   "discarded."),
                                       false));
    EXPECT_EQ(summary_kept(), "First evening");
    EXPECT_FALSE(std::filesystem::exists(evidence_upload::given_back_path(location, given_back[0])));
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(read([](const app::App& app) { return app.report_editor.signature_data; }),
              std::optional<std::string>("data:image/png;base64,AAAA"));
    EXPECT_EQ(read([](const app::App& app) { return app.ui.page; }), ui::Page::CadetTraining);
    on_ui([](app::App& app) { app.report_editor = workflow::WorkflowState(); });
}

TEST_F(SavedUploads, AFinalRequestThePanelRefusedForGoodCanBeDiscarded) {
    const evidence_upload::Snapshot saved = save(true);
    // Stored and not yet refused: it may still be saved by a resend.
    EXPECT_EQ(choose_cancel_from_palette(), std::nullopt);
    EXPECT_EQ(status(), std::make_pair(std::string("There is no unsubmitted upload to cancel."), false));

    // "Resume report upload" resends it; the panel refuses it for good.
    panel.add_fault({{"method", "POST"}, {"path", "/cadet-trainings"}, {"status", 404}, {"error", "not_found"}});
    on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
        app::perform_action(app, loop, app::app_action::ResumeReportUpload{}, app::ActionSource::Palette);
    });
    ASSERT_TRUE(settle());
    ASSERT_EQ(posts_to("/cadet-trainings").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(location.path));

    // After a restart the refusal is still known: the card says what to do
    // instead of sending the same bytes to the same refusal, and goes away.
    restart();
    resume_from_palette();
    EXPECT_EQ(posts_to("/cadet-trainings").size(), 1u);
    EXPECT_EQ(card(), std::make_optional(std::make_pair(
                          std::string("The panel refused this saved report. Discard it with \u201cCancel unsubmitted "
                                      "evidence upload\u201d in the command palette, then confirm the report again."),
                          true)));
    press_escape();
    EXPECT_EQ(card(), std::nullopt);

    EXPECT_EQ(
        choose_cancel_from_palette(),
        std::optional<ui::AppAction>(app::app_action::CancelUnsubmittedUpload{
            {.batch = saved.write.key, .kind = evidence_upload::CancelKind::RefusedReport, .comes_back = false}}));
    confirm();
    EXPECT_EQ(status(), std::make_pair(std::string("The panel refused the saved report, so its local recovery was "
                                                   "removed. Your original recordings stay on this PC."),
                                       false));
    EXPECT_FALSE(std::filesystem::exists(location.path));
    EXPECT_EQ(deletes(), 0u) << "the panel holds no report for it";
}

TEST_F(SavedUploads, AFileThatCannotBeResumedCanBeClosedAndDiscarded) {
    const std::string unusable_text =
        "The saved upload was removed from this PC. The panel\u2019s unused staged clips expire on their own; your "
        "original recordings stay on this PC.";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string resume_text;
        bool names_its_batch;
        // A given-back report's file set aside under its key: offered on its
        // own entry, never as the upload.
        bool given_back = false;
    };
    evidence_upload::Snapshot attached;
    // A given-back report set aside under its own key, as a cancel leaves it.
    core::Uuid given_back_key;
    const auto set_aside_given_back = [&] {
        given_back_key = save_with_copy("Set aside", true).write.key;
        std::filesystem::rename(location.path, evidence_upload::given_back_path(location, given_back_key));
        return evidence_upload::given_back_path(location, given_back_key);
    };
    const Case cases[] = {
        {"damaged", [this] { testing_support::write_text(location.path, "\"not base64!\"\n"); },
         "The recovery envelope is invalid.", false},
        {"sealed under a key that is gone",
         [this] {
             save(false);
             std::filesystem::remove(location.key_file);
         },
         "", false},
        {"a receipt marked attached",
         [this, &attached] {
             attached = evidence_upload::fixtures::uploading(location.digest);
             attached.write.key = core::Uuid::random_v4();
             attached.clips = {evidence_upload::fixtures::staged_slot()};
             attached.clips[0].accepted->attached = true;
             EXPECT_TRUE(evidence_upload::save_recovery_envelope(location, attached).ok());
         },
         "A saved clip already appears attached. Check the report on the panel before using this recovery data.", true},
        {"a given-back report with one byte changed",
         [&] {
             const auto file = set_aside_given_back();
             std::string text = testing_support::read_text(file);
             text[text.size() / 2] = text[text.size() / 2] == 'A' ? 'B' : 'A';
             testing_support::write_text(file, text);
         },
         "", false, true},
        {"a given-back report sealed under a key that is gone",
         [&] {
             set_aside_given_back();
             std::filesystem::remove(location.key_file);
         },
         "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        if (c.given_back) {
            // Found at the sign-in, offered to be discarded only.
            restart();
            EXPECT_EQ(read([](const app::App& app) { return app.evidence.unreadable_given_back; }),
                      std::vector<core::Uuid>{given_back_key});
            EXPECT_TRUE(offered_given_back().empty());
            EXPECT_EQ(choose_cancel_from_palette(), std::nullopt) << "it is no upload";
            const auto listed = read([&](const app::App& app) {
                palette::PaletteSource source;
                source.unreadable_given_back = app.evidence.unreadable_given_back;
                palette::CommandPalette built;
                palette::rebuild_palette_entries(built, source, false, false);
                for (const auto& entry : built.entries)
                    if (entry.command == ui::PaletteCommand::discard_given_back(given_back_key))
                        return entry.title + " | " + entry.section;
                return std::string();
            });
            EXPECT_EQ(listed, "Discard unreadable report from cancelled upload | Recovery");
            const auto ask = [&] {
                std::optional<ui::AppAction> asked;
                on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
                    app::perform_action(app, loop,
                                        ui::palette_action(ui::PaletteCommand::discard_given_back(given_back_key)),
                                        app::ActionSource::Palette);
                    asked = app.ui.pending_confirmation;
                });
                return asked;
            };
            const ui::AppAction confirmed =
                app::app_action::DiscardGivenBackReport{given_back_key, app::app_action::DiscardStep::Confirmed};
            ASSERT_EQ(ask(), std::optional<ui::AppAction>(confirmed));
            // Put away: nothing goes.
            on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
                app::activate_target(app, loop, ui::UiTarget(ui::target::CancelConfirmation{}));
            });
            EXPECT_TRUE(std::filesystem::exists(evidence_upload::given_back_path(location, given_back_key)));
            ASSERT_EQ(ask(), std::optional<ui::AppAction>(confirmed));
            confirm();
            EXPECT_EQ(status(),
                      std::make_pair(std::string("The unreadable report from a cancelled upload was removed from this "
                                                 "PC."),
                                     false));
            EXPECT_FALSE(std::filesystem::exists(evidence_upload::given_back_path(location, given_back_key)));
            EXPECT_TRUE(read([](const app::App& app) { return app.evidence.unreadable_given_back.empty(); }));
            EXPECT_EQ(deletes(), 0u);
            continue;
        }
        const core::Uuid batch = c.names_its_batch ? attached.write.key : core::Uuid();
        resume_from_palette();
        const auto shown = card();
        ASSERT_TRUE(shown);
        if (!c.resume_text.empty()) {
            EXPECT_EQ(shown->first, c.resume_text);
        }
        EXPECT_TRUE(shown->second) << "nothing closes the card";
        press_escape();
        EXPECT_EQ(card(), std::nullopt);

        EXPECT_EQ(choose_cancel_from_palette(),
                  std::optional<ui::AppAction>(app::app_action::CancelUnsubmittedUpload{
                      {.batch = batch, .kind = evidence_upload::CancelKind::Unusable, .comes_back = false}}));
        confirm();
        EXPECT_EQ(status(), std::make_pair(unusable_text, false));
        EXPECT_FALSE(std::filesystem::exists(location.path));
        EXPECT_EQ(deletes(), 0u) << "the panel's unused staged clips expire on their own";
    }
}

// At sign-in a report that a killed cancel left marked at the upload's place
// is set aside under both locks. While something else holds them (the
// hourly sweep visiting the file), the member is told, and the look is
// tried again each second until they are free, for a bounded time. A file
// already set aside is read without the locks; a waiting upload is no
// given-back report, whoever holds its locks.
TEST_F(SavedUploads, AGivenBackReportHiddenByABusyLockAtSignInIsOfferedOnceItIsFree) {
    const std::pair<std::string, bool> waits{
        "The report recovery file is in use. Reports from cancelled uploads are offered once it is free.", false};
    const std::pair<std::string, bool> nothing_said{"", false};
    struct Held {
        evidence_upload::RecoveryLocation location;
        core::Result<platform::FileLock> transfer = evidence_upload::open_recovery_lock(location.path, "transfer.lock");
        core::Result<platform::FileLock> lock = evidence_upload::open_recovery_lock(location.path, "lock");
    };
    const auto waiting_look = [] {
        return read([](const app::App& app) { return app.evidence.given_back_look_until.has_value(); });
    };
    // Its kind's draft place held: the report waits on its own card.
    park_other_cadet_training();
    const core::Uuid marked = save_with_copy("Marked, then killed", true).write.key;
    {
        const Held held{location};
        ASSERT_TRUE(held.transfer.ok() && held.lock.ok());
        restart();
        // Said after the evidence library's fetch, which clears the line.
        EXPECT_EQ(status(), waits);
        EXPECT_TRUE(offered_given_back().empty());
        EXPECT_TRUE(std::filesystem::exists(location.path));
        second_tasks_turn();
        EXPECT_EQ(status(), waits);
        EXPECT_TRUE(waiting_look());
    }
    second_tasks_turn();
    EXPECT_EQ(offered_given_back(), std::vector<core::Uuid>{marked});
    EXPECT_FALSE(std::filesystem::exists(location.path));
    EXPECT_EQ(status(), nothing_said);
    EXPECT_FALSE(waiting_look());
    {
        // Set aside by now: offered at once, the locks held or not.
        const Held held{location};
        restart();
        EXPECT_EQ(offered_given_back(), std::vector<core::Uuid>{marked});
        EXPECT_EQ(status(), nothing_said);
    }
    std::filesystem::remove(evidence_upload::given_back_path(location, marked));

    // Held past the bound: the member is told, and it is not tried again.
    const core::Uuid held_long = save_with_copy("Held too long", true).write.key;
    {
        const Held held{location};
        restart();
        EXPECT_EQ(status(), waits);
        on_ui([](app::App& app) { app.evidence.given_back_look_until = app::Clock::now(); });
        second_tasks_turn();
        EXPECT_EQ(status(), std::make_pair(std::string("The report recovery file is still in use. Sign in again to "
                                                       "see reports from cancelled uploads."),
                                           true));
        EXPECT_FALSE(waiting_look());
    }
    second_tasks_turn();
    EXPECT_TRUE(std::filesystem::exists(location.path)) << "looked again after its bound";
    EXPECT_TRUE(offered_given_back().empty());
    // The next sign-in finds it.
    restart();
    EXPECT_EQ(offered_given_back(), std::vector<core::Uuid>{held_long});
    std::filesystem::remove(evidence_upload::given_back_path(location, held_long));

    // A waiting upload: nothing to set aside, nothing to wait for.
    save(false);
    {
        const Held held{location};
        restart();
        EXPECT_EQ(status(), nothing_said);
        EXPECT_FALSE(waiting_look());
        EXPECT_TRUE(offered_given_back().empty());
    }
    EXPECT_TRUE(std::filesystem::exists(location.path));
    on_ui([](app::App& app) { app.report_editor = workflow::WorkflowState(); });
}

// A change of record 501 given back by a cancelled upload and open on its
// form: its given-back file is its one home (a record's form is no draft).
// A write of it that fails (the file refused, as a full disk refuses it) is
// kept, said, and tried again at every tick until it is written, also once
// the drafts themselves were saved; the file of another given-back report is
// not touched. Signing out waits for it, then asks: "Retry" signs out once
// the copy is written, "Sign out anyway" signs out without it and says what
// was not saved.
TEST_F(SavedUploads, ARecordsChangeItsFileRefusesIsWrittenAtALaterTickAndSignOutWaitsForIt) {
    const std::pair<std::string, bool> not_saved{std::string(app::kReportNotSavedText), true};
    const std::pair<std::string, bool> saving{std::string(app::kSavingReportText), false};
    const auto summary_in_file = [&](const core::Uuid& key) -> std::string {
        const auto found = evidence_upload::find_given_back_reports(location);
        if (!found.ok()) return "<" + found.error().message + ">";
        for (const auto& report : *found) {
            if (report.key != key) continue;
            const auto state = workflow::restore_editor_copy(report.editor);
            return state ? workflow::field_text(*state, "summary") : "<unreadable>";
        }
        return "<gone>";
    };
    // Its kind's draft place held, the other report waits on its own card.
    park_other_cadet_training();
    const core::Uuid other = save_with_copy("Another evening, given back", true).write.key;
    restart();
    // Record 501's change, marked given back as a cancel leaves it.
    evidence_upload::Snapshot amendment = evidence_upload::fixtures::uploading(location.digest);
    amendment.record = 501;
    amendment.write = {"CADET_TRAINING", "UPDATE", "/cadet-trainings/501/update", core::Uuid::random_v4(),
                       R"({"summary":"Notes on record 501"})"};
    amendment.clips = {evidence_upload::fixtures::staged_slot()};
    workflow::WorkflowState change(workflow::ActionType::CadetTraining);
    change.sheet = workflow::WorkflowSheet::Form{};
    change.record_number = 501;
    change.record_operation = ReportOperation::Update;
    change.fields = {{"summary", "Notes on record 501"}};
    amendment.editor = workflow::editor_copy(change);
    amendment.given_back = true;
    ASSERT_TRUE(evidence_upload::save_recovery_envelope(location, amendment).ok());
    const core::Uuid key = amendment.write.key;
    const auto given_back_file = evidence_upload::given_back_path(location, key);
    struct Removed {
        std::vector<std::filesystem::path> files;
        ~Removed() {
            for (const auto& file : files) std::filesystem::remove(file);
        }
    } removed{{given_back_file, evidence_upload::given_back_path(location, other)}};
    restart();
    ASSERT_EQ(offered_given_back(), (std::vector<core::Uuid>{other, key}));

    // Opened from its card, and typed into.
    on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
        app::perform_action(app, loop, app::app_action::ResumeGivenBackReport{key}, app::ActionSource::Window);
    });
    ASSERT_TRUE(settle());
    ASSERT_EQ(read([](const app::App& app) { return app.report_editor.record_number; }),
              std::optional<std::uint64_t>(501));
    const std::string other_bytes = testing_support::read_text(evidence_upload::given_back_path(location, other));
    {
        testing_support::Unreplaceable refused(given_back_file);
        if (!refused.refused()) GTEST_SKIP() << "this file system keeps no immutable flag";
        type_into("summary", ", first edit");
        second_tasks_turn();
        EXPECT_EQ(status(), not_saved);
        // Kept after the drafts were written: tried again at the next tick.
        second_tasks_turn();
        EXPECT_EQ(status(), not_saved);
        EXPECT_EQ(summary_in_file(key), "Notes on record 501");
    }
    second_tasks_turn();
    EXPECT_EQ(summary_in_file(key), "Notes on record 501, first edit");
    EXPECT_EQ(status(), std::make_pair(std::string(), false)) << "its word stays once it is written";
    EXPECT_EQ(testing_support::read_text(evidence_upload::given_back_path(location, other)), other_bytes)
        << "another report's file was written";

    const auto sign_out = [] {
        on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
            app::perform_action(app, loop, app::app_action::SignOut{}, app::ActionSource::Window);
        });
    };
    const auto signed_in = [] { return read([](const app::App& app) { return app.account.signed_in(); }); };
    const auto asked = [] { return read([](const app::App& app) { return app.ui.pending_confirmation; }); };
    // The wait's end, moved: a loaded machine's pauses never pass it early.
    const auto bound_at = [](app::Instant until) {
        on_ui([&](app::App& app) {
            ASSERT_TRUE(app.shutdown.leaving) << "no sign-out waits";
            app.shutdown.leaving->until = until;
        });
    };
    const auto bound_passed = [&] { bound_at(app::Clock::now()); };
    const auto bound_far = [&] { bound_at(app::Clock::now() + std::chrono::hours(1)); };
    const app::app_action::LeaveUnsaved question{app::app_action::Leaving::SignOut,
                                                 "Your changes to cadet training record 501",
                                                 app::app_action::UnsavedAnswer::Anyway};
    app::app_action::LeaveUnsaved retry = question;
    retry.answer = app::app_action::UnsavedAnswer::Retry;
    {
        // Signing out waits for it, then asks; "Retry" signs out once it is
        // written.
        testing_support::Unreplaceable refused(given_back_file);
        type_into("summary", ", second edit");
        sign_out();
        bound_far();
        EXPECT_EQ(status(), saving);
        second_tasks_turn();
        EXPECT_TRUE(signed_in());
        EXPECT_EQ(status(), saving);
        bound_passed();
        second_tasks_turn();
        EXPECT_TRUE(signed_in());
        EXPECT_EQ(asked(), std::optional<ui::AppAction>(question));
        // Still refused: it asks again after its wait.
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
            app::perform_action(app, loop, retry, app::ActionSource::Window);
        });
        bound_far();
        EXPECT_EQ(status(), saving);
        EXPECT_TRUE(signed_in());
    }
    second_tasks_turn();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(signed_in());
    EXPECT_EQ(summary_in_file(key), "Notes on record 501, first edit, second edit");
    EXPECT_EQ(status(), std::make_pair(std::string("Signed out."), false));

    // "Sign out anyway": signed out without it, and told.
    sign_in();
    on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
        app::perform_action(app, loop, app::app_action::ResumeGivenBackReport{key}, app::ActionSource::Window);
    });
    ASSERT_TRUE(settle());
    {
        testing_support::Unreplaceable refused(given_back_file);
        type_into("summary", ", third edit");
        sign_out();
        bound_passed();
        second_tasks_turn();
        EXPECT_EQ(asked(), std::optional<ui::AppAction>(question));
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
            app::perform_action(app, loop, question, app::ActionSource::Window);
        });
        ASSERT_TRUE(settle());
        EXPECT_FALSE(signed_in());
    }
    EXPECT_EQ(status(), std::make_pair(std::string("Signed out. Your changes to cadet training record 501 could not "
                                                   "be saved on this PC."),
                                       true));
    EXPECT_EQ(summary_in_file(key), "Notes on record 501, first edit, second edit");
    sign_in();
}

// A file an earlier version marked given back without a copy of its report
// that the editor can read gives nothing back: it is removed at the sign-in,
// and the member is told what went. A waiting upload without such a copy
// stays, unmentioned.
TEST_F(SavedUploads, AGivenBackFileWithoutItsReportsCopyIsRemovedAtSignInAndSaidSo) {
    evidence_upload::Snapshot marked = save(false);
    ASSERT_TRUE(marked.editor.is_null());
    marked.given_back = true;
    ASSERT_TRUE(evidence_upload::save_recovery_envelope(location, marked).ok());
    restart();
    EXPECT_EQ(status(), std::make_pair(std::string("A cadet training from a cancelled upload could not come back: its "
                                                   "saved files kept no copy of it to confirm again, so they were "
                                                   "removed from this PC."),
                                       false));
    EXPECT_FALSE(std::filesystem::exists(location.path));
    EXPECT_FALSE(std::filesystem::exists(evidence_upload::given_back_path(location, marked.write.key)));

    save(false);
    restart();
    EXPECT_EQ(status(), std::make_pair(std::string(), false));
    EXPECT_TRUE(std::filesystem::exists(location.path));
}

TEST_F(SavedUploads, AnExpiredUploadDropsTheJobKeptForRetry) {
    save(false);
    on_ui([](app::App& app) {
        app.evidence.pending_upload = app::EvidenceUploadJob{};
        app.evidence.upload_rows = {{"Clip 1", "Upload failed", 40}};
        app.evidence.upload_message = "Could not reach the Ostrel panel.";
    });
    // Last written eight days ago; the default retention is seven.
    std::filesystem::last_write_time(location.path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));
    on_ui([](app::App& app) { app.timers.next_recovery_sweep = app::Clock::now(); });

    ASSERT_TRUE(testing_support::wait_until(
        [] { return status().first == "Saved evidence expired. Review the report to start a new upload."; },
        "the sweep's message"));
    EXPECT_EQ(status(),
              std::make_pair(std::string("Saved evidence expired. Review the report to start a new upload."), false));
    EXPECT_FALSE(std::filesystem::exists(location.path));
    on_ui([](app::App& app) {
        EXPECT_FALSE(app.evidence.pending_upload);
        EXPECT_FALSE(app.evidence.panel_shown());
    });
}

// ---- a run that stops part way --------------------------------------------

// Three one-second clips confirmed with a cadet training; the panel fails
// the second clip's upload in one of the ways below, and the member goes on
// the way each leaves open. Only what the panel lacks is sent again.
class InterruptedRuns : public SavedUploads {
  protected:
    std::filesystem::path clips_folder;
    std::vector<evidence::Selection> made;

    void SetUp() override {
        SavedUploads::SetUp();
        clips_folder = read([](const app::App& app) { return app.clips.clips_folder.value_or(""); });
        ASSERT_FALSE(clips_folder.empty());
    }
    void TearDown() override {
        for (const auto& clip : made) std::filesystem::remove(media::clip_path(clips_folder, clip.id));
        on_ui([](app::App& app) { app.clips.reload(); });
        SavedUploads::TearDown();
    }

    // The clip key of each clip upload begun, in the order sent.
    std::vector<std::string> begun_clip_keys() {
        std::vector<std::string> keys;
        for (const auto& request : posts_to("/evidence/report-uploads/resume")) {
            auto manifest = core::parse_json(request.body);
            keys.push_back(manifest.ok() ? manifest.value().value("clipKey", "") : "");
        }
        return keys;
    }
    std::size_t chunks_sent(const std::string& batch, const std::string& clip_key) {
        return panel.requests_to("/evidence/report-uploads/" + batch + "/" + clip_key + "/chunks/").size();
    }
};

TEST_F(InterruptedRuns, OnlyTheClipsThePanelLacksAreSentAgain) {
    using Rows = std::vector<std::pair<std::string, unsigned>>;
    const auto rows = [] {
        return read([](const app::App& app) {
            Rows shown;
            for (const auto& row : app.evidence.upload_rows) shown.emplace_back(row.status, row.percent);
            return shown;
        });
    };
    const Rows stopped_at_the_second = {{"Ready to attach", 100}, {"Upload failed", 0}, {"Waiting", 0}};
    struct Case {
        const char* name;
        core::Json fault;
        std::function<void()> check_stopped;
        std::function<void()> go_on;
    };
    const Case cases[] = {
        {"\"Retry upload\" after the panel failed the clip",
         {{"status", 500}, {"error", "server_error"}},
         [&] {
             EXPECT_EQ(rows(), stopped_at_the_second);
             on_ui([](app::App& app) {
                 EXPECT_TRUE(app.account.session);
                 EXPECT_TRUE(app.evidence.pending_upload) << "the job is kept for the retry";
                 EXPECT_TRUE(app::upload_card_closable(app));
             });
         },
         [] {
             on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
                 app::activate_target(app, loop,
                                      ui::action_target(app::app_action::Evidence{ui::evidence_action::RetryUpload{}}));
             });
         }},
        {"a 401 signs out; the next sign-in resumes",
         {{"status", 401}, {"error", "unauthorized"}},
         [] {
             on_ui([](app::App& app) {
                 EXPECT_FALSE(app.account.session);
                 EXPECT_FALSE(app.evidence.pending_upload) << "the job goes with the session";
                 EXPECT_FALSE(app.evidence.panel_shown());
             });
         },
         [this] {
             sign_in();
             resume_from_palette();
         }},
        {"the connection dropped, then the program started again",
         {{"drop", true}},
         [&] { EXPECT_EQ(rows(), stopped_at_the_second); },
         [this] {
             restart();
             resume_from_palette();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.clear_requests();
        const std::string summary = "Interrupted run " + std::to_string(++n);
        const auto chosen = make_library_clips(clips_folder, {"1", "1", "1"});
        made.insert(made.end(), chosen.begin(), chosen.end());
        fill_cadet_training(chosen, summary);
        core::Json fault = c.fault;
        fault["method"] = "POST";
        fault["path"] = "/evidence/report-uploads/resume";
        fault["skip"] = 1;
        panel.add_fault(fault);
        on_ui([](app::App& app) { app::handle_report_message(app, wm::ConfirmOperation{}); });
        ASSERT_TRUE(settle());

        const auto first = begun_clip_keys();
        ASSERT_EQ(first.size(), 2u) << "the run goes on after its failed clip";
        EXPECT_TRUE(posts_to("/cadet-trainings").empty());
        EXPECT_TRUE(std::filesystem::exists(location.path)) << "the recovery file keeps the staged clip";
        c.check_stopped();
        ASSERT_FALSE(HasFatalFailure());
        std::string batch;
        const core::Json staged_first = panel.control("GET", "/report-uploads");
        for (const auto& upload : staged_first.at("uploads"))
            if (upload.at("clipKey") == first[0]) batch = upload.at("batchId").get<std::string>();
        ASSERT_FALSE(batch.empty()) << "the first clip was never staged";
        const std::size_t first_chunks = chunks_sent(batch, first[0]);

        c.go_on();
        ASSERT_TRUE(settle());

        // The staged clip is not begun again, nor any of its bytes resent;
        // the failed clip comes first, then the one never begun.
        const auto all = begun_clip_keys();
        ASSERT_EQ(all.size(), 4u);
        EXPECT_EQ(std::count(all.begin(), all.end(), first[0]), 1);
        EXPECT_EQ(all[2], first[1]);
        EXPECT_NE(all[3], first[0]);
        EXPECT_NE(all[3], first[1]);
        EXPECT_EQ(chunks_sent(batch, first[0]), first_chunks);

        // One report under the confirmation's key, naming the three clips.
        const auto sent = posts_to("/cadet-trainings");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].status, 201);
        EXPECT_EQ(sent[0].header("Idempotency-Key").value_or(""), batch);
        std::set<std::string> staged;
        const core::Json uploads = panel.control("GET", "/report-uploads");
        for (const auto& upload : uploads.at("uploads"))
            if (upload.at("batchId") == batch) staged.insert(upload.at("clip").at("id").get<std::string>());
        EXPECT_EQ(staged.size(), 3u);
        core::Json record;
        const core::Json records = panel.control("GET", "/workflow/records");
        for (const auto& entry : records.at("records")) {
            const auto& training = entry.at("record").value("training", core::Json::object());
            if (training.value("summary", "") == summary) record = training;
        }
        ASSERT_TRUE(record.is_object());
        const auto named = record.at("companionClipIds").get<std::vector<std::string>>();
        EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), staged);
        EXPECT_FALSE(std::filesystem::exists(location.path));
        EXPECT_EQ(card(), std::nullopt);
    }
}

// ---- the evidence picker by hand ---------------------------------------------

// The picker of a cadet training's form, driven through its buttons, with a
// real clip (probed by FFprobe and FFmpeg on the probe worker) and a file
// that only looks like one.
TEST_F(ShellRequests, ThePickersClipIsProbedPlayedAndChosenBeforeThePanelClips) {
    const auto folder = read([](const app::App& app) { return app.clips.clips_folder.value_or(""); });
    ASSERT_FALSE(folder.empty());
    const core::Uuid broken = core::Uuid::random_v4();
    testing_support::write_text(media::clip_path(folder, broken), "not a recording");
    const auto made = make_library_clips(folder, {"2"});
    const core::Uuid real = made.at(0).id;
    struct Cleanup {
        std::filesystem::path a, b;
        ~Cleanup() {
            std::filesystem::remove(a);
            std::filesystem::remove(b);
            on_ui([](app::App& app) { app.clips.reload(); });
        }
    } cleanup{media::clip_path(folder, broken), media::clip_path(folder, real)};

    const auto press = [](ui::EvidenceAction action) {
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
            app::activate_target(app, loop, ui::action_target(app::app_action::Evidence{std::move(action)}));
        });
    };
    // What the frame box is given: a frame, and whether one is on its way.
    struct Box {
        std::optional<std::vector<std::uint8_t>> frame;
        bool loading = false;
        std::string message;
        std::uint64_t duration = 0;
    };
    const auto box = [] {
        return read([](const app::App& app) {
            Box seen;
            if (!app.evidence.picker) return seen;
            seen.frame = app.evidence.picker->preview;
            seen.loading = app.evidence.picker->pending_probe.has_value();
            seen.message = app.evidence.picker->error_text;
            seen.duration = app.evidence.picker->duration_ms;
            return seen;
        });
    };
    const auto settled_box = [&](const char* what) {
        EXPECT_TRUE(testing_support::wait_until([&] { return !box().loading; }, what));
        return box();
    };
    const auto is_png = [](const std::optional<std::vector<std::uint8_t>>& bytes) {
        return bytes && bytes->size() > 8 && (*bytes)[1] == 'P' && (*bytes)[2] == 'N' && (*bytes)[3] == 'G';
    };

    send(wm::ChooseActionType{ActionType::CadetTraining});
    ASSERT_TRUE(read([](const app::App& app) { return app.report_editor.sheet.is<workflow::WorkflowSheet::Form>(); }));
    press(ui::evidence_action::OpenPicker{});
    ASSERT_TRUE(testing_support::wait_until(
        [] { return read([](const app::App& app) { return app.evidence.picker.has_value(); }); },
        "the picker, once the library is read"));

    // The real clip: its frame comes with its length; a seek keeps the
    // older frame (dimmed) until the new one comes.
    press(ui::evidence_action::OpenLibraryClip{real});
    const Box framed = settled_box("the real clip's first frame");
    ASSERT_TRUE(is_png(framed.frame)) << framed.message;
    EXPECT_NEAR(static_cast<double>(framed.duration), 2'000.0, 100.0);
    on_ui([&](app::App& app, platform::ActiveEventLoop& loop) {
        app::activate_target(app, loop,
                             ui::action_target(app::app_action::Evidence{ui::evidence_action::SeekTo{1'500}}));
        ASSERT_TRUE(app.evidence.picker);
        EXPECT_EQ(app.evidence.picker->preview, framed.frame) << "the older frame went before the new one came";
        EXPECT_TRUE(app.evidence.picker->pending_probe || app.evidence.probe_running);
    });
    const Box sought = settled_box("the frame at 1.5 s");
    ASSERT_TRUE(is_png(sought.frame));
    EXPECT_NE(sought.frame, framed.frame);

    // "Play clip" hands the open clip's file to the desktop's player.
    std::filesystem::remove(g_world.opened_log);
    press(ui::evidence_action::PlayClip{});
    std::string opened;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            if (std::filesystem::exists(g_world.opened_log)) opened = testing_support::read_text(g_world.opened_log);
            return !opened.empty();
        },
        "the default player's start"));
    EXPECT_EQ(opened, media::clip_path(folder, real).string() + "\n");
    EXPECT_EQ(box().message, "");

    // A file that is no recording: no frame, and FFprobe's word for it.
    press(ui::evidence_action::OpenLibraryClip{broken});
    EXPECT_EQ(box().frame, std::nullopt) << "another clip's frame stayed";
    const Box unavailable = settled_box("the probe of the broken file");
    EXPECT_EQ(unavailable.frame, std::nullopt);
    EXPECT_NE(unavailable.message, "");

    // "Use selection & browse panel" keeps the chosen clip and goes on to
    // the panel's clips for the same field.
    press(ui::evidence_action::ToggleClip{real});
    press(ui::evidence_action::UseSelectionAndBrowse{});
    ASSERT_TRUE(settle());
    on_ui([&](app::App& app) {
        EXPECT_FALSE(app.evidence.picker);
        EXPECT_EQ(app.report_editor.local_evidence, (std::vector<evidence::Selection>{{real, std::nullopt}}));
        EXPECT_EQ(app.report_editor.sheet,
                  workflow::WorkflowSheet(workflow::WorkflowSheet::Choices{"companionClipIds"}));
        EXPECT_TRUE(app.account.draft_dirty);
    });
}

// ---- panel clips -------------------------------------------------------------

// A real one-second H.264 clip, made once.
std::filesystem::path sample_clip() {
    static const std::filesystem::path path = [] {
        const auto file = g_world.data_home / "sample.mp4";
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30 -t 1 -c:v libx264 "
            "-pix_fmt yuv420p -an '" +
            file.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }();
    return path;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.push_back(entry.path());
    return files;
}

class PanelClips : public ShellRequests {
  protected:
    const std::string clip_id = "clip-e2e-1";

    void SetUp() override {
        ShellRequests::SetUp();
        core::Json clip = {{"file", sample_clip().string()}, {"id", clip_id}, {"name", "Drill night.mp4"}};
        panel.control("POST", "/evidence/clips", &clip);
        // The member's library as the Recordings page's "Refresh" fetches it.
        on_ui([](app::App& app, platform::ActiveEventLoop& loop) {
            app::perform_action(app, loop, app::app_action::RefreshRecordings{}, app::ActionSource::Window);
        });
        ASSERT_TRUE(settle());
        ASSERT_EQ(read([](const app::App& app) { return app.clips.panel_library.size(); }), 1u);
    }
    // The button as the Recordings page's panel tab draws it, pressed.
    static void press(const ui::UiTarget& target) {
        on_ui([&](app::App& app, platform::ActiveEventLoop& loop) { app::activate_target(app, loop, target); });
    }
};

TEST_F(PanelClips, SaveCopyPublishesAWholeProbedClipIntoTheLibrary) {
    const auto clips = g_world.data_home / "Ostrel Companion" / "Clips";
    const std::size_t before = files_in(clips).size();
    on_ui([](app::App& app) { app.ui.tab = 1; });

    press(ui::action_target(app::app_action::SavePanelClip{clip_id}));
    EXPECT_EQ(read([](const app::App& app) { return app.status_line.text; }),
              "Saving a copy from your Ostrel library\u2026");
    ASSERT_TRUE(settle());

    EXPECT_EQ(read([](const app::App& app) { return app.status_line.text; }),
              "Saved a local copy in your clip library.");
    // One new clip and its side file; nothing half-written beside them.
    const auto after = files_in(clips);
    EXPECT_EQ(after.size(), before + 2);
    std::optional<core::Uuid> saved;
    for (const auto& file : after) {
        const std::string name = file.filename().string();
        EXPECT_EQ(name.find(".download"), std::string::npos) << name;
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
        if (auto id = media::clip_id_from_path(file)) saved = id;
    }
    ASSERT_TRUE(saved);
    const auto probed = media::probe_clip(media::clip_path(clips, *saved));
    ASSERT_TRUE(probed.ok()) << probed.error().message;
    EXPECT_GT(probed->duration_ms, 0u);
    EXPECT_EQ(std::filesystem::file_size(media::clip_path(clips, *saved)), std::filesystem::file_size(sample_clip()));
    // It is in the library, on the tab the Recordings page opens on.
    on_ui([&](app::App& app) {
        EXPECT_TRUE(app.clips.has_local_clip(*saved));
        EXPECT_EQ(app.ui.page, ui::Page::Recordings);
        EXPECT_EQ(app.ui.tab, 0);
    });
}

TEST_F(PanelClips, PreviewOpensTheDownloadWithTheDefaultPlayerUntilSignOut) {
    std::filesystem::remove(g_world.opened_log);
    press(ui::action_target(app::app_action::PreviewPanelClip{clip_id}));
    EXPECT_EQ(read([](const app::App& app) { return app.status_line.text; }), "Opening your private recording\u2026");
    ASSERT_TRUE(settle());
    EXPECT_EQ(read([](const app::App& app) { return app.status_line.text; }),
              "Preview opened in your default media player.");

    // The desktop's default player got the preview file.
    std::string opened;
    (void)testing_support::wait_until(
        [&] {
            if (std::filesystem::exists(g_world.opened_log)) opened = testing_support::read_text(g_world.opened_log);
            return !opened.empty();
        },
        "the default player's start");
    while (!opened.empty() && opened.back() == '\n') opened.pop_back();
    ASSERT_FALSE(opened.empty()) << "the default player was never started";
    const std::filesystem::path preview(opened);
    EXPECT_EQ(preview.parent_path(), g_world.data_home / "Ostrel Companion" / "Private previews");
    EXPECT_TRUE(media::probe_clip(preview).ok());
    EXPECT_EQ(read([](const app::App& app) { return app.clips.private_previews.size(); }), 1u);

    // Signing out deletes it.
    on_ui([](app::App& app) { app::sign_out_locally(app); });
    EXPECT_FALSE(std::filesystem::exists(preview));
}

TEST_F(PanelClips, AClipNoLongerInTheLibraryIsNotFetched) {
    press(ui::action_target(app::app_action::SavePanelClip{"not-in-the-library"}));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(panel.requests_to("/evidence/not-in-the-library").empty());
}

}  // namespace

// The loop must run on the main thread; the tests run beside it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::TempDir data_home;
    setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    g_world.data_home = data_home.path();
    // The member's desktop: its default player of MP4 files writes down the
    // file it was given.
    testing_support::TempDir config_home;
    setenv("XDG_CONFIG_HOME", config_home.path().c_str(), 1);
    g_world.opened_log = data_home / "opened.txt";
    const auto player = data_home / "player.sh";
    testing_support::write_text(player, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + g_world.opened_log.string() + "'\n");
    std::filesystem::permissions(player, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    std::filesystem::create_directories(data_home / "applications");
    testing_support::write_text(
        data_home / "applications" / "ostrel-test-player.desktop",
        "[Desktop Entry]\nType=Application\nName=Test player\nExec=" + player.string() + " %f\nMimeType=video/mp4;\n");
    testing_support::write_text(config_home / "mimeapps.list",
                                "[Default Applications]\nvideo/mp4=ostrel-test-player.desktop\n");
    // No window is opened: the loop runs on SDL's display-less driver unless
    // a display is at hand.
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 1);

    std::unique_ptr<testing_support::DevPanel> panel;
    try {
        panel = std::make_unique<testing_support::DevPanel>(0, std::filesystem::path(OSTREL_E2E_PANEL_DIR));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The development panel did not start: %s\n", e.what());
        return 1;
    }
    g_world.panel = panel.get();
    // The program's requests go to this panel's port (a test build's hook).
    setenv("OSTREL_TEST_PANEL_PORT", std::to_string(panel->port()).c_str(), 1);

    auto loop = platform::EventLoop<app::AppEvent>::create();
    if (!loop.ok()) {
        std::fprintf(stderr, "%s\n", loop.error().message.c_str());
        return 1;
    }
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    UiThread ui(*app);
    g_world.ui = &ui;

    int result = 1;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        // Sign out, so that nothing of the account is left running.
        ui.run([](app::App& a, platform::ActiveEventLoop&) {
            if (a.account.session) app::sign_out_locally(a);
        });
        ui.finish();
    });
    const auto ran = loop->run(ui);
    tests.join();
    if (!ran.ok()) {
        std::fprintf(stderr, "%s\n", ran.error().message.c_str());
        return 1;
    }
    return result;
}
