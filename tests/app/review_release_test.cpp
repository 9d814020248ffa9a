// What a review leaves of its painting once it ends, run as the program
// runs it: the main window painted by the shell's own handlers, and the idle
// turn run by the loop each time it is about to wait. However the review
// ends, the idle turn after it lets go of its sections' layouts; once it
// is closed, of the painter's kept drawings and text layouts too, while a
// review still on screen (emptied by a lost access) keeps those.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/idle_tasks.h"
#include "app/main_window.h"
#include "app/run_app.h"
#include "app/window_events.h"
#include "core/bounded_channel.h"
#include "paint/graphics_resources.h"
#include "review_tools/review_fixtures.h"
#include "review_tools/review_workspace.h"
#include "review_tools_ui/review_sections.h"
#include "shell_fixture.h"
#include "testing/review_setup.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;
namespace a = app::app_action;
using PlaybackMessage = review_tools::PreviewPlayer::Message;
// The sending end of a preview fed by the test.
using Preview = core::ChannelSender<PlaybackMessage>;

// One way a shown review ends, and whether the review is closed by it.
struct Ending {
    const char* name;
    bool closes;
    std::function<void(app::App&, platform::ActiveEventLoop&, std::optional<Preview>&)> end;
};

const Ending kEndings[] = {
    {"the Close button", true,
     [](app::App& app, platform::ActiveEventLoop& loop, std::optional<Preview>&) {
         app::perform_action(app, loop, a::Review{review_tools::review_action::Close{}}, app::ActionSource::Window);
     }},
    {"another page chosen", true,
     [](app::App& app, platform::ActiveEventLoop& loop, std::optional<Preview>&) {
         app::perform_action(app, loop, a::ShowPage{ui::Page::Recorder}, app::ActionSource::Window);
     }},
    // The idle turn itself signs the member out, a second later at most.
    {"the session expired", true,
     [](app::App& app, platform::ActiveEventLoop&, std::optional<Preview>&) {
         app.account.session->session.expires_at = core::now_utc() - 1s;
     }},
    // The preview meets the refusal; the review stays, without its document.
    {"access lost", false,
     [](app::App& app, platform::ActiveEventLoop&, std::optional<Preview>& preview) {
         auto [sender, receiver] = core::make_bounded_channel<PlaybackMessage>(1);
         test_setup::review_fields(app.review).playback = review_tools::Playback{
             review_tools::PreviewPlayer::fed_by(std::move(receiver)), std::chrono::steady_clock::now(), 0};
         api::ApiError forbidden = api::api_error_from_message("You no longer have access to this recording.");
         forbidden.status = 403;
         ASSERT_TRUE(sender.send(PlaybackMessage{review_tools::ReviewFailure{forbidden}}));
         preview.emplace(std::move(sender));
     }},
};

