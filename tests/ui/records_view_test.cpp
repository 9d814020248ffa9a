/*
 * Drives the free functions that change a RecordsViewState: wheel scrolling, applying commands,
 * editing the search text and timing the step animation. The tests work on plain state values
 * without a window, so a helper fills in the viewport and maximum that painting would otherwise
 * record. Commands that change what is listed return the scroll to 0 and forget the viewport,
 * after which the wheel has no effect; scrolling and focusing the search keep the viewport.
 */
#include <gtest/gtest.h>

#include <string>

#include "paint/theme.h"
#include "ui/records_view.h"

namespace {

using ui::RecordsViewCommand;
using ui::RecordsViewState;
using workflow::ActionType;

// The left edge comes from the theme, and the wheel tests rely on it lying between x = 100, which
// must miss the list, and x = 300, which must hit it.
RecordsViewState listed(float scroll, float max) {
    RecordsViewState view;
    view.viewport = {paint::theme::kContentLeft, 300, 500, 200};
    view.viewport_set = true;
    view.scroll = scroll;
    view.max_scroll = max;
    return view;
}

TEST(RecordsView, WheelScrollsOnlyInsideARecordedViewport) {
    RecordsViewState view = listed(0, 320);
    EXPECT_FALSE(ui::scroll_records_view(view, 100, 350, 34)) << "left of the list";
    EXPECT_TRUE(ui::scroll_records_view(view, 300, 350, 34));
    EXPECT_EQ(view.scroll, 34);
    // From 34 this would reach 1034 and is cut to 320. The result tells whether the offset moved,
    // so one more step down at 320 gives false.
    EXPECT_TRUE(ui::scroll_records_view(view, 300, 350, 1000));
    EXPECT_EQ(view.scroll, 320) << "clamped to the maximum";
    EXPECT_FALSE(ui::scroll_records_view(view, 300, 350, 5)) << "no change at the end";
    EXPECT_TRUE(ui::scroll_records_view(view, 300, 350, -1000));
    EXPECT_EQ(view.scroll, 0);

    // A filter change forgets the viewport until the next paint records it.
    ui::apply_records_view_command(view, ui::records_view_command::CycleFilter{});
    EXPECT_FALSE(ui::scroll_records_view(view, 300, 350, 34));
}

TEST(RecordsView, Commands) {
    struct Case {
        const char* name;
        RecordsViewCommand command;
        float scroll;
        std::uint8_t filter;
        bool viewport_kept;
        // Only another category starts the page's interaction afresh.
        bool resets_interaction;
    } cases[] = {
        {"select CO track", ui::records_view_command::SelectCategory{ActionType::CoTraining}, 0, 3, false, true},
        {"select the shown track", ui::records_view_command::SelectCategory{ActionType::NcoTraining}, 0, 3, false,
         false},
        {"focus search", ui::records_view_command::StartSearch{}, 40, 3, true, false},
        {"cycle filter", ui::records_view_command::CycleFilter{}, 0, 4, false, false},
        {"reset", ui::records_view_command::ClearSearch{}, 0, 0, false, false},
        {"page down", ui::records_view_command::Scroll{185}, 225, 3, true, false},
        {"page up past the top", ui::records_view_command::Scroll{-185}, 0, 3, true, false},
    };
    for (const Case& c : cases) {
        // Scroll 40 leaves room for both page cases: 40 + 185 = 225 fits under 320, while 40 - 185
        // = -145 stops at 0. Filter 3 can be told apart from a cycled 4 and a reset 0.
        RecordsViewState view = listed(40, 320);
        view.filter = 3;
        view.search = "abc";
        EXPECT_EQ(ui::apply_records_view_command(view, c.command).reset_page_interaction, c.resets_interaction)
            << c.name;
        EXPECT_EQ(view.scroll, c.scroll) << c.name;
        EXPECT_EQ(view.filter, c.filter) << c.name;
        EXPECT_EQ(view.viewport_set, c.viewport_kept) << c.name;
    }
    RecordsViewState view;
    ui::apply_records_view_command(view, ui::records_view_command::SelectCategory{ActionType::CoTraining});
    EXPECT_EQ(view.track, ActionType::CoTraining);
    ui::apply_records_view_command(view, ui::records_view_command::SelectCategory{ActionType::Promotion});
    EXPECT_EQ(view.track, ActionType::CoTraining) << "only the two training tracks are selectable";
    view.filter = 4;
    ui::apply_records_view_command(view, ui::records_view_command::CycleFilter{});
    EXPECT_EQ(view.filter, 0) << "the filter wraps after Completed";
    view.search = "x";
    ui::apply_records_view_command(view, ui::records_view_command::ClearSearch{});
    EXPECT_TRUE(view.search.empty());
}

TEST(RecordsView, TypedSearchKeepsAHundredCharactersAndDropsControls) {
    RecordsViewState view = listed(50, 100);
    // True means that some of the text was taken, even though 200 of the 300 characters were cut
    // off.
    EXPECT_TRUE(ui::type_into_records_search(view, std::string(300, 'a')));
    EXPECT_EQ(view.search, std::string(100, 'a'));
    EXPECT_FALSE(view.viewport_set) << "typing resets the list";
    EXPECT_FALSE(ui::type_into_records_search(view, "b")) << "the 101st character is not appended";

    RecordsViewState other;
    EXPECT_TRUE(ui::type_into_records_search(other, "#4\n2\u00e9"));
    EXPECT_EQ(other.search, "#42\u00e9");
    ui::records_search_backspace(other);
    EXPECT_EQ(other.search, "#42") << "a whole character goes, not a byte";
    // Three characters are left for four presses, so the last one runs on an empty search and must
    // do nothing.
    ui::records_search_backspace(other);
    ui::records_search_backspace(other);
    ui::records_search_backspace(other);
    ui::records_search_backspace(other);
    EXPECT_EQ(other.search, "");
}

TEST(RecordsView, StepTransitionRunsForItsDuration) {
    RecordsViewState view;
    const ui::Instant start = ui::Instant{} + std::chrono::seconds(100);
    EXPECT_FALSE(ui::step_transition_running(view, start));
    view.step_animation.start = start;
    // The end is exclusive: at 209 ms the transition still runs, at exactly 210 ms it is over.
    EXPECT_TRUE(ui::step_transition_running(view, start + std::chrono::milliseconds(209)));
    EXPECT_FALSE(ui::step_transition_running(view, start + std::chrono::milliseconds(210)));
}

}  // namespace
