// The shell's side of the review workspace, run inside a real event loop
// where the handlers run: the preview's frames and errors taken by the idle
// tasks without a paint, the cooldown's refusals, the automatic reload after
// a revision conflict, leaving a review while its request runs, what a
// closed review leaves of its painting, and the panel-clip downloads that
// fail.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/cooldown.h"
#include "app/idle_tasks.h"
#include "app/input_handling.h"
#include "app/panel_clips.h"
#include "app/review_control.h"
#include "app/run_app.h"
#include "paint/graphics_resources.h"
#include "paint/surface.h"
#include "review_tools/review_fixtures.h"
#include "review_tools/review_jobs.h"
#include "review_tools/review_workspace.h"
#include "review_tools_ui/review_screen.h"
#include "review_tools_ui/review_sections.h"
#include "shell_fixture.h"
#include "testing/review_setup.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "ui/frame_view.h"
#include "ui/main_frame.h"
#include "ui/widgets.h"

namespace {

using namespace std::chrono_literals;
namespace a = app::app_action;
using PlaybackMessage = review_tools::PreviewPlayer::Message;

void open_review(app::App& app) {
    app.review = review_tools::new_review_workspace();
    test_setup::review_fields(app.review).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(app.review).record_number = 501;
    test_setup::review_fields(app.review).snapshot =
        std::make_unique<review_tools::Snapshot>(review_fixtures::full_snapshot());
}

app::AppEvent review_answer(const core::Uuid& request) {
    review_tools::ReviewJob job;
    job.kind = review_tools::LoadJob{};
    job.request_id = request;
    return app::app_event::Panel{app::PanelResult{
        app::PanelResult::ReviewSnapshot{std::move(job), review_tools::ReviewJobOutcome{std::string("late")}}}};
}

class ReviewChecks final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    explicit ReviewChecks(app::App& app) : m_app(app) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        app::App& app = m_app;
        app.account.session = shell_fixture::signed_in_member("Sergeant Mara Quell");
        app.update.in_flight = true;  // no update check reaches for a panel

        // The preview's frames are taken by the idle tasks, with no paint:
        // a window in the background must not stall the decoder.
        open_review(app);
        auto [sender, receiver] = core::make_bounded_channel<PlaybackMessage>(1);
        test_setup::review_fields(app.review).playback = review_tools::Playback{
            review_tools::PreviewPlayer::fed_by(std::move(receiver)), std::chrono::steady_clock::now() - 1s, 2000};
        // Frame 6 of a preview from 2 s: 2.5 s.
        ASSERT_TRUE(sender.send(media::player_message::Frame{6, {1, 2, 3}}));
        app::run_idle_tasks(app, loop);
        EXPECT_EQ(app.review.view().position_ms, 2500u);
        ASSERT_TRUE(app.review.view().frame);
        EXPECT_EQ(app.review.view().frame->size(), 3u);

        // A panel refusal met by the preview reaches the status line from
        // the idle tasks too, and the lost access empties the review.
        api::ApiError forbidden = api::api_error_from_message("You no longer have access to this recording.");
        forbidden.status = 403;
        ASSERT_TRUE(sender.send(PlaybackMessage{review_tools::ReviewFailure{forbidden}}));
        EXPECT_TRUE(testing_support::wait_until(
            [&] {
                app::run_idle_tasks(app, loop);
                return !app.review.view().playback;
            },
            "the preview's end after the refusal"));
        EXPECT_EQ(app.status_line.text, "You no longer have access to this recording.");
        EXPECT_TRUE(app.status_line.is_error);
        EXPECT_FALSE(app.review.view().snapshot);
        EXPECT_FALSE(app.review.view().media_error);

        // While the panel asks to wait, every panel-bound review action is
        // refused with the cooldown's text; choosing a section still works.
        open_review(app);
        app.traffic.panel_job.reset();
        app::extend_cooldown(app.traffic.cooldown, std::chrono::seconds(30), app::Clock::now());
        app::start_review_job(app, review_tools::review_action::Refresh{});
        EXPECT_FALSE(app.traffic.panel_job);
        EXPECT_EQ(app.status_line.text.rfind("The panel asked you to wait. Try again in ", 0), 0u)
            << app.status_line.text;
        EXPECT_TRUE(app.status_line.is_error);
        app::start_review_job(app, review_tools::review_action::SelectSection{review_tools::ReviewSection::Team});
        EXPECT_EQ(app.review.view().section, review_tools::ReviewSection::Team);
        EXPECT_FALSE(app.traffic.panel_job);

