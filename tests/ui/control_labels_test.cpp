// What a member reads is never cut beyond reach: a control's own label
// (the account row's buttons, as the frame lays them out, against the width
// the label needs on this painter; the Windows build sets the same faces a
// little wider than cairo), and a status text the banner's line cuts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/status_message.h"
#include "paint/primitives.h"
#include "paint/surface.h"
#include "paint/theme.h"
#include "ui/interaction.h"
#include "ui/main_frame.h"
#include "ui/widgets.h"

namespace {

using namespace std::chrono_literals;

// A member signed in, with the clock stopped.
struct SignedIn {
    ui::UiState ui;
    ui::FrameView view;
    SignedIn() {
        ui.clock = [] { return ui::Instant{} + 100s; };
        view.member_name = "Sergeant Mara Quell";
    }
};

TEST(ControlLabels, AccountButtonsHoldTheirWholeLabelsAtEveryScale) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    struct Case {
        bool sign_in_waiting;
        std::string_view leave_label;
        ui::UiTarget leave;
    };
    const Case cases[] = {
        {false, "Sign out", ui::action_target(ui::app_action::SignOut{})},
        {true, "Cancel", ui::action_target(ui::app_action::CancelSignIn{})},
    };
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << c.leave_label);
            SignedIn member;
            ui::UiState& ui = member.ui;
            ui::FrameView& view = member.view;
            view.sign_in_waiting = c.sign_in_waiting;
            ASSERT_TRUE(ui::render_main_window(*resources, 1020, 690, scale, ui, view).ok());
            auto region = [&](const ui::UiTarget& target) -> const ui::HitRegion* {
                for (const auto& r : ui.hit_regions)
                    if (r.target == target) return &r;
                return nullptr;
            };
            const ui::HitRegion* manage = region(ui::action_target(ui::app_action::ManageSessions{}));
            const ui::HitRegion* leave = region(c.leave);
            ASSERT_TRUE(manage && leave);

            auto surface = paint::create_surface(400, 800);
            ASSERT_TRUE(surface.ok());
            auto painter = paint::begin_painting(*surface, *resources, scale);
            ASSERT_TRUE(painter.ok());
            auto needs = [&](const ui::HitRegion& at, std::string_view label) {
                return paint::uncut_text_width(*painter, {at.x, at.y, at.width, at.height}, label,
                                               paint::theme::kTextSmall, paint::FontStyle::Regular,
                                               paint::FontRole::Semibold);
            };
            // Room at both ends of a bordered button, not just the letters.
            EXPECT_GE(manage->width, needs(*manage, "Manage sessions") + 12);
            EXPECT_GE(leave->width, needs(*leave, c.leave_label));
            // Side by side, apart, and inside the sidebar.
            EXPECT_GE(leave->x, manage->x + manage->width + 2);
            EXPECT_LE(leave->x + leave->width, paint::theme::kSidebarWidth);
            EXPECT_FLOAT_EQ(manage->y, leave->y);
        }
    }
}

// A status text too long for the banner's line is never lost to its
// ellipsis: "Show all" opens it whole on a card above the banner, which
// takes the clicks of whatever it covers, until it is put away or the
// status changes.
TEST(ControlLabels, AStatusTheBannerCutsCanBeReadWhole) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    const std::string long_text =
        "The panel refused the saved report, so its local recovery was removed. Your original recordings stay on "
        "this PC. Open the evidence library to attach them to a new report, or ask an officer to restore the "
        "record on the panel before you try again.";
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        SignedIn member;
        ui::UiState& ui = member.ui;
        ui::FrameView& view = member.view;
        view.status_is_error = true;
        auto regions_of = [&](const ui::UiTarget& target) {
            std::vector<ui::HitRegion> found;
            for (const auto& r : ui.hit_regions)
                if (r.target == target) found.push_back(r);
            return found;
        };
        auto paint_frame = [&] { ASSERT_TRUE(ui::render_main_window(*resources, 1020, 690, scale, ui, view).ok()); };

        view.status = "Signed out.";
        paint_frame();
        const ui::UiTarget open_long = ui::target::NoticeDetail{ui::notice_text_key(long_text)};
        const ui::UiTarget close = ui::target::NoticeDetail{0};
        EXPECT_TRUE(regions_of(ui::target::NoticeDetail{ui::notice_text_key("Signed out.")}).empty())
            << "a text that fits has nothing more to show";

        view.status = long_text;
        paint_frame();
        ASSERT_EQ(regions_of(open_long).size(), 1u);
        const ui::HitRegion show_all = regions_of(open_long)[0];
        EXPECT_TRUE(regions_of(close).empty());

        (void)ui::apply_ui_action(ui, open_long);
        paint_frame();
        const auto cards = regions_of(close);
        ASSERT_EQ(cards.size(), 2u) << "the card and the banner's \"Hide\"";
        const ui::HitRegion card = cards[0].height > cards[1].height ? cards[0] : cards[1];
        EXPECT_LT(card.y + card.height, show_all.y) << "above the banner";
        EXPECT_GE(card.y, paint::theme::kTitleBarHeight);
        for (const auto& r : ui.hit_regions) {
            if (r.target == close) continue;
            const bool overlaps = r.x < card.x + card.width && card.x < r.x + r.width && r.y < card.y + card.height &&
                                  card.y < r.y + r.height;
            EXPECT_FALSE(overlaps) << "a control under the card still takes clicks at " << r.x << "," << r.y;
        }
        auto surface = paint::create_surface(1100, 800);
        ASSERT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, *resources, scale);
        ASSERT_TRUE(painter.ok());
        EXPECT_TRUE(paint::text_fits(*painter, {card.x + 12, card.y + 12, card.width - 24, card.height - 24}, long_text,
                                     paint::theme::kTextBody, paint::FontStyle::Regular, paint::FontRole::Semibold))
            << "the card shows the whole text";

        // A new status is not opened by the old one's click.
        view.status = long_text + " Again.";
        paint_frame();
        EXPECT_TRUE(regions_of(close).empty());
        view.status = long_text;
        paint_frame();
        EXPECT_EQ(regions_of(close).size(), 2u);
        (void)ui::apply_ui_action(ui, close);
        paint_frame();
        EXPECT_TRUE(regions_of(close).empty());
        EXPECT_EQ(regions_of(open_long).size(), 1u);
    }
}