// Each ending in turn: a review opened and painted, held over a few idle
// turns, ended, and looked at after the idle turn that follows.
class ReleaseScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    explicit ReleaseScript(app::App& app) : m_app(app) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        app::note_activity(m_app);
        app::open_main_window(m_app, loop);
        ASSERT_TRUE(m_app.main_window && m_app.graphics);
        m_app.update.in_flight = true;  // no update check reaches for a panel
        begin_case();
    }
    void window_event(platform::ActiveEventLoop& loop, platform::WindowId window,
                      platform::WindowEvent event) override {
        app::note_activity(m_app);
        app::handle_window_event(m_app, loop, window, std::move(event));
    }
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        app::note_activity(m_app);
        app::handle_app_event(m_app, loop, std::move(event));
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        app::run_idle_tasks(m_app, loop);
        ++m_turns;
        if (m_case < std::size(kEndings) && !::testing::Test::HasFatalFailure()) step(loop);
        if (m_case == std::size(kEndings) || ::testing::Test::HasFatalFailure()) loop.exit();
    }

    bool m_done = false;

  private:
    enum class Stage { Painting, Held, Ending, Released };

    void begin_case() {
        app::App& app = m_app;
        app.account.session = shell_fixture::signed_in_member("Sergeant Mara Quell");
        // The training-access look-ups of a report page count as done.
        app.account.lookup_state = {app::LookupState::Loaded, app::LookupState::Loaded};
        app.ui.page = ui::Page::CadetTraining;
        app.review = review_tools::new_review_workspace();
        auto& fields = test_setup::review_fields(app.review);
        fields.action_type = workflow::ActionType::CadetTraining;
        fields.record_number = 501;
        fields.snapshot = std::make_unique<review_tools::Snapshot>(review_fixtures::full_snapshot());
        fields.snapshot_serial = review_tools::new_snapshot_serial();
        app.main_window->request_redraw();
        m_stage = Stage::Painting;
        m_deadline = app::Clock::now() + testing_support::kWaitLimit;
    }

    // Gives up on what never came, naming it.
    bool waited_too_long(const char* what) {
        if (app::Clock::now() < m_deadline) return false;
        ADD_FAILURE() << kEndings[m_case].name << ": waited " << testing_support::kWaitLimit.count() / 1000 << " s for "
                      << what << ", which never came";
        return true;
    }

    void step(platform::ActiveEventLoop& loop) {
        app::App& app = m_app;
        const Ending& ending = kEndings[m_case];
        switch (m_stage) {
            case Stage::Painting:
                if (review_tools_ui::review_section_layouts_alive() > 0 && app.graphics->kept_drawings &&
                    app.graphics->text_layouts) {
                    m_drawings = app.graphics->kept_drawings;
                    m_text_layouts = app.graphics->text_layouts;
                    m_painted_turn = m_turns;
                    m_stage = Stage::Held;
                } else if (waited_too_long("the review painted")) {
                    next_case();
                }
                return;
            case Stage::Held:
                // Turns of the loop, not time: each runs the release's check.
                if (m_turns < m_painted_turn + 3) return;
                EXPECT_GT(review_tools_ui::review_section_layouts_alive(), 0u)
                    << ending.name << ": an open review's layouts were let go of";
                EXPECT_FALSE(m_drawings.expired() || m_text_layouts.expired())
                    << ending.name << ": an open review's kept drawings were let go of";
                ending.end(app, loop, m_preview);
                m_deadline = app::Clock::now() + testing_support::kWaitLimit;
                m_stage = Stage::Ending;
                return;
            case Stage::Ending:
                // Seen after this turn's idle tasks: the release, if any, is
                // the next turn's.
                if (!review_tools::review_is_open(app.review) || !app.review.view().snapshot) {
                    EXPECT_EQ(review_tools::review_is_open(app.review), !ending.closes) << ending.name;
                    m_stage = Stage::Released;
                    m_released_checked = false;
                    m_deadline = app::Clock::now() + testing_support::kWaitLimit;
                } else if (waited_too_long("the review's end")) {
                    next_case();
                }
                return;
            case Stage::Released:
                if (!m_released_checked) {
                    // The painter's kept drawings go on the one turn, as the
                    // review closes; a review still on screen keeps them.
                    m_released_checked = true;
                    EXPECT_EQ(m_drawings.expired(), ending.closes) << ending.name << ": the kept drawings";
                    EXPECT_EQ(m_text_layouts.expired(), ending.closes) << ending.name << ": the text layouts";
                }
                // The layouts end away from the UI thread.
                if (review_tools_ui::review_section_layouts_alive() == 0 ||
                    waited_too_long("the ended review's layouts freed")) {
                    next_case();
                }
                return;
        }
    }

    void next_case() {
        m_preview.reset();
        m_drawings.reset();
        m_text_layouts.reset();
        if (++m_case < std::size(kEndings)) {
            begin_case();
        } else {
            review_tools::close_review(m_app.review);
            m_done = true;
        }
    }

    app::App& m_app;
    std::size_t m_case = 0;
    Stage m_stage = Stage::Painting;
    std::uint64_t m_turns = 0;
    std::uint64_t m_painted_turn = 0;
    bool m_released_checked = false;
    app::Instant m_deadline{};
    std::optional<Preview> m_preview;
    std::weak_ptr<paint::detail::KeptDrawings> m_drawings;
    std::weak_ptr<paint::detail::TextLayoutCache> m_text_layouts;
};

TEST(ReviewRelease, AnEndedReviewLetsItsPaintingGoOnTheNextIdleTurn) {
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // Nothing listens on port 9 of loopback: no call reaches a panel.
    setenv("OSTREL_TEST_PANEL_PORT", "9", 1);
    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    ReleaseScript script(*app);
    ASSERT_TRUE(loop->run(script).ok());
    EXPECT_TRUE(script.m_done);
    unsetenv("OSTREL_TEST_PANEL_PORT");
}

}  // namespace
