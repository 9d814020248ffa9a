#include "workflow_ui/readiness_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "paint/paint_test_support.h"
#include "workflow/panel_fixtures.h"

namespace workflow_ui {
namespace {

using workflow::ActionType;
using workflow::SummaryRow;

// Panel 296 wide: the text column W is 270 and a row's value 254.
constexpr paint::Rect kPanel{0, 0, 296, 900};

workflow::WorkflowState cadet_with_checks() {
    workflow::WorkflowState state(ActionType::CadetTraining);
    state.sheet = workflow::WorkflowSheet::Form{};
    state.options = fixtures::json(R"({"checklist": [
        {"key": "basics", "label": "Basics", "experience": "YES", "mandatory": true},
        {"key": "radio", "label": "Radio", "experience": "refresher", "mandatory": 1}]})");
    state.fields = {{"swrpExperience", "YES"}};
    return state;
}

TEST(ReadinessPanel, HeightsFollowTheLineEstimate) {
    struct Case {
        std::string text;
        float gate, row;
    };
    const Case cases[] = {
        {"", 39, 40},  // an empty value takes the minimum row
        {"Short", 39, 40},
        {"Short\n", 39, 40},              // the closing break adds no line
        {"One\n\nTwo", 58, 58},           // the empty line between counts
        {std::string(100, 'x'), 58, 76},  // gate at 270: 3 lines; row value at 254: 4 lines
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(gate_height(c.text, 270), c.gate) << c.text;
        EXPECT_FLOAT_EQ(readiness_row_height(c.text, 270), c.row) << c.text;
    }
    EXPECT_FLOAT_EQ(gates_panel_height({}, 270), 81);
    EXPECT_FLOAT_EQ(gates_panel_height({"Radio"}, 270), 69);
    EXPECT_FLOAT_EQ(gates_panel_height({"Radio", "One\n\nTwo"}, 270), 30 + 39 + 58);
}

TEST(ReadinessPanel, PersonnelRowsThenLiveChecks) {
    const workflow::WorkflowState state(ActionType::Promotion);
    const std::vector<SummaryRow> rows{{"Subject", ""}, {"Reason", std::string(100, 'x')}, {"Route", "Alpha"}};
    const auto layout = readiness_layout(kPanel, state, rows, {});
    EXPECT_FALSE(layout.cadet);
    ASSERT_EQ(layout.rows.size(), 3u);
    EXPECT_FLOAT_EQ(layout.rows[0].x, 13);
    EXPECT_FLOAT_EQ(layout.rows[0].width, 270);
    EXPECT_FLOAT_EQ(layout.rows[0].y, 66);
    EXPECT_FLOAT_EQ(layout.rows[1].y, 66 + 61);  // "Not selected" in a 40 high row
    EXPECT_FLOAT_EQ(layout.rows[1].height, 76);
    EXPECT_FLOAT_EQ(layout.rows[2].y, 127 + 76 + 21);
    EXPECT_FLOAT_EQ(layout.gates_top, 224 + 40 + 21);
    EXPECT_FLOAT_EQ(layout.progress_fill, 0);
}

TEST(ReadinessPanel, CadetProgressAndGatesAboveTheRows) {
    auto state = cadet_with_checks();
    const std::vector<std::string> gates{"Basics", "Radio"};
    const std::vector<SummaryRow> rows{{"Cadet", "Jon"}};
    auto layout = readiness_layout({10, 20, 296, 900}, state, rows, gates);
    EXPECT_TRUE(layout.cadet);
    EXPECT_EQ(layout.count, (workflow::ReadinessCount{0, 2}));
    EXPECT_FLOAT_EQ(layout.progress_fill, 0);
    EXPECT_FLOAT_EQ(layout.gates_top, 150);
    ASSERT_EQ(layout.rows.size(), 1u);
    EXPECT_FLOAT_EQ(layout.rows[0].y, 150 + gates_panel_height(gates, 270));

    state.fields["check.basics"] = "1";
    layout = readiness_layout(kPanel, state, rows, {"Radio"});
    EXPECT_FLOAT_EQ(layout.progress_fill, 135);

    state.fields["check.radio"] = "1";
    layout = readiness_layout(kPanel, state, rows, {});
    EXPECT_EQ(layout.count, (workflow::ReadinessCount{2, 2}));
    EXPECT_FLOAT_EQ(layout.progress_fill, 270);  // the whole track
    EXPECT_FLOAT_EQ(layout.rows[0].y, 130 + 81);

    // No path checks at all: "0 of 0" and an empty track.
    workflow::WorkflowState bare(ActionType::CadetTraining);
    layout = readiness_layout(kPanel, bare, rows, {});
    EXPECT_EQ(layout.count, (workflow::ReadinessCount{0, 0}));
    EXPECT_FLOAT_EQ(layout.progress_fill, 0);
}

TEST(ReadinessPanel, PaintsTrackFillAndRowsPastTheBottom) {
    auto state = cadet_with_checks();
    state.fields["check.basics"] = "1";
    const std::vector<SummaryRow> rows{{"Cadet", "Jon"}, {"Regiment", "Alpha"}};
    const auto surface = paint_test::paint_pass(320, 400, 1, [&](paint::Painter& p) {
        // The panel is shorter than its rows: they run past its bottom edge.
        draw_readiness_panel(p, {0, 0, 296, 200}, state, "Cadet intake", rows, {"Radio"});
    });
    EXPECT_EQ(surface.pixel(13 + 60, 104), 0xFF9BDEEBu);   // progress fill in the first half
    EXPECT_EQ(surface.pixel(13 + 200, 104), 0xFF334650u);  // the open rest of the track
    const float first_row = 130 + 69;
    EXPECT_EQ(surface.pixel(100, static_cast<int>(first_row)), 0xFF34444Eu);  // divider
    EXPECT_EQ(surface.pixel(100, static_cast<int>(first_row + 61)), 0xFF34444Eu);
    EXPECT_GT(first_row + 61, 200);
}

}  // namespace
}  // namespace workflow_ui
