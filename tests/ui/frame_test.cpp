// Paints the frame with fixture views and checks the hit regions it records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "capture_ui/capture_pages.h"
#include "paint/drawing_ahead.h"
#include "paint/png.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "testing/capture_frame.h"
#include "ui/interaction.h"
#include "ui/main_frame.h"

namespace {

using namespace std::chrono_literals;

struct Frame {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::Instant now = ui::Instant{} + 100s;
    ui::UiState ui;
    Frame() {
        ui.clock = [this] { return now; };
    }

    void paint(const ui::FrameView& view, int w = 1020, int h = 690) {
        auto surface = ui::render_main_window(resources, w, h, 1.0f, ui, view);
        ASSERT_TRUE(surface.ok());
    }
    const ui::HitRegion* region(const ui::UiTarget& t) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == t) return &r;
        return nullptr;
    }
};

ui::FrameView signed_in(capture_ui::CaptureView capture = {}) {
    ui::FrameView view;
    view.member_name = "jonas ärmel smith";
    return test_setup::with_capture(std::move(view), std::move(capture));
}

TEST(Frame, SignedOutLandingHasSignInAndHeaderOnly) {
    Frame f;
    ui::FrameView view;
    f.paint(view);
    const auto* sign_in = f.region(ui::action_target(ui::app_action::SignIn{}));
    ASSERT_TRUE(sign_in);
    EXPECT_FLOAT_EQ(sign_in->x, paint::theme::kLandingLeft);
    EXPECT_FLOAT_EQ(sign_in->width, 240);
    EXPECT_FALSE(f.region(ui::page_target(ui::Page::Recorder)));
    // The header's buttons are recorded last.
    EXPECT_EQ(f.ui.hit_regions.back().target, ui::action_target(ui::app_action::CloseWindow{}));
    view.request_in_flight = true;
    f.paint(view);
    EXPECT_FALSE(f.region(ui::action_target(ui::app_action::SignIn{})));
}

TEST(Frame, SidebarRowsFollowThePitchAndClickSwitchesWithTransition) {
    Frame f;
    f.paint(signed_in(), 1020, 610);  // pitch 35
    const auto* recordings = f.region(ui::page_target(ui::Page::Recordings));
    ASSERT_TRUE(recordings);
    EXPECT_FLOAT_EQ(recordings->y, 4 * 35 + paint::theme::kSidebarCaptureOffset + 35);
    EXPECT_FLOAT_EQ(recordings->height, 35 - paint::theme::kSidebarRowGap);
    EXPECT_FLOAT_EQ(ui::sidebar_row_pitch(603), paint::theme::kSidebarMinPitch);
    EXPECT_FLOAT_EQ(ui::sidebar_row_pitch(659), paint::theme::kSidebarMaxPitch);

    const ui::UiTarget t = ui::hit_test(f.ui, 100, recordings->y + 5);
    EXPECT_EQ(t, ui::page_target(ui::Page::Recordings));
    ui::apply_ui_action(f.ui, t);
    EXPECT_EQ(f.ui.page, ui::Page::Recordings);
    EXPECT_TRUE(ui::animations_running(f.ui));
    f.now += 100ms;
    f.paint(signed_in(), 1020, 610);
    // Mid-transition the page's buttons are hit where they are drawn: shifted down.
    const auto* refresh = f.region(ui::action_target(ui::app_action::RefreshRecordings{}));
    ASSERT_TRUE(refresh);
    EXPECT_GT(refresh->y, capture_ui::recordings_layout::kToolbarTop);
    f.now += 200ms;
    f.paint(signed_in(), 1020, 610);
    refresh = f.region(ui::action_target(ui::app_action::RefreshRecordings{}));
    ASSERT_TRUE(refresh);
    EXPECT_FLOAT_EQ(refresh->y, capture_ui::recordings_layout::kToolbarTop);
    f.now += 300ms;  // the sidebar indicator started its glide one frame later
    f.paint(signed_in(), 1020, 610);
    EXPECT_FALSE(ui::animations_running(f.ui));
}

