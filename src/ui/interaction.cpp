/*
 * Turns pointer, press and focus events into changes of the slots in UiState, and turns an
 * activated target into an action. The state it shares with the drawing code is hit_regions: a
 * frame adds to the list as it paints, hit_test reads it from the back and cycle_focus walks it in
 * order. When a slot changes, the old and the new target each get an animation, unless motion is
 * reduced. An activated target goes through apply_ui_action, which changes the interface in place
 * or hands an action back, or through shell_action, which translates the targets the shell carries
 * out.
 */
#include "ui/interaction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/overloaded.h"
#include "ui/animation.h"

namespace ui {

namespace {

// The right and bottom edges are outside, so two regions that touch never both take a point: with
// one from 10 to 15 and one from 15 to 20, x = 15 belongs to the second.
bool region_contains(const HitRegion& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The usable track is 4 units shorter at each end than the slider. With drag.x = 10, width = 108
// and maximum = 1000, x = 64 gives (64 - 10 - 4) / 100 = 0.5 and so 500; a point on either margin
// gives 0 or the maximum.
std::uint64_t slider_value_at(const SliderDrag& drag, float x) {
    const double t =
        std::clamp((static_cast<double>(x) - drag.x - 4) / (static_cast<double>(drag.width) - 8), 0.0, 1.0);
    const double v = std::round(t * static_cast<double>(drag.maximum));
    // Written as a negation so that NaN also ends here: a width of exactly 8 can divide zero by
    // zero, and casting NaN to an integer is undefined.
    if (!(v > 0)) return 0;
    // The largest 64-bit maximum rounds up to 2^64 as a double, which no longer fits the integer,
    // so it is caught before the cast.
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// While the update card is up, only its own buttons take presses inside it.
bool update_card_target(const UiTarget& t) {
    const auto* action = t.get<target::Action>();
    return action && (std::holds_alternative<app_action::DownloadUpdate>(action->action) ||
                      std::holds_alternative<app_action::DismissUpdate>(action->action));
}

// A press that is kept but no longer drawn counts as no target here, which is why
// stop_drawing_press eases the button out although its target stays stored.
UiTarget drawn_press(const Press& press) { return press.drawn ? press.target : UiTarget{}; }

// Every change of the press goes through here, so the press animations
// follow what is drawn pressed.
bool change_press(UiState& ui, Press next) {
    const UiTarget was = drawn_press(ui.press);
    const UiTarget drawn = drawn_press(next);
    // Stored before the early return: the new press may differ only in acted_on_press, which
    // changes nothing drawn but must still be kept.
    ui.press = std::move(next);
    if (drawn == was) return false;
    if (!ui.reduce_motion) {
        const Instant now = ui.now();
        if (!was.is_none()) start_animation(ui.press_animations, was, false, now, kPressOutDuration);
        if (!drawn.is_none()) start_animation(ui.press_animations, drawn, true, now, kPressInDuration);
    }
    return true;
}

void restart_page_transition(UiState& ui) { restart_transition(ui.page_transition, 0, 1, ui.now(), ui.reduce_motion); }

}  // namespace

// A slider wins over the regions and yields a SeekTo with the value under the pointer, so two
// points on one slider give different targets. Otherwise the list is searched from its end,
// because what was painted later lies on top.
UiTarget hit_test(const UiState& ui, float x, float y) {
    if (ui.slider_drag) {
        const SliderDrag& d = *ui.slider_drag;
        if (x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height) {
            return target::Action{app_action::Evidence{evidence_action::SeekTo{slider_value_at(d, x)}}};
        }
    }
    // The page's regions stay in the list under the card. Inside it they are skipped, so a point
    // on the card beside its buttons hits nothing instead of the page below.
    const bool in_card = ui.update_card && ui.update_card->contains(x, y);
    for (auto it = ui.hit_regions.rbegin(); it != ui.hit_regions.rend(); ++it) {
        if (in_card && !update_card_target(it->target)) continue;
        if (region_contains(*it, x, y)) return it->target;
    }
    return {};
}

// The position is stored even when the hover stays the same, because the end of each frame tests
// it again against the new regions. With `inside` false the coordinates are ignored and the hover
// becomes none.
bool pointer_moved(UiState& ui, bool inside, float x, float y) {
    ui.pointer = {inside, x, y};
    UiTarget hover = inside ? hit_test(ui, x, y) : UiTarget{};
    if (hover == ui.hovered) return false;
    if (!ui.reduce_motion) {
        const Instant now = ui.now();
        if (!ui.hovered.is_none()) start_animation(ui.hover_animations, ui.hovered, false, now, kHoverDuration);
        if (!hover.is_none()) start_animation(ui.hover_animations, hover, true, now, kHoverDuration);
    }
    ui.hovered = std::move(hover);
    return true;
}

bool set_pressed_target(UiState& ui, const UiTarget& target) {
    // The new Press starts with acted_on_press false, so mark_press_acted has to come after this
    // call, not before it.
    return change_press(ui, Press{target, !target.is_none(), false});
}

void mark_press_acted(UiState& ui) { ui.press.acted_on_press = true; }

void stop_drawing_press(UiState& ui) {
    Press kept = ui.press;
    kept.drawn = false;
    (void)change_press(ui, std::move(kept));
}

void set_focused_target(UiState& ui, const UiTarget& target) {
    // Setting the same target again must not restart its easing.
    if (target == ui.focused) return;
    if (!ui.reduce_motion) {
        const Instant now = ui.now();
        if (!ui.focused.is_none()) start_animation(ui.focus_animations, ui.focused, false, now, kFocusDuration);
        if (!target.is_none()) start_animation(ui.focus_animations, target, true, now, kFocusDuration);
    }
    ui.focused = target;
}

// Without a usable focus, Tab starts at the page's first region, past those painted before the
// page, and Shift+Tab at the last region. From a focused region it steps by one and wraps: with n
// = 5, backwards from 0 gives (0 + 5 - 1) % 5 = 4. Adding n first keeps the unsigned index from
// underflowing.
void cycle_focus(UiState& ui, bool backwards) {
    const std::size_t n = ui.hit_regions.size();
    if (n == 0) {
        set_focused_target(ui, {});
        return;
    }
    // page_regions_begin equals n when the page added no regions; the walk then starts at 0
    // instead of past the end.
    std::size_t next = backwards ? n - 1 : (ui.page_regions_begin < n ? ui.page_regions_begin : 0);
    if (!ui.focused.is_none()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (ui.hit_regions[i].target == ui.focused) {
                next = backwards ? (i + n - 1) % n : (i + 1) % n;
                break;
            }
        }
    }
    const UiTarget chosen = ui.hit_regions[next].target;
    set_focused_target(ui, chosen);
}

// Tells whether the focus still has a region, without changing the slot; draw_frame_once clears a
// focus for which this returns none.
UiTarget focused_target(const UiState& ui) {
    if (ui.focused.is_none()) return {};
    for (const HitRegion& r : ui.hit_regions)
        if (r.target == ui.focused) return ui.focused;
    return {};
}

// `t` must not refer into hit_regions or to ui.focused: several branches clear those before they
// read `t` for the last time. Where a branch changes what is shown, it clears the regions so that
// a click before the next frame cannot land on something already gone.
std::optional<AppAction> apply_ui_action(UiState& ui, const UiTarget& t) {
    if (t.is<target::LayoutWidget>()) {
        set_focused_target(ui, t);
    } else if (const auto* preview = t.get<target::PreviewState>()) {
        if (preview->state != ui.preview_state) {
            ui.preview_state = preview->state;
            ui.hit_regions.clear();
            stop_drawing_press(ui);
            restart_page_transition(ui);
        }
    } else if (const auto* slider = t.get<target::SliderValue>()) {
        return app_action::Evidence{evidence_action::SeekTo{slider->value}};
    } else if (const auto* action = t.get<target::Action>()) {
        return action->action;
    } else if (const auto* go = t.get<target::GoToPage>()) {
        // Choosing the page already shown keeps its list position and regions and only drops the
        // focus.
        if (go->page != ui.page) {
            ui.list_page = 0;
            ui.hit_regions.clear();
            stop_drawing_press(ui);
            restart_page_transition(ui);
        }
        ui.page = go->page;
        set_focused_target(ui, {});
    } else if (const auto* tab = t.get<target::SelectTab>()) {
        ui.tab = tab->tab;
        ui.list_page = 0;
        set_focused_target(ui, {});
    } else if (t.is<target::PreviousListPage>()) {
        if (ui.list_page > 0) --ui.list_page;
        set_focused_target(ui, {});
    } else if (t.is<target::NextListPage>()) {
        if (ui.list_page < std::numeric_limits<std::uint64_t>::max()) ++ui.list_page;
        set_focused_target(ui, {});
    } else if (const auto* ask = t.get<target::AskConfirmation>()) {
        ui.hit_regions.clear();
        ui.pending_confirmation = ask->action;
        set_focused_target(ui, {});
    } else if (t.is<target::CancelConfirmation>()) {
        if (ui.pending_confirmation) {
            ui.hit_regions.clear();
            ui.pending_confirmation.reset();
        }
        set_focused_target(ui, {});
    } else if (const auto* detail = t.get<target::NoticeDetail>()) {
        ui.notice_detail = detail->text;
        ui.notice_detail_scroll = 0;
        ui.hit_regions.clear();
        // A target with text leaves the focus where it is; one without text resets the detail and
        // drops the focus too.
        if (!detail->text) set_focused_target(ui, {});
    } else if (t.is<target::ConfirmPending>()) {
        ui.hit_regions.clear();
        set_focused_target(ui, {});
        std::optional<AppAction> taken = std::move(ui.pending_confirmation);
        // Moving out of an optional leaves it holding a value, so without this reset the question
        // would still count as pending.
        ui.pending_confirmation.reset();
        return taken;
    } else if (const auto* answer = t.get<target::AnswerPending>()) {
        // Only an answer to the question still asked.
        if (!ui.pending_confirmation) return std::nullopt;
        ui.hit_regions.clear();
        set_focused_target(ui, {});
        ui.pending_confirmation.reset();
        return answer->action;
    }
    return std::nullopt;
}

AppAction palette_action(const PaletteCommand& command) {
    namespace a = app_action;
    namespace wm = workflow::workflow_message;
    // There is no default, so a compiler that checks enum switches can point out a new command
    // without a case.
    switch (command.kind) {
        case PaletteCommandKind::Open:
            return a::ToggleCommandPalette{};
        case PaletteCommandKind::Close:
            return a::CloseCommandPalette{};
        case PaletteCommandKind::GoToPage:
            return a::ShowPage{command.page};
        case PaletteCommandKind::StartRecord:
        case PaletteCommandKind::ResumeDraft:
            // Both commands send the same message; nothing here tells a fresh record from a
            // resumed draft.
            return a::Workflow{wm::ChooseActionType{command.action_type}};
        case PaletteCommandKind::ToggleRecording:
            return a::ToggleRecording{};
        case PaletteCommandKind::MarkMoment:
            return a::MarkMoment{};
        case PaletteCommandKind::ResumeReportUpload:
            return a::ResumeReportUpload{};
        case PaletteCommandKind::CancelUnsubmittedUpload:
            // The command does not cancel at once but first asks for the upload to be found.
            return a::FindUnsubmittedUpload{};
        case PaletteCommandKind::OpenPanelRecord:
            return a::Workflow{wm::OpenRecordNumber{command.cadet, command.record_number}};
        case PaletteCommandKind::ResumeGivenBackReport:
            return a::ResumeGivenBackReport{command.report_key};
        case PaletteCommandKind::DiscardGivenBackReport:
            return a::DiscardGivenBackReport{command.report_key};
    }
    return a::CloseCommandPalette{};  // unreachable: every command has its case
}

// Each alternative has its own lambda, so a new target type does not compile until it is decided
// here who handles it. GoToPage becomes a ShowPage action here, whereas apply_ui_action switches
// the page directly.
std::optional<AppAction> shell_action(const UiTarget& target) {
    namespace a = app_action;
    using Result = std::optional<AppAction>;
    return std::visit(core::Overloaded{
                          [](const target::None&) -> Result { return std::nullopt; },
                          [](const target::Palette& t) -> Result { return palette_action(t.command); },
                          [](const target::RecordingTool& t) -> Result { return a::Studio{t.command}; },
                          [](const target::GoToPage& t) -> Result { return a::ShowPage{t.page}; },
                          // The interface's own targets: apply_ui_action.
                          [](const target::LayoutWidget&) -> Result { return std::nullopt; },
                          [](const target::PreviewState&) -> Result { return std::nullopt; },
                          [](const target::SliderValue&) -> Result { return std::nullopt; },
                          [](const target::Action&) -> Result { return std::nullopt; },
                          [](const target::SelectTab&) -> Result { return std::nullopt; },
                          [](const target::PreviousListPage&) -> Result { return std::nullopt; },
                          [](const target::NextListPage&) -> Result { return std::nullopt; },
                          [](const target::AskConfirmation&) -> Result { return std::nullopt; },
                          [](const target::CancelConfirmation&) -> Result { return std::nullopt; },
                          [](const target::ConfirmPending&) -> Result { return std::nullopt; },
                          [](const target::AnswerPending&) -> Result { return std::nullopt; },
                          [](const target::NoticeDetail&) -> Result { return std::nullopt; },
                      },
                      target.value());
}

// Does what a page change in apply_ui_action does to the regions, the press and the transition,
// but leaves the page, list position and focus alone.
void reset_page_interaction(UiState& ui) {
    ui.hit_regions.clear();
    stop_drawing_press(ui);
    restart_page_transition(ui);
}

void prune_frame_targets(UiState& ui) {
    // The negated test also drops sizes that are NaN. Regions cut down to nothing by the page clip
    // in draw_frame_once are removed here, so Tab cannot stop on them.
    std::erase_if(ui.hit_regions, [](const HitRegion& r) { return !(r.width > 0 && r.height > 0); });
}

}  // namespace ui
