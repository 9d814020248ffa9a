/*
 * Paints the recent actions page onto a throwaway surface and judges it by the hit regions
 * recorded in the UI state, not by pixels. A test sets the state, calls paint, then counts regions
 * or looks for an exact target. The page both reads and corrects the list page held in that state,
 * so it is checked after painting too.
 */
#include <gtest/gtest.h>

#include "config_ui/recent_actions_page.h"
#include "paint/primitives.h"
#include "ui/interaction.h"

namespace {

namespace wm = workflow::workflow_message;

struct Page {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::UiState ui;

    // The ASSERT macros return only from this function, so a failed setup leaves the test running
    // with the regions it had before. Clearing them first keeps a second paint from counting old
    // ones.
    void paint(float h, bool signed_in, bool busy, const std::vector<settings::Entry>& entries) {
        auto surface = paint::create_surface(1020, static_cast<int>(h));
        ASSERT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, resources, 1);
        ASSERT_TRUE(painter.ok());
        ui.hit_regions.clear();
        config_ui::draw_recent_actions_page(ui, *painter, 1020, h, signed_in, busy, entries);
        painter->end();
    }
    // Counts Action targets of whatever kind; the paging buttons have target types of their own
    // and stay out of the sum.
    int count_open() const {
        int n = 0;
        for (const auto& r : ui.hit_regions)
            if (r.target.is<ui::target::Action>()) ++n;
        return n;
    }
    bool has(const ui::UiTarget& t) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == t) return true;
        return false;
    }
};

std::vector<settings::Entry> entries(int n) {
    std::vector<settings::Entry> out;
    for (int i = 0; i < n; ++i) {
        settings::Entry e;
        e.id = 100 + static_cast<std::uint64_t>(i);
        e.cadet = i % 2 == 0;
        e.status = "PENDING_REVIEW";
        out.push_back(e);
    }
    return out;
}

TEST(RecentActionsPage, RowsPerPage) {
    EXPECT_EQ(config_ui::recent_actions_rows_per_page(600), 5u);
    EXPECT_EQ(config_ui::recent_actions_rows_per_page(300), 1u);
}

// At height 600 a page holds 5 rows, so 12 entries fill pages 0 to 2. The requested page 9 is
// pulled back to 2, which shows indexes 10 and 11; index 10 is even, hence cadet true and id 110.
TEST(RecentActionsPage, PagingTable) {
    Page p;
    p.ui.list_page = 9;
    p.paint(600, true, false, entries(12));
    EXPECT_EQ(p.ui.list_page, 2u);
    EXPECT_EQ(p.count_open(), 2);
    EXPECT_TRUE(p.has(ui::target::PreviousListPage{}));
    EXPECT_FALSE(p.has(ui::target::NextListPage{}));
    const auto open = wm::OpenRecordNumber{true, 110};
    EXPECT_TRUE(p.has(ui::action_target(ui::app_action::Workflow{open})));

    Page exact;
    exact.paint(600, true, false, entries(5));
    EXPECT_EQ(exact.count_open(), 5);
    EXPECT_FALSE(exact.has(ui::target::PreviousListPage{}));

    Page busy;
    busy.paint(600, true, true, entries(3));
    EXPECT_EQ(busy.count_open(), 0);
}

TEST(RecentActionsPage, EmptyStates) {
    Page out;
    out.paint(600, false, false, {});
    EXPECT_TRUE(out.has(ui::action_target(ui::app_action::SignIn{})));
    Page in;
    in.paint(600, true, false, {});
    EXPECT_TRUE(in.has(ui::page_target(ui::Page::PersonnelActions)));
    Page busy;
    busy.paint(600, true, true, {});
    EXPECT_TRUE(busy.ui.hit_regions.empty());
}

}  // namespace