        // The reload after a revision conflict waits out the cooldown, then
        // starts by itself.
        test_setup::review_fields(app.review).reload_requested = true;
        app::run_idle_tasks(app, loop);
        EXPECT_TRUE(app.review.view().reload_requested);
        EXPECT_FALSE(app.traffic.panel_job);
        app.traffic.cooldown = {};
        app::run_idle_tasks(app, loop);
        EXPECT_FALSE(app.review.view().reload_requested);
        ASSERT_TRUE(app.traffic.panel_job);
        EXPECT_EQ(app.traffic.panel_job->kind, app::PanelJobKind::Review);
        EXPECT_TRUE(app.review.view().request_in_flight);
        const core::Uuid reload_request = app.review.view().request_id;
        EXPECT_EQ(app.traffic.panel_job->review_request, reload_request);
        m_worker_request = reload_request;
        m_worker_deadline = std::chrono::steady_clock::now() + 3min;

        // "Back to record" while that request runs closes the review at once
        // and gives the slot up: the request runs on, but nothing waits for
        // it, so the record page is not held busy by it.
        app::perform_action(app, loop, a::Review{review_tools::review_action::Close{}}, app::ActionSource::Window);
        EXPECT_FALSE(review_tools::review_is_open(app.review));
        EXPECT_FALSE(app.traffic.panel_job) << "the abandoned request still holds the slot";

