// A draft's subject is the section of its palette entry: whatever it holds
// (typed, or stored in the drafts file) is shown in the display form, on one
// line inside its row and cut to fit, on this painter.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "paint/surface.h"
#include "palette/command_palette.h"
#include "ui/main_frame.h"
#include "workflow/drafts.h"

namespace {

using namespace std::chrono_literals;

// The palette's place in a 1020 x 690 window at scale 1: a 620-pixel panel
// from x 200 to 820, its first row from y 255, 39 pixels high and 20 pixels
// in from the panel's sides; a section starts at 20 + 0.57 of the panel's
// width inside it.
constexpr int kRowTop = 255;
constexpr int kSectionLeft = 574;
constexpr int kRowInnerRight = 790;

workflow::DraftEntry draft_of(const std::string& label) {
    workflow::WorkflowState editor(workflow::ActionType::CadetTraining);
    editor.sheet = workflow::WorkflowSheet::Form{};
    editor.fields = {{"cadetUserId", "5"}, {"cadetName", "Rook"}};
    editor.labels["cadetUserId"] = label;
    editor.options_cache[1] = core::Json{{"trainerRegiments", core::Json::array({core::Json{{"id", 2}}})}};
    const auto drafts = workflow::list_draft_entries(editor);
    EXPECT_EQ(drafts.size(), 1u);
    return drafts.empty() ? workflow::DraftEntry{} : drafts.front();
}

paint::Surface palette_with(paint::GraphicsResources& resources, const workflow::DraftEntry& draft) {
    palette::CommandPalette commands;
    palette::PaletteSource source;
    source.drafts = {draft};
    palette::rebuild_palette_entries(commands, source, false, false);
    ui::UiState ui;
    const ui::Instant now = ui::Instant{} + 100s;
    ui.clock = [now] { return now; };
    ui::FrameView view;
    view.member_name = "Sergeant Mara Quell";
    view.palette_open = true;
    view.draw_palette = [&](ui::UiState& state, paint::Painter& painter, float w, float h) {
        palette::draw_command_palette(state, painter, w, h, commands);
    };
    auto surface = ui::render_main_window(resources, 1020, 690, 1.0f, ui, view);
    EXPECT_TRUE(surface.ok());
    return std::move(surface).value();
}

TEST(PaletteDraw, ADraftsSubjectStaysOnOneLineInsideItsRow) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());

    // Bidirectional controls, a Windows line end and an escape, in a label
    // far longer than the row.
    std::string label = "Ro\u202Eok\u2066 Al\u200Fmer\r\nArden\x1b[2J";
    for (int i = 0; i < 12; ++i) label += " Quartermaster-sergeant";
    const workflow::DraftEntry shown = draft_of(label);
    EXPECT_EQ(shown.subject_text.substr(0, 22), "Rook Almer Arden[2J Qu");
    EXPECT_EQ(shown.subject_text.find_first_of("\r\n\x1b"), std::string::npos);

    // Found by what the member reads.
    {
        palette::CommandPalette commands;
        palette::PaletteSource source;
        source.drafts = {shown};
        palette::rebuild_palette_entries(commands, source, false, false);
        EXPECT_EQ(commands.entries.front().section, shown.subject_text);
        commands.query = "rook almer";
        palette::filter_palette_entries(commands);
        ASSERT_EQ(commands.visible.size(), 1u);
        EXPECT_EQ(commands.entries[commands.visible.front()].title, "Resume Cadet training");
    }

    const paint::Surface long_one = palette_with(*resources, shown);
    const paint::Surface short_one = palette_with(*resources, draft_of("Rook"));
    // Nothing of the long label right of the row's inner edge, at the panel's
    // edge or beyond it...
    for (int x = kRowInnerRight; x < 1020; ++x)
        for (int y = 48; y < 690; ++y)
            ASSERT_EQ(long_one.pixel(x, y), short_one.pixel(x, y)) << "at " << x << ", " << y;
    // ...and no second line: the row's top stays as a one-line label leaves it.
    for (int x = kSectionLeft; x < kRowInnerRight; ++x)
        for (int y = kRowTop; y < kRowTop + 8; ++y)
            ASSERT_EQ(long_one.pixel(x, y), short_one.pixel(x, y)) << "at " << x << ", " << y;
    // The label itself is drawn (cut with an ellipsis, not left out).
    bool differs = false;
    for (int x = kSectionLeft; x < kRowInnerRight && !differs; ++x)
        for (int y = kRowTop; y < kRowTop + 39 && !differs; ++y)
            differs = long_one.pixel(x, y) != short_one.pixel(x, y);
    EXPECT_TRUE(differs);
}

}  // namespace
