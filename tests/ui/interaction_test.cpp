/*
 * Checks the UI's pointer, focus, press and animation logic without a window: a test fills a
 * UiState by hand with hit regions, calls the free functions of ui on it and reads the state back.
 * Hit regions stand in for what a drawn frame would leave behind, and hit tests and focus steps
 * work on that list. Time comes from a fake clock the tests move themselves, so eased values can
 * be checked at chosen instants. The later tests follow a UiTarget to its effect: a change inside
 * UiState, or an AppAction handed back to the caller.
 */
#include <gtest/gtest.h>

#include "ui/animation.h"
#include "ui/interaction.h"

namespace {

namespace wm = workflow::workflow_message;

using namespace std::chrono_literals;
using ui::UiState;
using ui::UiTarget;

// Time stands still until a test adds to now, so two calls without a step between them see the
// same instant. The tests rely on this when they compare a value just before and just after a
// change of direction.
struct FakeClock {
    ui::Instant now = ui::Instant{} + 1000s;
};

// The state's clock callback holds a reference to the caller's FakeClock, so the clock must
// outlive the state. Each test therefore declares the clock first. Returning the state by value is
// fine, because the lambda refers to the clock and not to the local s.
UiState state_with(FakeClock& clock) {
    UiState s;
    s.clock = [&clock] { return clock.now; };
    return s;
}

UiTarget page(ui::Page p) { return ui::page_target(p); }

// The curve is a cubic ease-out, 1 - (1 - t)^3, with t held between 0 and 1. At 50ms of 100ms, t
// is 0.5 and the value 1 - 0.125 = 0.875. Times before the start give the start value, and times
// past the end give the goal.
TEST(Animation, EaseOutCurve) {
    const ui::Instant s = ui::Instant{} + 10s;
    struct Case {
        ui::Duration at;
        float expected;
    } cases[] = {{-5ms, 0.0f}, {0ms, 0.0f}, {50ms, 1 - 0.125f}, {100ms, 1.0f}, {400ms, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ui::ease_out_value(s, 100ms, 0, 1, s + c.at), c.expected, 1e-5) << c.at.count();
    // The same curve run downwards: 1 + (0 - 1) * 0.875 = 0.125, so a fade out also covers most of
    // its way early.
    EXPECT_NEAR(ui::ease_out_value(s, 100ms, 1, 0, s + 50ms), 0.125f, 1e-5);
}

// Turning round in mid-animation must not make the drawn value jump. Each change of direction
// starts from the value reached at that instant, not from 0 or 1.
TEST(Animation, HoverLeaveAndReturnContinuesFromReachedValue) {
    FakeClock clock;
    UiState ui = state_with(clock);
    ui.hit_regions.push_back({page(ui::Page::Recorder), 0, 0, 100, 100});
    EXPECT_TRUE(ui::pointer_moved(ui, true, 10, 10));
    clock.now += 50ms;
    // The bool is the goal the caller believes in now: true while hovered, false after leaving. It
    // has to match the last pointer_moved for the running animation to be read.
    const float reached = ui::animation_value(ui.hover_animations, page(ui::Page::Recorder), true, clock.now);
    EXPECT_GT(reached, 0.5f);
    EXPECT_LT(reached, 1.0f);
    // x = 200 lies outside the region, which spans 0 to 100, so this counts as leaving. The clock
    // has not moved, so the next line must still read the reached value.
    EXPECT_TRUE(ui::pointer_moved(ui, true, 200, 10));
    EXPECT_NEAR(ui::animation_value(ui.hover_animations, page(ui::Page::Recorder), false, clock.now), reached, 1e-5);
    clock.now += 20ms;
    const float mid = ui::animation_value(ui.hover_animations, page(ui::Page::Recorder), false, clock.now);
    // Back inside after 20ms of fading, so the new rise has to begin at mid, partway down.
    EXPECT_TRUE(ui::pointer_moved(ui, true, 10, 10));
    EXPECT_NEAR(ui::animation_value(ui.hover_animations, page(ui::Page::Recorder), true, clock.now), mid, 1e-5);
    // Moving within the region changes nothing.
    const auto before = ui.hover_animations.size();
    // The return value says whether anything changed. A move within the same target reports false
    // and adds no entry.
    EXPECT_FALSE(ui::pointer_moved(ui, true, 20, 20));
    EXPECT_EQ(ui.hover_animations.size(), before);
}

TEST(Animation, ListLimitNearGoalAndReduceMotion) {
    FakeClock clock;
    UiState ui = state_with(clock);
    // Thirteen starts at one instant, so none has expired and only the limit can shorten the list
    // to 12.
    for (int i = 0; i < 13; ++i)
        ui::start_animation(ui.hover_animations, ui::target::SelectTab{static_cast<std::uint8_t>(i)}, true, clock.now,
                            ui::kHoverDuration);
    ASSERT_EQ(ui.hover_animations.size(), 12u);
    // Tab 0 was started first and is the one dropped. A target without an entry reads as being at
    // its goal, hence 1 at once, although no time has passed.
    EXPECT_EQ(ui::animation_value(ui.hover_animations, ui::target::SelectTab{0}, true, clock.now), 1.0f);
    // Already at the goal: the old entry goes, nothing is added.
    clock.now += 1s;
    // A second later tab 5 has arrived, so its entry is removed: 12 - 1 = 11. The other finished
    // entries stay, since starting one animation does not sweep the list.
    ui::start_animation(ui.hover_animations, ui::target::SelectTab{5}, true, clock.now, ui::kHoverDuration);
    EXPECT_EQ(ui.hover_animations.size(), 11u);

    UiState calm = state_with(clock);
    // With reduced motion the hover and press still register, as both calls report a change, but
    // no animation entry is created and nothing asks for further frames.
    calm.reduce_motion = true;
    calm.hit_regions.push_back({page(ui::Page::Settings), 0, 0, 10, 10});
    EXPECT_TRUE(ui::pointer_moved(calm, true, 1, 1));
    EXPECT_TRUE(ui::set_pressed_target(calm, page(ui::Page::Settings)));
    EXPECT_TRUE(calm.hover_animations.empty());
    EXPECT_TRUE(calm.press_animations.empty());
    EXPECT_FALSE(ui::animations_running(calm));
}

// A quick click is let go long before the press has fully eased in. The release has to fade out
// from the partial value, with its own duration.
TEST(Animation, PressReleasedAtOnceEasesOutFromReachedValue) {
    FakeClock clock;
    UiState ui = state_with(clock);
    const UiTarget t = page(ui::Page::Recordings);
    ui::set_pressed_target(ui, t);
    clock.now += 20ms;
    const float reached = ui::animation_value(ui.press_animations, t, true, clock.now);
    ui::set_pressed_target(ui, {});
    // The release replaces the entry of the press instead of adding a second one for the same
    // target.
    ASSERT_EQ(ui.press_animations.size(), 1u);
    EXPECT_NEAR(ui.press_animations[0].from, reached, 1e-5);
    EXPECT_EQ(ui.press_animations[0].duration, ui::kPressOutDuration);
    EXPECT_TRUE(ui::animations_running(ui));
    // By now the fade out is over. The expired entry is swept explicitly by retain_unexpired
    // before the state is asked whether anything still runs.
    clock.now += 145ms;
    ui::retain_unexpired(ui.press_animations, clock.now);
    EXPECT_FALSE(ui::animations_running(ui));
}

TEST(Animation, RowHighlightGrowsWithSettledRecords) {
    FakeClock clock;
    UiState ui = state_with(clock);
    // Asking for a row's highlight also records it: row 5 is the sixth row, so the list grows to 6
    // entries. A row seen for the first time takes its value at once, without easing.
    EXPECT_EQ(ui::row_highlight_value(ui, 5, false), 0.0f);
    EXPECT_EQ(ui.row_animations.size(), 6u);
    EXPECT_EQ(ui::row_highlight_value(ui, 2, true), 0.0f);  // restarts from its current value
    clock.now += 180ms;
    EXPECT_EQ(ui::row_highlight_value(ui, 2, true), 1.0f);
}

TEST(Interaction, HitTestTable) {
    FakeClock clock;
    UiState ui = state_with(clock);
    // Regions are given as x, y, width and height, and the first two overlap between 50 and 100 on
    // both axes. The second ends at 50 + 100 = 150, which is why 149.9 hits and 150 misses.
    ui.hit_regions = {{page(ui::Page::Recorder), 0, 0, 100, 100},
                      {page(ui::Page::Settings), 50, 50, 100, 100},
                      {ui::action_target(ui::app_action::DismissUpdate{}), 300, 300, 20, 20}};
    struct Case {
        float x, y;
        UiTarget expected;
    } cases[] = {
        {10, 10, page(ui::Page::Recorder)},
        {60, 60, page(ui::Page::Settings)},  // the later region wins
        {150, 60, UiTarget{}},               // right edge is outside
        {149.9f, 149.9f, page(ui::Page::Settings)},
        {-1, 0, UiTarget{}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::hit_test(ui, c.x, c.y), c.expected) << c.x << "," << c.y;

    // The card now covers all the regions. The page button beneath it stops answering, while the
    // card's own dismiss button still does.
    ui.update_card = ui::RectF{0, 0, 400, 400};
    EXPECT_EQ(ui::hit_test(ui, 10, 10), UiTarget{});
    EXPECT_EQ(ui::hit_test(ui, 305, 305), ui::action_target(ui::app_action::DismissUpdate{}));

    ui.update_card.reset();
    // During a drag the position comes from the slider's geometry, not from the hit regions. The
    // track starts at 100 and is 108 wide, with 4 units of margin at each end, so 100 units of
    // travel map to 0 to 1000ms. For x = 154 that is (154 - 104) / 100 * 1000 = 500, and positions
    // in the margins are held at 0 or 1000.
    ui.slider_drag = ui::SliderDrag{100, 0, 108, 10, 1000};
    // Unwraps the target down to its seek position. std::get throws if the drag yields another
    // kind of action, which fails the test.
    auto seek = [&](float x) {
        const UiTarget t = ui::hit_test(ui, x, 5);
        return std::get<ui::evidence_action::SeekTo>(
                   std::get<ui::app_action::Evidence>(t.get<ui::target::Action>()->action).action)
            .position_ms;
    };
    EXPECT_EQ(seek(100), 0u);
    EXPECT_EQ(seek(104), 0u);
    EXPECT_EQ(seek(154), 500u);
    EXPECT_EQ(seek(204), 1000u);
    EXPECT_EQ(seek(207.9f), 1000u);
}

// Focus moves through the hit regions in list order and wraps at both ends. A focused target that
// is no longer in the list counts as no focus, so forwards starts at the first region and
// backwards at the last.
TEST(Interaction, CycleFocusTable) {
    FakeClock clock;
    struct Case {
        int regions;
        int focused;  // -1: none, 9: a target that is gone
        bool backwards;
        int expected;                 // -1: none
        // This start applies only when nothing valid is focused and the step goes forwards. With 5
        // regions and a start of 2, stepping on from 4 wraps to 0, not to 2.
        std::size_t page_begins = 0;  // where the page's own regions start
    } cases[] = {
        {0, -1, false, -1},
        {3, -1, false, 0},
        {3, -1, true, 2},
        {3, 0, false, 1},
        {3, 2, false, 0},
        {3, 0, true, 2},
        {1, 0, false, 0},
        {1, 0, true, 0},
        {3, 9, false, 0},
        {3, 9, true, 2},
        // Nothing focused: forwards into the page's content, which then
        // walks on and wraps as ever.
        {5, -1, false, 2, 2},
        {5, 9, false, 2, 2},
        {5, 1, false, 2, 2},
        {5, 4, false, 0, 2},
        {5, -1, true, 4, 2},
        {3, -1, false, 0, 3},  // a page without regions: the first of the frame
    };
    for (const Case& c : cases) {
        UiState ui = state_with(clock);
        ui.page_regions_begin = c.page_begins;
        // All regions share one rectangle, so only their order in the list can decide where focus
        // goes.
        for (int i = 0; i < c.regions; ++i)
            ui.hit_regions.push_back({ui::target::SelectTab{static_cast<std::uint8_t>(i)}, 0, 0, 1, 1});
        if (c.focused >= 0) ui.focused = ui::target::SelectTab{static_cast<std::uint8_t>(c.focused)};
        ui::cycle_focus(ui, c.backwards);
        const UiTarget expected =
            c.expected < 0 ? UiTarget{} : UiTarget{ui::target::SelectTab{static_cast<std::uint8_t>(c.expected)}};
        EXPECT_EQ(ui.focused, expected) << c.regions << " " << c.focused << " " << c.backwards;
    }
}

// Walks one state through a series of targets, so each step depends on what the earlier ones left
// behind. An empty result means the target was dealt with inside UiState; otherwise the caller
// gets the action to carry out.
TEST(Interaction, ApplyUiActionTable) {
    FakeClock clock;
    UiState ui = state_with(clock);
    ui.page = ui::Page::Recordings;
    ui.list_page = 3;
    ui.focused = ui::target::SelectTab{1};
    ui.hit_regions.push_back({ui::target::SelectTab{1}, 0, 0, 1, 1});

    // Going to the page already shown keeps the list page and transition but clears focus.
    EXPECT_FALSE(ui::apply_ui_action(ui, page(ui::Page::Recordings)));
    EXPECT_EQ(ui.list_page, 3u);
    EXPECT_FALSE(ui.page_transition.start);
    EXPECT_TRUE(ui.focused.is_none());

    // A real page change starts again: first list page, a transition under way, and no hit
    // regions, so the old page's rectangles cannot be hit on the new one.
    EXPECT_FALSE(ui::apply_ui_action(ui, page(ui::Page::Settings)));
    EXPECT_EQ(ui.page, ui::Page::Settings);
    EXPECT_EQ(ui.list_page, 0u);
    EXPECT_TRUE(ui.page_transition.start);
    EXPECT_TRUE(ui.hit_regions.empty());

    // Going back from list page 0 stays at 0 instead of wrapping round below zero.
    ui::apply_ui_action(ui, ui::target::PreviousListPage{});
    EXPECT_EQ(ui.list_page, 0u);
    ui::apply_ui_action(ui, ui::target::NextListPage{});
    ui::apply_ui_action(ui, ui::target::NextListPage{});
    EXPECT_EQ(ui.list_page, 2u);
    // Another tab means another list, so the list page drops from 2 back to 0.
    ui::apply_ui_action(ui, ui::target::SelectTab{1});
    EXPECT_EQ(ui.tab, 1u);
    EXPECT_EQ(ui.list_page, 0u);

    const ui::AppAction discard = ui::app_action::DiscardLocalClip{core::Uuid::random_v4()};
    EXPECT_EQ(ui::apply_ui_action(ui, ui::action_target(ui::app_action::SignOut{})),
              std::optional<ui::AppAction>(ui::app_action::SignOut{}));
    // Asking only parks the action in pending_confirmation and returns nothing. The action is
    // handed out when ConfirmPending follows.
    EXPECT_FALSE(ui::apply_ui_action(ui, ui::target::AskConfirmation{discard}));
    EXPECT_EQ(ui.pending_confirmation, discard);
    ui.hit_regions.push_back({ui::target::ConfirmPending{}, 0, 0, 1, 1});
    // Confirming hands out the parked action and uses it up, so a second confirmation finds
    // nothing. The regions are cleared both times; the test adds one again before each call to
    // show that.
    EXPECT_EQ(ui::apply_ui_action(ui, ui::target::ConfirmPending{}), discard);
    EXPECT_TRUE(ui.hit_regions.empty());
    ui.hit_regions.push_back({ui::target::ConfirmPending{}, 0, 0, 1, 1});
    EXPECT_FALSE(ui::apply_ui_action(ui, ui::target::ConfirmPending{}));  // nothing pending
    EXPECT_TRUE(ui.hit_regions.empty());

    // The preview button of the choice already shown does nothing.
    EXPECT_EQ(ui.preview_state, ui::LayoutPreview::Idle);
    ui::apply_ui_action(ui, ui::target::PreviewState{ui::LayoutPreview::Idle});
    EXPECT_EQ(ui.preview_state, ui::LayoutPreview::Idle);
    ui::apply_ui_action(ui, ui::target::PreviewState{ui::LayoutPreview::Recording});
    EXPECT_EQ(ui.preview_state, ui::LayoutPreview::Recording);

    // A slider value becomes a seek action for the caller, with the position passed on unchanged.
    const auto seek = ui::apply_ui_action(ui, ui::target::SliderValue{2, 4500});
    ASSERT_TRUE(seek);
    EXPECT_EQ(std::get<ui::evidence_action::SeekTo>(std::get<ui::app_action::Evidence>(*seek).action).position_ms,
              4500u);
}

// The press from the left button's going down to its release: what is
// drawn pressed meanwhile and what the release activates.
TEST(Interaction, PressTable) {
    FakeClock clock;
    const UiTarget a = page(ui::Page::Settings);
    const UiTarget b = page(ui::Page::Recordings);
    // What happens between press and release. The two effects are independent: a new page ends the
    // pressed look, while having acted on the press stops the release from activating.
    enum class Meanwhile { Nothing, NewPage, ActedOnPress, ActedThenNewPage };
    struct Case {
        const char* name;
        UiTarget down;
        Meanwhile meanwhile;
        UiTarget up;
        bool drawn_before_release;
        bool activates;
    } cases[] = {
        {"released over the pressed target", a, Meanwhile::Nothing, a, true, true},
        {"released over another target", a, Meanwhile::Nothing, b, true, false},
        {"released over nothing", a, Meanwhile::Nothing, UiTarget{}, true, false},
        {"pressed and released over nothing", UiTarget{}, Meanwhile::Nothing, UiTarget{}, false, false},
        {"a new page stops the drawing, not the release", a, Meanwhile::NewPage, a, false, true},
        {"the timeline acts on the press, so not on its release", a, Meanwhile::ActedOnPress, a, true, false},
        {"acted on, then a new page", a, Meanwhile::ActedThenNewPage, a, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiState ui = state_with(clock);
        // Reports whether the pressed target changed, so pressing on nothing when nothing was
        // pressed gives false.
        EXPECT_EQ(ui::set_pressed_target(ui, c.down), !c.down.is_none());
        // Marked before any page change, so the last case also shows that the mark survives going
        // to a new page.
        if (c.meanwhile == Meanwhile::ActedOnPress || c.meanwhile == Meanwhile::ActedThenNewPage)
            ui::mark_press_acted(ui);
        if (c.meanwhile == Meanwhile::NewPage || c.meanwhile == Meanwhile::ActedThenNewPage)
            (void)ui::apply_ui_action(ui, page(ui::Page::Training));
        EXPECT_EQ(ui.press.is_drawn(c.down), c.drawn_before_release);
        // What is drawn pressed eases towards it.
        clock.now += 1s;
        EXPECT_EQ(ui::feedback_of(ui, c.down).press, c.drawn_before_release ? 1.0f : 0.0f);
        // Copied first because the next call clears the press. The decision to activate needs the
        // press as it was at the moment of release.
        const ui::Press released = ui.press;
        (void)ui::set_pressed_target(ui, {});
        EXPECT_EQ(released.release_activates(c.up), c.activates);
        // Once cleared, the press activates nothing, so one press cannot fire twice.
        EXPECT_FALSE(ui.press.release_activates(c.up));
        EXPECT_FALSE(ui.press.is_drawn(c.down));
    }
}

// Two targets are equal only if their kind and their contents both match. Hover, press and focus
// find their target again by this comparison, so two clips must differ by id, and asking about an
// action must differ from doing it.
TEST(Interaction, TargetsCompareByPayload) {
    const core::Uuid a = core::Uuid::random_v4();
    const core::Uuid b = core::Uuid::random_v4();
    EXPECT_EQ(ui::action_target(ui::app_action::OpenLocalClip{a}), ui::action_target(ui::app_action::OpenLocalClip{a}));
    EXPECT_NE(ui::action_target(ui::app_action::OpenLocalClip{a}), ui::action_target(ui::app_action::OpenLocalClip{b}));
    EXPECT_NE(ui::action_target(ui::app_action::SignIn{}), ui::action_target(ui::app_action::SignOut{}));
    EXPECT_NE(UiTarget{ui::target::Action{ui::app_action::SignIn{}}},
              UiTarget{ui::target::AskConfirmation{ui::app_action::SignIn{}}});
    // The tag numbers are pinned here as literals, with 255 for no target, so a shift in the
    // numbering fails the test.
    EXPECT_EQ(UiTarget{}.tag(), 255);
    EXPECT_EQ(UiTarget{ui::target::ConfirmPending{}}.tag(), 12);
    EXPECT_EQ(UiTarget{ui::target::Action{ui::app_action::SignIn{}}}.tag(), 5);
}

}  // namespace

namespace {

// Targets the shell carries out become its actions; the interface's own
// targets become none (apply_ui_action applies them).
TEST(Interaction, ShellTargetsBecomeActions) {
    namespace a = ui::app_action;
    using ui::PaletteCommand;
    using ui::PaletteCommandKind;
    const auto open_42 = wm::OpenRecordNumber{false, 42};
    const settings::SettingsChange reduce_motion = settings::settings_change::ToggleReduceMotion{};
    struct Case {
        UiTarget target;
        std::optional<ui::AppAction> action;
    };
    // Palette commands and page targets turn into shell actions, and a page reached from the
    // palette gives the same ShowPage as its own button. Targets that already carry an action give
    // none here, since apply_ui_action returns those.
    const Case cases[] = {
        {ui::palette_target(PaletteCommand::plain(PaletteCommandKind::Open)), a::ToggleCommandPalette{}},
        {ui::palette_target(PaletteCommand::plain(PaletteCommandKind::Close)), a::CloseCommandPalette{}},
        {ui::palette_target(PaletteCommand::go_to(ui::Page::Settings)), a::ShowPage{ui::Page::Settings}},
        {ui::palette_target(PaletteCommand::open_panel_record(false, 42)), a::Workflow{open_42}},
        {ui::palette_target(PaletteCommand::plain(PaletteCommandKind::CancelUnsubmittedUpload)),
         a::FindUnsubmittedUpload{}},
        {page(ui::Page::Recordings), a::ShowPage{ui::Page::Recordings}},
        {ui::action_target(a::SignOut{}), std::nullopt},
        {ui::target::SelectTab{1}, std::nullopt},
        {ui::target::ConfirmPending{}, std::nullopt},
        {UiTarget{}, std::nullopt},
    };
    // The cast makes the tag print as a number even if its type is a character type.
    for (const Case& c : cases) EXPECT_EQ(ui::shell_action(c.target), c.action) << int(c.target.tag());

    // The update, window and settings controls carry their action itself,
    // which apply_ui_action hands on as it is.
    const std::pair<UiTarget, ui::AppAction> carried[] = {
        {ui::action_target(a::DownloadUpdate{{1, 4, 0}}), a::DownloadUpdate{{1, 4, 0}}},
        {ui::action_target(a::CloseWindow{}), a::CloseWindow{}},
        {ui::action_target(a::StepOverlayOpacity{-5}), a::StepOverlayOpacity{-5}},
        {ui::action_target(a::ChangeSetting{reduce_motion}), a::ChangeSetting{reduce_motion}},
    };
    // No fake clock is needed, as nothing checked below depends on time.
    UiState ui;
    for (const auto& [target, action] : carried) {
        // Exactly one of the two routes yields the action. If both did, a caller that tries them
        // in turn could carry it out twice.
        EXPECT_EQ(ui::shell_action(target), std::nullopt);
        EXPECT_EQ(ui::apply_ui_action(ui, target), action);
    }
}

}  // namespace