        // Another job holding the slot meanwhile keeps it when the closed
        // review's late answer comes in.
        app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Workflow, nullptr};
        app::handle_app_event(app, loop, review_answer(reload_request));
        ASSERT_TRUE(app.traffic.panel_job) << "the late answer freed another job's slot";
        EXPECT_EQ(app.traffic.panel_job->kind, app::PanelJobKind::Workflow);

        // A review opened again meanwhile waits for a newer request: the
        // closed review's late answer does not free the slot it holds.
        open_review(app);
        const core::Uuid newer = core::Uuid::random_v4();
        app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Review, nullptr};
        app.traffic.panel_job->review_request = newer;
        app::handle_app_event(app, loop, review_answer(reload_request));
        ASSERT_TRUE(app.traffic.panel_job) << "the newer request keeps the slot";
        EXPECT_EQ(app.traffic.panel_job->review_request, newer);
        EXPECT_TRUE(app.review.view().snapshot) << "the late answer is not applied";
        app::handle_app_event(app, loop, review_answer(newer));
        EXPECT_FALSE(app.traffic.panel_job);

        // Escape closes the review while a request runs, as "Back to record"
        // does; while typing it only ends the typing.
        open_review(app);
        app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Review, nullptr};
        test_setup::review_fields(app.review).draft =
            review_fixtures::draft(review_tools::ReviewChangeType::Comment, "note");
        test_setup::review_fields(app.review).draft_text_active = true;
        EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Escape));
        EXPECT_TRUE(review_tools::review_is_open(app.review));
        EXPECT_FALSE(app.review.view().draft_text_active);
        EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Escape));
        EXPECT_FALSE(review_tools::review_is_open(app.review));
        app.traffic.panel_job.reset();

        // Escape outside typing and "Back to record" pass the same guards:
        // in each state the key closes the review exactly when the button
        // does.
        struct CloseCase {
            const char* state;
            bool busy;
            bool quitting;
            bool signed_in;
        };
        const CloseCase close_cases[] = {
            {"idle", false, false, true},
            {"a review request runs", true, false, true},
            {"quitting", false, true, true},
            {"signed out", false, false, false},
        };
        const auto session = app.account.session;
        for (const CloseCase& c : close_cases) {
            bool closed[2] = {};
            for (int by_key = 0; by_key < 2; ++by_key) {
                open_review(app);
                if (c.busy) app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Review, nullptr};
                app.shutdown.quit_requested = c.quitting;
                if (!c.signed_in) app.account.session.reset();
                if (by_key)
                    EXPECT_TRUE(app::handle_review_key(app, loop, platform::NamedKey::Escape)) << c.state;
                else
                    app::perform_action(app, loop, a::Review{review_tools::review_action::Close{}},
                                        app::ActionSource::Window);
                closed[by_key] = !review_tools::review_is_open(app.review);
                app.traffic.panel_job.reset();
                app.shutdown.quit_requested = false;
                app.account.session = session;
                review_tools::close_review(app.review);
            }
            EXPECT_EQ(closed[1], closed[0]) << c.state;
        }

        // The wheel over a prepared change scrolls its text box (how far the
        // screen found it can go), not the sections hidden behind it; it
        // stops the box following the caret, and typing brings it back.
        open_review(app);
        app.ui.page = ui::Page::CadetTraining;
        test_setup::review_fields(app.review).scroll_max = 500;
        test_setup::review_fields(app.review).draft =
            review_fixtures::draft(review_tools::ReviewChangeType::Comment, "a long note");
        test_setup::review_fields(app.review).draft_text_active = true;
        review_tools::fit_draft_scroll(app.review, 300);
        EXPECT_EQ(app.review.view().draft_scroll, 300) << "typing shows the caret's lines";
        app::handle_wheel(app, platform::window_event::Wheel{0, 1, true});
        EXPECT_LT(app.review.view().draft_scroll, 300) << "one notch up moves the text";
        EXPECT_GT(app.review.view().draft_scroll, 0);
        EXPECT_EQ(app.review.view().scroll_offset, 0) << "the hidden sections moved";
        EXPECT_FALSE(review_tools::review_draft_follows_caret(app.review));
        review_tools::fit_draft_scroll(app.review, 300);
        EXPECT_LT(app.review.view().draft_scroll, 300) << "a paint undid the wheel";
        for (int i = 0; i < 20; ++i) app::handle_wheel(app, platform::window_event::Wheel{0, 1, true});
        EXPECT_EQ(app.review.view().draft_scroll, 0);
        review_tools::type_review_draft_text(app.review, "!");
        review_tools::fit_draft_scroll(app.review, 300);
        EXPECT_EQ(app.review.view().draft_scroll, 300) << "typing did not bring the caret back";
        // Outside typing the wheel still reads the whole text.
        test_setup::review_fields(app.review).draft_text_active = false;
        for (int i = 0; i < 20; ++i) app::handle_wheel(app, platform::window_event::Wheel{0, 1, true});
        EXPECT_EQ(app.review.view().draft_scroll, 0);
        for (int i = 0; i < 20; ++i) app::handle_wheel(app, platform::window_event::Wheel{0, -1, true});
        EXPECT_EQ(app.review.view().draft_scroll, 300);
        // With the change gone the wheel scrolls the sections again.
        app::start_review_job(app, review_tools::review_action::CancelChange{});
        app::handle_wheel(app, platform::window_event::Wheel{0, -1, true});
        EXPECT_GT(app.review.view().scroll_offset, 0);

        // A status opened whole on its card lies over the review: the wheel
        // over the card scrolls the card's text, beside it the review.
        std::string refusal;
        for (int i = 0; i < 60; ++i) refusal += "A refusal the panel words at length, sentence after sentence. ";
        ui::FrameView frame;
        frame.member_name = "Sergeant Mara Quell";
        frame.status = refusal;
        frame.status_is_error = true;
        app.ui.notice_detail = ui::notice_text_key(refusal);
        auto resources = paint::init_graphics_resources();
        ASSERT_TRUE(resources.ok());
        auto surface = paint::create_surface(1020, 690);
        ASSERT_TRUE(surface.ok());
        {
            auto painter = paint::begin_painting(*surface, *resources, 1);
            ASSERT_TRUE(painter.ok());
            ui::draw_main_frame(app.ui, *painter, 1020, 690, frame);
        }
        ASSERT_TRUE(app.ui.notice_card);
        ASSERT_GT(app.ui.notice_card->furthest, 0);
        const ui::RectF card = app.ui.notice_card->rect;
        const float sections = app.review.view().scroll_offset;
        app.input.pointer = ui::Pointer{true, card.x + 30, card.y + 30};
        app::handle_wheel(app, platform::window_event::Wheel{0, -1, true});
        EXPECT_GT(app.ui.notice_detail_scroll, 0) << "the card's text did not move";
        EXPECT_EQ(app.review.view().scroll_offset, sections) << "the sections under the card moved";
        const float card_scroll = app.ui.notice_detail_scroll;
        app.input.pointer = ui::Pointer{true, card.x + 30, card.y + card.height + 20};
        app::handle_wheel(app, platform::window_event::Wheel{0, -1, true});
        EXPECT_EQ(app.ui.notice_detail_scroll, card_scroll);
        EXPECT_GT(app.review.view().scroll_offset, sections) << "beside the card the review did not scroll";
        app.ui.notice_detail = 0;

        review_tools::close_review(app.review);

        // What the painter laid out and kept of a review stays while it is
        // open and goes on the loop's next turn once it is closed: its
        // sections' layouts, and the drawings and text layouts of its cards.
        auto graphics = paint::init_graphics_resources();
        ASSERT_TRUE(graphics.ok()) << graphics.error().message;
        app.graphics.emplace(std::move(graphics).value());
        open_review(app);
        test_setup::review_fields(app.review).snapshot_serial = review_tools::new_snapshot_serial();
        for (int frame = 0; frame < 2; ++frame) {
            auto surface = paint::create_surface(1020, 690);
            ASSERT_TRUE(surface.ok());
            auto painter = paint::begin_painting(*surface, *app.graphics, 1.0f);
            ASSERT_TRUE(painter.ok());
            review_tools_ui::draw_review_screen(app.ui, *painter, 1020, 690, app.review);
        }
        app::run_idle_tasks(app, loop);
        EXPECT_GT(review_tools_ui::review_section_layouts_alive(), 0u);
        EXPECT_TRUE(app.graphics->kept_drawings && app.graphics->text_layouts);
        app::perform_action(app, loop, a::Review{review_tools::review_action::Close{}}, app::ActionSource::Window);
        app::run_idle_tasks(app, loop);
        EXPECT_FALSE(app.graphics->kept_drawings || app.graphics->text_layouts);
        EXPECT_TRUE(testing_support::wait_until([] { return review_tools_ui::review_section_layouts_alive() == 0; },
                                                "the closed review's layouts freed"));
        m_done = true;
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}
    void user_event(platform::ActiveEventLoop&, app::AppEvent event) override {
        const auto* panel = std::get_if<app::app_event::Panel>(&event);
        if (panel == nullptr) return;
        const auto* review = std::get_if<app::PanelResult::ReviewSnapshot>(&panel->result.value);
        if (review != nullptr && m_worker_request && review->job.request_id == *m_worker_request)
            m_worker_answered = true;
    }
    // The reload's request really ran, on a worker thread of its own (its
    // answer above was a stand-in): its own answer is awaited, so that the
    // worker does not outlive the test program, whose leak check at exit
    // would count what a running thread holds.
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (m_worker_request && !m_worker_answered && std::chrono::steady_clock::now() < m_worker_deadline) {
            loop.set_wait_until(std::chrono::steady_clock::now() + 1s);
            return;
        }
        EXPECT_TRUE(!m_worker_request || m_worker_answered) << "the reload's worker never answered";
        loop.exit();
    }

    bool m_done = false;

  private:
    app::App& m_app;
    std::optional<core::Uuid> m_worker_request;
    bool m_worker_answered = false;
    std::chrono::steady_clock::time_point m_worker_deadline;
};

