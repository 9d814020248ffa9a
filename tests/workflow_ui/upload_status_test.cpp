/*
 * Checks the upload status card in three ways: its rectangle is compared with layout arithmetic,
 * its buttons are looked up as hit regions by target, and its progress bars are read back as
 * pixels from an offscreen surface. The drawing tests go through Card, which keeps one UiState
 * across paints, so a later paint can continue an animation that an earlier one began. Expected
 * positions derive from the card rectangle at full opening.
 */
#include "workflow_ui/upload_status.h"

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include "paint/surface.h"
#include "ui/app_action.h"
#include "ui/ui_target.h"

namespace workflow_ui {
namespace {

using page_testing::shared_resources;

constexpr float kW = 1020;
constexpr float kH = 690;

ui::UiTarget evidence(ui::EvidenceAction action) {
    return ui::action_target(ui::app_action::Evidence{std::move(action)});
}

struct Card {
    ui::UiState ui;
    std::optional<paint::Surface> surface;

    // With motion reduced, a single paint shows the final bar widths, which the pixel test relies
    // on. The easing test turns motion back on.
    Card() { ui.reduce_motion = true; }

    void paint(const UploadStatusView& view) {
        auto made = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
        ASSERT_TRUE(made.ok());
        surface = std::move(*made);
        auto painter = paint::begin_painting(*surface, shared_resources(), 1);
        ASSERT_TRUE(painter.ok());
        // Keeps only the latest paint's regions, so a button found by an earlier paint cannot
        // satisfy a later lookup or alter the count.
        ui.hit_regions.clear();
        draw_evidence_upload_status(ui, *painter, kW, kH, view);
        painter->end();
    }

    // Returns the first match or null. The pointer refers into ui.hit_regions, so it must not be
    // used after the next paint clears that vector.
    const ui::HitRegion* find(const ui::UiTarget& target) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return &r;
        return nullptr;
    }
};

// The percentages cover a full, a partial and an empty bar.
UploadStatusView three_rows() {
    return {{{"Clip · 5 March 14:02", "Ready to attach", 100},
             {"Clip · 5 March 14:10", "Upload failed", 37},
             {"Clip · 6 March 09:30", "Waiting", 0}},
            "Could not reach the Ostrel panel (network error: Connection refused).",
            true,
            false};
}

TEST(UploadStatusCard, SizeFollowsTheRowsUpToFive) {
    const paint::Rect three = upload_status_card_rect(kW, kH, 3, 1);
    EXPECT_EQ(three.width, 560);
    // Three rows give 195 + 162 = 357, which puts y at 48 + (690 - 48 - 357) / 2 = 190.5.
    EXPECT_EQ(three.height, 195 + 3 * 54);
    EXPECT_EQ(three.x, (kW - 560) / 2);
    EXPECT_EQ(three.y, 48 + (kH - 48 - three.height) / 2);
    // Seven rows are sized as five, giving 465.
    EXPECT_EQ(upload_status_card_rect(kW, kH, 7, 1).height, 195 + 5 * 54);
    EXPECT_EQ(upload_status_card_rect(500, kH, 1, 1).width, 500 - 72);
    EXPECT_EQ(upload_status_card_rect(kW, kH, 3, 0).y, three.y + 12) << "it rises into place as the dialog opens";
}

TEST(UploadStatusCard, ButtonsOnlyWhenItNeedsAttention) {
    Card card;
    UploadStatusView view = three_rows();
    view.needs_attention = false;
    card.paint(view);
    EXPECT_TRUE(card.ui.hit_regions.empty()) << "a running upload cannot be dismissed";

    view.needs_attention = true;
    card.paint(view);
    const paint::Rect r = upload_status_card_rect(kW, kH, 3, 1);
    const float top = r.y + r.height - 50;
    const auto* back = card.find(evidence(ui::evidence_action::BackToReview{}));
    const auto* retry = card.find(evidence(ui::evidence_action::RetryUpload{}));
    ASSERT_TRUE(back && retry);
    EXPECT_EQ(back->x, r.x + 22);
    EXPECT_EQ(back->y, top);
    EXPECT_EQ(back->width, 132);
    EXPECT_EQ(back->height, 34);
    EXPECT_EQ(retry->x, r.x + r.width - 22 - 146);
    EXPECT_EQ(retry->width, 146);
    EXPECT_EQ(card.find(ui::action_target(ui::app_action::OpenRedirect{})), nullptr);

    view.server_info = true;
    card.paint(view);
    const auto* server = card.find(ui::action_target(ui::app_action::OpenRedirect{}));
    ASSERT_TRUE(server);
    // The third button is centred in the 516 wide content area: 230 + 22 + (516 - 146) / 2 = 437.
    EXPECT_EQ(server->x, r.x + 22 + (r.width - 44 - 146) / 2);
    EXPECT_EQ(card.ui.hit_regions.size(), 3u);
}

TEST(UploadStatusCard, BarsShowEachRowsPercent) {
    Card card;
    card.paint(three_rows());
    const paint::Rect r = upload_status_card_rect(kW, kH, 3, 1);
    const float w = r.width - 44;
    const auto bar_at = [&](std::size_t row, float share) {
        // Aims inside the bar, 2.5 below its top edge; for row 0 that is 190.5 + 78 + 31 + 2.5 =
        // 302.
        const float y = r.y + 78 + 54 * static_cast<float>(row) + 31 + 2.5f;
        return card.surface->pixel(static_cast<int>(r.x + 22 + w * share), static_cast<int>(y));
    };
    constexpr std::uint32_t fill = 0xFFABE3F5;
    constexpr std::uint32_t track = 0xFF41556A;
    EXPECT_EQ(bar_at(0, 0.5f), fill);
    EXPECT_EQ(bar_at(0, 0.98f), fill);
    // The fill ends near x = 252 + 0.37 * 516 = 442, so the samples at 406 and 484 fall on either
    // side.
    EXPECT_EQ(bar_at(1, 0.30f), fill) << "a failed upload keeps its bar at 37 %";
    EXPECT_EQ(bar_at(1, 0.45f), track);
    EXPECT_EQ(bar_at(2, 0.05f), track);
}

TEST(UploadStatusCard, ANewPercentEasesFromTheBarsCurrentWidth) {
    Card card;
    card.ui.reduce_motion = false;
    auto now = ui::Instant{} + std::chrono::seconds(100);
    // The clock captures now by reference, so advancing now moves the animation without real
    // waiting.
    card.ui.clock = [&now] { return now; };
    UploadStatusView view = three_rows();
    view.rows.resize(1);
    view.rows[0].percent = 0;
    // Painting at 0 first gives the bar a width to ease from.
    card.paint(view);
    EXPECT_EQ(ui::row_highlight_value(card.ui, 0, 0.0f), 0.0f);
    view.rows[0].percent = 80;
    card.paint(view);  // the animation starts here
    now += std::chrono::milliseconds(90);
    const float halfway = ui::row_highlight_value(card.ui, 0, 0.8f);
    EXPECT_GT(halfway, 0.5f);
    EXPECT_LT(halfway, 0.8f);
    now += std::chrono::milliseconds(200);
    EXPECT_FLOAT_EQ(ui::row_highlight_value(card.ui, 0, 0.8f), 0.8f);
}

}  // namespace
}  // namespace workflow_ui