TEST(Frame, ConfirmationLeavesOnlyDialogAndHeader) {
    Frame f;
    f.ui.pending_confirmation = ui::app_action::DiscardLocalClip{core::Uuid::random_v4()};
    f.paint(signed_in());
    EXPECT_FALSE(f.region(ui::page_target(ui::Page::Recorder)));
    EXPECT_TRUE(f.region(ui::target::ConfirmPending{}));
    EXPECT_TRUE(f.region(ui::target::CancelConfirmation{}));
    EXPECT_TRUE(f.region(ui::action_target(ui::app_action::MinimizeWindow{})));
}

// Before anything is removed, the confirmation says what comes back of it:
// a cancelled upload whose report the editor can read again says that the
// report comes back; one that keeps no copy says nothing does.
TEST(Frame, EachConfirmationSaysWhatItRemovesAndWhatComesBack) {
    namespace a = ui::app_action;
    const core::Uuid key = core::Uuid::random_v4();
    const std::string comes_back = "The report comes back to be confirmed again.";
    const std::string nothing_back = "It keeps no copy of the report, so nothing comes back to be confirmed again.";
    using evidence_upload::CancelKind;
    struct Case {
        const char* name;
        ui::AppAction pending;
        std::string title;
        std::string body;
        std::string confirm;
        std::optional<ui::AppAction> other;  // the second answer
    };
    // The same cadet on two evenings: the subjects alone read the same.
    const auto entry = test_setup::cadet_entry;
    const a::KeepGivenBackReport keep{key, workflow::ActionType::CadetTraining, entry("Rook Almer", 3, 1),
                                      entry("Rook Almer", 2, 0), a::Keep::ThisReport};
    a::KeepGivenBackReport keep_draft = keep;
    keep_draft.keep = a::Keep::Draft;
    const a::KeepGivenBackReport keep_long{key, workflow::ActionType::CadetTraining, entry("Rook Almer", 6, 5),
                                           entry("Rook Almer, " + std::string(60, 'x'), 1, 2), a::Keep::ThisReport};
    a::KeepGivenBackReport keep_long_draft = keep_long;
    keep_long_draft.keep = a::Keep::Draft;
    const std::string originals_stay = "Your original recordings stay on this PC.";
    // Closing or signing out with work that could not be written: what is
    // not saved, and the retry that loses nothing.
    const auto leave = [](a::Leaving leaving, a::UnsavedAnswer answer) {
        return a::LeaveUnsaved{leaving, "Your changes to cadet training record 42 and your drafts", answer};
    };
    const Case cases[] = {
        {"a clip", a::DiscardLocalClip{key}, "Discard this clip?", "The recording will be removed from this PC.",
         "Discard clip", std::nullopt},
        // The confirmation's own two sentences whole, then what comes back.
        {"a batch whose report comes back",
         a::CancelUnsubmittedUpload{{.batch = key, .kind = CancelKind::Batch, .comes_back = true}},
         "Cancel this evidence upload?",
         "Cancel the unsubmitted batch on the panel and remove its local recovery. " + originals_stay + " " +
             comes_back,
         "Cancel upload", std::nullopt},
        {"a batch that keeps no copy",
         a::CancelUnsubmittedUpload{{.batch = key, .kind = CancelKind::Batch, .comes_back = false}},
         "Cancel this evidence upload?",
         "Cancel the unsubmitted batch on the panel and remove its local recovery. " + originals_stay + " " +
             nothing_back,
         "Cancel upload", std::nullopt},
        {"a refused report that comes back",
         a::CancelUnsubmittedUpload{{.batch = key, .kind = CancelKind::RefusedReport, .comes_back = true}},
         "Cancel this evidence upload?",
         "The panel refused this saved report. Remove its local recovery; your original recordings stay on this "
         "PC. " +
             comes_back,
         "Cancel upload", std::nullopt},
        {"a refused report that keeps no copy",
         a::CancelUnsubmittedUpload{{.batch = key, .kind = CancelKind::RefusedReport, .comes_back = false}},
         "Cancel this evidence upload?",
         "The panel refused this saved report. Remove its local recovery; your original recordings stay on this "
         "PC. " +
             nothing_back,
         "Cancel upload", std::nullopt},
        // Told apart by where each stands: no time of a report's last
        // change is kept.
        {"a given-back report over a held draft place", keep, "Keep which cadet training?",
         "Only one cadet training draft is kept: this report for Rook Almer from the cancelled upload, at step 3 "
         "with 1 clip, or the draft for Rook Almer, at step 2 with no clips. The other is discarded.",
         "Keep this report", ui::AppAction(keep_draft)},
        {"a long subject, cut so that the question keeps its end", keep_long, "Keep which cadet training?",
         "Only one cadet training draft is kept: this report for Rook Almer from the cancelled upload, at step 6 "
         "with 5 clips, or the draft for Rook Almer, xxxxxxxxxxxxxxxxxxxxxxxxxxxx\u2026, at step 1 with 2 clips. "
         "The other is discarded.",
         "Keep this report", ui::AppAction(keep_long_draft)},
        {"a close with work not saved", leave(a::Leaving::Quit, a::UnsavedAnswer::Anyway), "Quit without saving?",
         "Your changes to cadet training record 42 and your drafts could not be saved on this PC. Retry, or quit "
         "and lose the unsaved changes.",
         "Quit anyway", ui::AppAction(leave(a::Leaving::Quit, a::UnsavedAnswer::Retry))},
        {"a sign-out with work not saved", leave(a::Leaving::SignOut, a::UnsavedAnswer::Anyway),
         "Sign out without saving?",
         "Your changes to cadet training record 42 and your drafts could not be saved on this PC. Retry, or sign "
         "out and lose the unsaved changes.",
         "Sign out anyway", ui::AppAction(leave(a::Leaving::SignOut, a::UnsavedAnswer::Retry))},
        {"an unreadable given-back report", a::DiscardGivenBackReport{key, a::DiscardStep::Confirmed},
         "Discard this unreadable report?",
         "A report given back by a cancelled upload can no longer be read. Remove it from this PC; the panel\u2019s "
         "unused staged clips expire on their own. " +
             originals_stay,
         "Discard report", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = ui::confirmation_text(c.pending);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->title, c.title);
        EXPECT_EQ(text->body, c.body);
        EXPECT_EQ(text->confirm, c.confirm);
        EXPECT_EQ(text->other, c.other);

        // Drawn with its answers; the other one closes the question and
        // carries its own action.
        Frame f;
        f.ui.pending_confirmation = c.pending;
        f.paint(signed_in());
        EXPECT_TRUE(f.region(ui::target::ConfirmPending{}));
        EXPECT_TRUE(f.region(ui::target::CancelConfirmation{}));
        if (c.other) {
            ASSERT_TRUE(f.region(ui::target::AnswerPending{*c.other}));
            EXPECT_EQ(ui::apply_ui_action(f.ui, ui::target::AnswerPending{*c.other}), c.other);
            EXPECT_FALSE(f.ui.pending_confirmation);
            // An answer to a question no longer asked does nothing.
            EXPECT_EQ(ui::apply_ui_action(f.ui, ui::target::AnswerPending{*c.other}), std::nullopt);
        }
    }
    EXPECT_FALSE(ui::confirmation_text(a::SignIn{}));
}