TEST(ReviewShell, PreviewCooldownReloadAndLeavingWhileBusy) {
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    ReviewChecks checks(*app);
    ASSERT_TRUE(loop->run(checks).ok());
    EXPECT_TRUE(checks.m_done);
}

std::size_t files_in(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

// A download that cannot start or fails leaves no file behind, and a
// preview folder that is not a folder is reported as the local clip.
TEST(PanelClips, FailedDownloadsLeaveNothingBehind) {
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // Nothing listens on port 9 of loopback: every panel call fails.
    setenv("OSTREL_TEST_PANEL_PORT", "9", 1);
    const std::filesystem::path clips = home.path() / "clips";
    std::filesystem::create_directories(clips);
    const std::string clip = "0b8c7cf2-2f38-4c1e-9d55-7d0e8a7d3c11";

    const auto copy = app::preview_download_worker("token", clip, clips, app::PanelClipUse::SaveCopy);
    ASSERT_TRUE(std::holds_alternative<api::ApiError>(copy.result));
    EXPECT_EQ(files_in(clips), 0u) << "no temporary file is left";

    const auto preview = app::preview_download_worker("token", clip, clips, app::PanelClipUse::Preview);
    ASSERT_TRUE(std::holds_alternative<api::ApiError>(preview.result));
    const std::filesystem::path previews = home.path() / "Ostrel Companion" / "Private previews";
    ASSERT_TRUE(std::filesystem::is_directory(previews));
    EXPECT_EQ(files_in(previews), 0u);

    // The previews folder's name taken by a file: nothing is downloaded.
    std::filesystem::remove_all(previews);
    std::ofstream(previews) << "not a folder";
    const auto blocked = app::preview_download_worker("token", clip, clips, app::PanelClipUse::Preview);
    ASSERT_TRUE(std::holds_alternative<api::ApiError>(blocked.result));
    const auto& error = std::get<api::ApiError>(blocked.result);
    EXPECT_EQ(error.message, "Could not read the local clip.");
    EXPECT_EQ(error.status, 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(previews));
    unsetenv("OSTREL_TEST_PANEL_PORT");
}

}  // namespace