// The status line's text for a 422 answer whose "error" is `refusal`.
std::string refusal_status(const std::string& refusal) {
    api::PanelResponse answer;
    answer.status = 422;
    answer.is_json = true;
    answer.body = R"({"error":")" + refusal + R"("})";  // no quote or backslash in it
    const auto checked = api::check_status(answer, {201});
    EXPECT_FALSE(checked.ok());
    return checked.ok() ? std::string() : checked.error().message;
}

// A refusal the panel words at length is read whole on the card, at every
// scale on this painter: the card is as tall as its text is laid out (a box
// it would have to scroll is a cut). A text taller than the room above the
// banner scrolls under the wheel down to its last line.
TEST(ControlLabels, TheStatusCardHoldsALongRefusalWholeAndScrollsATallerOne) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    const std::string refusal =
        "This promotion cannot be submitted: the member has not held the current rank for 14 days, the training on "
        "file is not signed off, and your rank does not allow it. Ask a senior officer, or add the missing approval "
        "from the command staff on the member's panel page, then submit the promotion again. Until then the draft "
        "stays on this PC, and nothing is sent yet.";
    ASSERT_EQ(refusal.size(), 360u);
    std::string tall;
    for (int i = 0; i < 14; ++i) tall += refusal + (i % 3 == 2 ? "\n\n" : " ");
    struct Case {
        const char* what;
        std::string status;
        bool scrolls;
    };
    const Case cases[] = {
        {"the panel's 422 refusal as the status shows it", refusal_status(refusal), false},
        {"a status of 360 characters", refusal, false},
        {"a status taller than the window", tall, true},
    };
    constexpr float kW = 1020, kH = 690;
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << c.what);
            SignedIn member;
            ui::UiState& ui = member.ui;
            ui::FrameView& view = member.view;
            view.status_is_error = true;
            view.status = c.status;
            auto surface = paint::create_surface(static_cast<int>(kW * scale), static_cast<int>(kH * scale));
            ASSERT_TRUE(surface.ok());
            auto paint_frame = [&] {
                auto painter = paint::begin_painting(*surface, *resources, scale);
                ASSERT_TRUE(painter.ok());
                ui::draw_main_frame(ui, *painter, kW, kH, view);
            };
            paint_frame();
            EXPECT_FALSE(ui.notice_card) << "shown before it is asked for";
            (void)ui::apply_ui_action(ui, ui::target::NoticeDetail{ui::notice_text_key(c.status)});
            paint_frame();
            ASSERT_TRUE(ui.notice_card);
            const ui::RectF card = ui.notice_card->rect;
            EXPECT_GE(card.y, paint::theme::kTitleBarHeight);
            EXPECT_LE(card.y + card.height, kH - paint::theme::kNoticeBottomOffset);
            if (!c.scrolls) {
                EXPECT_EQ(ui.notice_card->furthest, 0) << "the card cuts its text";
                EXPECT_FALSE(ui::scroll_notice_detail(ui, card.x + 20, card.y + 20, 100));
                continue;
            }
            EXPECT_GT(ui.notice_card->furthest, 0);
            EXPECT_EQ(ui.notice_card->shift, 0) << "a new text opens at its start";
            const auto first = std::vector<std::uint8_t>(surface->bytes().begin(), surface->bytes().end());
            EXPECT_FALSE(ui::scroll_notice_detail(ui, card.x + 20, card.y - 4, 100)) << "the wheel beside the card";
            EXPECT_FALSE(ui::scroll_notice_detail(ui, card.x + 20, card.y + 20, -100)) << "up past its start";
            ASSERT_TRUE(ui::scroll_notice_detail(ui, card.x + 20, card.y + 20, 1e6f));
            paint_frame();
            EXPECT_EQ(ui.notice_card->shift, ui.notice_card->furthest) << "the last lines are out of reach";
            EXPECT_FALSE(std::equal(first.begin(), first.end(), surface->bytes().begin())) << "nothing moved";
            EXPECT_FALSE(ui::scroll_notice_detail(ui, card.x + 20, card.y + 20, 100)) << "down past its end";
            ASSERT_TRUE(ui::scroll_notice_detail(ui, card.x + 20, card.y + 20, -1e6f));
            paint_frame();
            EXPECT_EQ(ui.notice_card->shift, 0);
            // Another status opens at its start.
            ASSERT_TRUE(ui::scroll_notice_detail(ui, card.x + 20, card.y + 20, 200));
            view.status = c.status + " Once more.";
            (void)ui::apply_ui_action(ui, ui::target::NoticeDetail{ui::notice_text_key(view.status)});
            paint_frame();
            ASSERT_TRUE(ui.notice_card);
            EXPECT_EQ(ui.notice_card->shift, 0);
        }
    }
}

}  // namespace