// With drafts, given-back reports, unreadable given-back files and a
// waiting upload, the Recorder page's three cards show one of each kind
// before a second of any: none pushes another off the page.
TEST(Frame, ResumeCardsKeepEachKindOfWayForwardInView) {
    using ui::PaletteCommand;
    const auto draft = [](workflow::ActionType type) {
        workflow::DraftEntry d;
        d.action_type = type;
        d.subject_text = "Rook";
        return d;
    };
    const auto given_back = [&] {
        return workflow::GivenBackEntry{core::Uuid::random_v4(), draft(workflow::ActionType::CadetTraining)};
    };
    const std::vector<workflow::DraftEntry> two_drafts = {draft(workflow::ActionType::CadetTraining),
                                                          draft(workflow::ActionType::NcoTraining)};
    const std::vector<workflow::GivenBackEntry> three_given_back = {given_back(), given_back(), given_back()};
    const std::vector<core::Uuid> unreadable = {core::Uuid::random_v4()};
    const PaletteCommand upload = PaletteCommand::plain(ui::PaletteCommandKind::ResumeReportUpload);
    const auto resume_draft = [&](std::size_t i) { return PaletteCommand::resume_draft(two_drafts[i].action_type); };
    const auto resume_given_back = [&](std::size_t i) {
        return PaletteCommand::resume_given_back(three_given_back[i].key);
    };
    struct Case {
        const char* name;
        bool upload;
        std::size_t drafts, given_back, unreadable;
        std::vector<PaletteCommand> cards;  // left to right
    };
    const Case cases[] = {
        {"drafts and given-back reports", false, 2, 3, 0, {resume_draft(0), resume_draft(1), resume_given_back(0)}},
        {"a waiting upload too", true, 2, 3, 0, {upload, resume_draft(0), resume_given_back(0)}},
        {"only given-back reports beside a draft",
         false,
         1,
         3,
         0,
         {resume_draft(0), resume_given_back(0), resume_given_back(1)}},
        {"an unreadable file",
         false,
         2,
         3,
         1,
         {resume_draft(0), resume_given_back(0), PaletteCommand::discard_given_back(unreadable[0])}},
        {"an upload, then one of the first two kinds", true, 2, 3, 1, {upload, resume_draft(0), resume_given_back(0)}},
        {"drafts alone", false, 2, 0, 0, {resume_draft(0), resume_draft(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture_ui::CaptureView capture;
        capture.recovery_pending = c.upload;
        capture.drafts.assign(two_drafts.begin(), two_drafts.begin() + static_cast<std::ptrdiff_t>(c.drafts));
        capture.given_back.assign(three_given_back.begin(),
                                  three_given_back.begin() + static_cast<std::ptrdiff_t>(c.given_back));
        capture.unreadable_given_back.assign(unreadable.begin(),
                                             unreadable.begin() + static_cast<std::ptrdiff_t>(c.unreadable));
        Frame f;
        f.paint(signed_in(capture));
        std::vector<std::pair<float, PaletteCommand>> shown;
        for (const auto& r : f.ui.hit_regions) {
            const auto* palette = r.target.get<ui::target::Palette>();
            if (palette && palette->command.kind != ui::PaletteCommandKind::Open)
                shown.emplace_back(r.x, palette->command);
        }
        std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<PaletteCommand> cards;
        for (const auto& [x, command] : shown) cards.push_back(command);
        EXPECT_EQ(cards, c.cards);
    }
}

TEST(Frame, RecorderButtonsByStatus) {
    Frame f;
    capture_ui::CaptureView capture;
    f.paint(signed_in(capture));
    // FFmpeg missing: the record button is disabled and records nothing.
    EXPECT_FALSE(f.region(ui::action_target(ui::app_action::ToggleRecording{})));
    capture.ffmpeg_available = capture.clips_folder_available = capture.game_found = true;
    f.paint(signed_in(capture));
    const auto* record = f.region(ui::action_target(ui::app_action::ToggleRecording{}));
    ASSERT_TRUE(record);
    EXPECT_FLOAT_EQ(record->x, capture_ui::recorder_layout::kInnerLeft);
    EXPECT_FALSE(f.region(ui::action_target(ui::app_action::ToggleOverlay{})));  // overlay unavailable
    capture.recording_status = ui::RecordingStatusKind::Recording;
    f.paint(signed_in(capture));
    EXPECT_TRUE(f.region(ui::action_target(ui::app_action::MarkMoment{})));
    EXPECT_TRUE(f.ui.keep_animating);
}

TEST(Frame, RecordingsPagingAndDiscardGuard) {
    Frame f;
    f.ui.page = ui::Page::Recordings;
    capture_ui::CaptureView capture;
    for (int i = 0; i < 3; ++i) capture.local_clips.push_back({core::Uuid::random_v4(), 1048576, {}});
    capture.evidence_upload_in_flight = true;
    f.ui.list_page = 9;
    f.paint(signed_in(capture), 1020, 600);  // 2 rows a page
    EXPECT_EQ(f.ui.list_page, 1u);
    EXPECT_TRUE(f.region(ui::target::PreviousListPage{}));
    EXPECT_FALSE(f.region(ui::target::NextListPage{}));
    EXPECT_TRUE(f.region(ui::action_target(ui::app_action::OpenLocalClip{capture.local_clips[2].id})));
    EXPECT_FALSE(f.region(ui::target::AskConfirmation{ui::app_action::DiscardLocalClip{capture.local_clips[2].id}}));
}

// A page that shows a picture every frame (the review screen's recording
// frame) has it decoded once; once no frame shows it, it is let go.
TEST(Frame, APictureShownEveryFrameIsDecodedOnceAndLetGoWhenGone) {
    Frame f;
    f.ui.page = ui::Page::CadetTraining;
    ui::FrameView view = signed_in();
    auto picture = paint::create_surface(16, 9);
    ASSERT_TRUE(picture.ok());
    std::fill_n(picture->data(), picture->bytes().size(), std::uint8_t{0xff});
    const auto png = paint::encode_png(*picture);
    ASSERT_TRUE(png.ok());
    bool shown = true;
    view.page_painter = [&](ui::Page, ui::UiState&, paint::Painter& p, float, float) {
        if (shown) {
            EXPECT_TRUE(paint::draw_png_fitted(p, {300, 200, 160, 90}, *png, paint::PngCaching::Keep));
        }
    };
    f.paint(view);
    ASSERT_EQ(f.resources.pictures.size(), 1u);
    const void* decoded = f.resources.pictures.front().image.native();
    for (int frame = 0; frame < 3; ++frame) {
        f.paint(view);
        ASSERT_EQ(f.resources.pictures.size(), 1u);
        EXPECT_EQ(f.resources.pictures.front().image.native(), decoded) << "decoded again in frame " << frame;
    }
    shown = false;
    f.paint(view);
    f.paint(view);
    EXPECT_TRUE(f.resources.pictures.empty());
}

TEST(Frame, AccountInitials) {
    EXPECT_EQ(ui::account_initials("jonas ärmel smith"), "JÄ");
    EXPECT_EQ(ui::account_initials("   "), "");
    EXPECT_EQ(ui::account_initials("solo"), "S");
}

}  // namespace

// The backdrop is drawn on the first frame at a size and copied from the
// second frame's drawing after that: every frame must show the same pixels,
// and a frame at a new size must not reuse the old size's copy.
TEST(Frame, BackdropFromItsCopyMatchesAFreshDrawing) {
    const auto render = [](Frame& f, int w, int h) {
        auto surface = ui::render_main_window(f.resources, w, h, 1.0f, f.ui, ui::FrameView{});
        EXPECT_TRUE(surface.ok());
        return std::vector<std::uint8_t>(surface->bytes().begin(), surface->bytes().end());
    };
    Frame fresh;
    const auto expected = render(fresh, 1020, 690);
    Frame f;
    for (int frame = 1; frame <= 3; ++frame) EXPECT_EQ(render(f, 1020, 690), expected) << "frame " << frame;
    Frame other;
    const auto expected_wide = render(other, 1100, 690);
    EXPECT_EQ(render(f, 1100, 690), expected_wide);
    EXPECT_EQ(render(f, 1100, 690), expected_wide);
    EXPECT_EQ(render(f, 1020, 690), expected);
}

// The first frame's layers drawn ahead on threads of their own (the
// backdrop in bands, the landing view's glows as kept copies) are laid by
// the frames of their size and scale instead of drawings: those must show
// exactly what drawing them would, at every scale; what was drawn for
// another size or scale must not show at all.
TEST(Frame, LayersDrawnAheadMatchOnesDrawnInTheFrame) {
    struct Case {
        int ahead_width, ahead_height;
        float ahead_scale;
        int width, height;
        float scale;
    };
    const Case cases[] = {
        {1020, 690, 1.0f, 1020, 690, 1.0f},   {1530, 1035, 1.5f, 1530, 1035, 1.5f},
        {1275, 863, 1.25f, 1275, 863, 1.25f}, {2040, 1380, 2.0f, 2040, 1380, 2.0f},
        {1020, 690, 1.0f, 1100, 690, 1.0f},   {1530, 1035, 1.5f, 1530, 1035, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ahead_width << " x " << c.ahead_height << " at " << c.ahead_scale
                                        << ", frame " << c.width << " x " << c.height << " at " << c.scale);
        Frame fresh;
        auto expected = ui::render_main_window(fresh.resources, c.width, c.height, c.scale, fresh.ui, ui::FrameView{});
        ASSERT_TRUE(expected.ok());

        auto ahead = ui::start_drawing_first_frame(c.ahead_width, c.ahead_height, c.ahead_scale);
        if (!ahead) GTEST_SKIP() << "this painter draws on its UI thread only";
        Frame f;
        ui::keep_drawn_ahead(f.resources, *ahead);
        ASSERT_TRUE(f.resources.backdrop_cache && f.resources.backdrop_cache->pixels);
        EXPECT_EQ(f.resources.glow_layers.size(), 2u) << "the landing view's halo and its shadow";
        for (int frame = 1; frame <= 2; ++frame) {
            auto shown = ui::render_main_window(f.resources, c.width, c.height, c.scale, f.ui, ui::FrameView{});
            ASSERT_TRUE(shown.ok());
            EXPECT_TRUE(std::ranges::equal(shown->bytes(), expected->bytes())) << "frame " << frame;
        }
    }
}

// The shell hands each frame the previous frame's surface: what that one
// showed must not show through, and a surface of another size is replaced.
TEST(Frame, AReusedSurfaceShowsOnlyTheNewFrame) {
    Frame signed_out;
    auto landing = ui::render_main_window(signed_out.resources, 1020, 690, 1.0f, signed_out.ui, ui::FrameView{});
    ASSERT_TRUE(landing.ok());
    Frame fresh;
    auto expected = ui::render_main_window(fresh.resources, 1020, 690, 1.0f, fresh.ui, signed_in());
    ASSERT_TRUE(expected.ok());

    Frame f;
    const std::uint8_t* memory = landing->data();
    auto reused = ui::render_main_window(f.resources, 1020, 690, 1.0f, f.ui, signed_in(), std::move(landing).value());
    ASSERT_TRUE(reused.ok());
    EXPECT_EQ(reused->data(), memory) << "a surface of the same size is painted over, not replaced";
    EXPECT_TRUE(std::ranges::equal(reused->bytes(), expected->bytes()));

    auto resized = ui::render_main_window(f.resources, 800, 600, 1.0f, f.ui, signed_in(), std::move(reused).value());
    ASSERT_TRUE(resized.ok());
    EXPECT_EQ(resized->width(), 800);
    EXPECT_EQ(resized->height(), 600);
}

// Where the last two frames laid the same cards' opaque insides, a frame
// leaves the backdrop's copy out under them. Every frame must still show
// what a first painting of its view shows, on a surface whose bytes are of
// no frame: while the page stays, when it changes, when a left-out place is
// not covered, and when the window is resized.
TEST(Frame, BackdropLeftOutUnderCardsShowsWhatAFirstPaintingShows) {
    const auto view_of = [](ui::Page page) {
        ui::FrameView view = signed_in();
        view.reduce_motion = true;
        return std::pair{page, view};
    };
    const auto expected = [](ui::Page page, const ui::FrameView& view, int w, int h) {
        Frame fresh;
        fresh.ui.page = page;
        auto surface = ui::render_main_window(fresh.resources, w, h, 1.0f, fresh.ui, view);
        EXPECT_TRUE(surface.ok());
        return std::move(surface).value();
    };

    Frame f;
    std::optional<paint::Surface> shown;
    const auto show = [&](ui::Page page, const ui::FrameView& view, int w, int h) {
        f.ui.page = page;
        auto surface = ui::render_main_window(f.resources, w, h, 1.0f, f.ui, view, std::move(shown));
        ASSERT_TRUE(surface.ok());
        shown = std::move(surface).value();
    };
    const std::pair<ui::Page, ui::FrameView> pages[] = {view_of(ui::Page::Settings), view_of(ui::Page::Recorder),
                                                        view_of(ui::Page::Settings)};
    bool left_out = false;
    for (const auto& [page, view] : pages) {
        const paint::Surface want = expected(page, view, 1020, 690);
        for (int frame = 1; frame <= 4; ++frame) {
            SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(page) << ", frame " << frame);
            const auto& kept = f.resources.backdrop_cache;
            left_out = left_out || (kept && kept->pixels && !kept->laid_twice.empty());
            // What lay under the cards does not show, whatever it was.
            if (shown) std::fill_n(shown->data(), shown->bytes().size(), std::uint8_t{0x5a});
            show(page, view, 1020, 690);
            EXPECT_TRUE(std::ranges::equal(shown->bytes(), want.bytes()));
        }
    }
    EXPECT_TRUE(left_out) << "the cards of a page that stays are left out of the backdrop's copy";

    // A place the last frames covered and this one does not (what a page
    // whose cards move would leave), over bytes of no frame: the frame is
    // drawn again over the whole backdrop.
    {
        const auto [page, view] = view_of(ui::Page::Settings);
        const paint::Surface want = expected(page, view, 1020, 690);
        ASSERT_TRUE(f.resources.backdrop_cache);
        f.resources.backdrop_cache->laid_twice.push_back({980, 650, 1020, 690});
        std::fill_n(shown->data(), shown->bytes().size(), std::uint8_t{0x5a});
        show(page, view, 1020, 690);
        EXPECT_TRUE(std::ranges::equal(shown->bytes(), want.bytes())) << "a place left uncovered";
    }

    const auto [page, view] = view_of(ui::Page::Settings);
    const paint::Surface wider = expected(page, view, 1100, 690);
    for (int frame = 1; frame <= 2; ++frame) {
        show(page, view, 1100, 690);
        EXPECT_TRUE(std::ranges::equal(shown->bytes(), wider.bytes())) << "resized, frame " << frame;
    }
}

// The first Tab lands in the page's own content (the overlay layout page's
// widgets, whose hint asks for it), not in the sidebar, the account buttons
// or the title bar around it; Tab then walks on from there. Over a
// confirmation the dialog's own buttons take it.
TEST(Frame, TheFirstTabLandsInThePagesOwnContent) {
    const ui::UiTarget first_widget = ui::target::LayoutWidget{0};
    const ui::UiTarget second_widget = ui::target::LayoutWidget{1};
    const ui::Page pages[] = {ui::Page::OverlayLayout, ui::Page::Settings};
    for (const ui::Page page : pages) {
        Frame f;
        f.ui.page = page;
        f.ui.reduce_motion = true;
        ui::FrameView view = signed_in();
        view.reduce_motion = true;
        view.page_painter = [&](ui::Page, ui::UiState& u, paint::Painter&, float, float) {
            ui::add_hit_region(u, first_widget, 300, 200, 80, 40);
            ui::add_hit_region(u, second_widget, 400, 200, 80, 40);
        };
        f.paint(view);
        ASSERT_TRUE(f.region(ui::page_target(ui::Page::Recorder))) << "the sidebar is drawn";
        ui::cycle_focus(f.ui, false);
        EXPECT_EQ(f.ui.focused, first_widget) << static_cast<int>(page);
        ui::cycle_focus(f.ui, false);
        EXPECT_EQ(f.ui.focused, second_widget) << static_cast<int>(page);
    }

    Frame confirming;
    confirming.ui.page = ui::Page::OverlayLayout;
    confirming.ui.pending_confirmation = ui::app_action::DiscardLocalClip{core::Uuid::random_v4()};
    confirming.paint(signed_in());
    ui::cycle_focus(confirming.ui, false);
    ASSERT_FALSE(confirming.ui.focused.is_none());
    EXPECT_EQ(confirming.ui.focused, confirming.ui.hit_regions.front().target);
}
