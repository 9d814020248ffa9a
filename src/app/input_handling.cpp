/*
 * Turns the main window's pointer, wheel, text and key events into actions, focus changes and
 * drags. Pointer moves record a position that presses, releases and the wheel then hit-test
 * against, so a press is judged where the last move left the pointer. Presses start window moves,
 * layout drags or timeline seeks, which later moves follow and the release ends. Keys and text
 * pass through an ordered chain of receivers, topmost first, and stop at the first that takes
 * them; reordering the checks changes what Escape closes or where typing lands.
 */
#include "app/input_handling.h"
#include "app/review_control.h"

#include <cmath>
#include <limits>

#include "app/action_dispatch.h"
#include "app/current_window.h"
#include "app/evidence_picker.h"
#include "app/evidence_submission.h"
#include "app/main_window.h"
#include "app/report_messages.h"
#include "app/settings_actions.h"
#include "app/studio_control.h"
#include "app/workspace_window.h"
#include "core/text.h"
#include "paint/theme.h"
#include "platform/clipboard.h"
#include "recording_tools/studio_actions.h"
#include "ui/interaction.h"
#include "ui/records_view.h"
#include "ui/widgets.h"
#include "workflow/member_search.h"

namespace app {

namespace {

using platform::NamedKey;

constexpr std::size_t kPaletteQueryLimit = 100;
// Logical pixels a wheel notch and a page key scroll the records list.
constexpr double kWheelLine = 34;
constexpr std::int32_t kPageScroll = 185;

// Converts the physical size to the units pointer coordinates use, dropping fractions: at a scale
// of 1.5, a width of 1920 gives 1280. Callers must have checked main_window first.
platform::PhysicalSize logical_size(const App& app) {
    const auto size = app.main_window->inner_size();
    const double scale = ui_scale(app);
    return {static_cast<int>(size.width / scale), static_cast<int>(size.height / scale)};
}

// True when the press started a system move or resize, or toggled maximise.
bool handle_title_drag(App& app, float x, float y, bool on_target) {
    if (!app.main_window || app.workspace.open()) return false;
    const auto size = logical_size(app);
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    // The edges are tested before the title zone and without regard to on_target, so a press
    // within the border resizes even over a control. The pointer is logical here and is scaled
    // back to physical pixels for the system call.
    if (const auto direction = resize_direction_at(x, y, w, h, app.main_window->is_maximized())) {
        (void)app.main_window->drag_resize_window(*direction, x * ui_scale(app), y * ui_scale(app));
        return true;
    }
    if (!starts_title_drag(x, y, w, on_target, app.ui.pending_confirmation.has_value())) return false;
    const Instant now = Clock::now();
    // Taking the remembered press out means it can be paired only once: a quick third press starts
    // a new pair instead of toggling maximise again.
    const auto last = std::exchange(app.input.last_title_press, std::nullopt);
    if (last && is_double_click(now - last->at, x - last->x, y - last->y)) {
        app.main_window->set_maximized(!app.main_window->is_maximized());
        return true;
    }
    // Only a press that did not complete a double click is remembered, as the possible first half
    // of the next one.
    app.input.last_title_press = InputState::TitlePress{now, x, y};
    (void)app.main_window->drag_window(x * ui_scale(app), y * ui_scale(app));
    return true;
}

// Keys while a report field or the records search has the keyboard.
void handle_report_field_key(App& app, platform::ActiveEventLoop& loop, const platform::KeyInput& key) {
    // Alt is ruled out because AltGr can be reported as Ctrl+Alt, and repeats because a held key
    // would paste again and again. The pasted text goes through handle_text_input, so it meets the
    // same receivers as typing.
    const bool paste = key.modifiers.ctrl && !key.modifiers.alt && !key.repeat && key.key == NamedKey::Character &&
                       (key.character == "v" || key.character == "V");
    if (paste) {
        if (auto text = platform::read_clipboard_text()) handle_text_input(app, *text);
        return;
    }
    const bool in_query = app.report_editor.focus && *app.report_editor.focus == "query";
    // A search the guards refuse leaves the field as Tab does.
    if (key.key == NamedKey::Enter && in_query && !app.records_view.search_focused) {
        // With no stale search to run, Enter falls through to the block below and leaves the
        // field; only a search that is allowed to start keeps the focus where it is.
        if (auto search = workflow::search_is_stale(app.report_editor)) {
            AppAction action = app_action::Workflow{std::move(*search)};
            if (action_allowed(app, action)) {
                perform_action(app, loop, std::move(action), ActionSource::Window);
                return;
            }
        }
    }
    // Either the report field or the records search may hold the keyboard, so both are let go
    // before the input method is told whether text entry is still active.
    if (key.key == NamedKey::Enter || key.key == NamedKey::Tab || key.key == NamedKey::Escape) {
        (void)workflow::clear_field_focus(app.report_editor);
        app.records_view.search_focused = false;
        sync_ime_allowed(app);
    } else if (key.key == NamedKey::ArrowDown || key.key == NamedKey::ArrowUp) {
        if (in_query && !app.records_view.search_focused)
            (void)workflow::query_search_pending(app.report_editor, key.key == NamedKey::ArrowDown ? 1 : -1);
    } else if (key.key == NamedKey::Backspace) {
        if (app.records_view.search_focused) {
            // The records search is not part of a report, so erasing from it neither marks the
            // draft dirty nor schedules a member search, unlike the branch below.
            ui::records_search_backspace(app.records_view);
        } else if (workflow::backspace_focused_field(app.report_editor)) {
            app.account.draft_dirty = true;
            schedule_debounced_search(app);
        }
    }
    // Typed characters arrive as text input events.
}

// Moves the selection without wrapping and pulls a stale index back into the list: with 3 entries
// visible and 7 selected, one step up gives min(6, 2) = 2. An empty list leaves the selection at
// 0.
void palette_select(App& app, int delta) {
    auto& p = app.palette;
    const std::size_t last = p.visible.empty() ? 0 : p.visible.size() - 1;
    if (delta < 0)
        p.selected = std::min(p.selected == 0 ? 0 : p.selected - 1, last);
    else
        p.selected = std::min(p.selected + 1, last);
}

}  // namespace

// The resize bands are 5 logical pixels deep, bounds included. Corners are tested first, since a
// corner point also satisfies both of its edges. In an 800 by 600 window, (3, 3) is NorthWest, (3,
// 300) West and (795, 300) East.
std::optional<platform::ResizeDirection> resize_direction_at(float x, float y, float w, float h, bool maximized) {
    if (maximized) return std::nullopt;
    const bool left = x <= 5, right = x >= w - 5, top = y <= 5, bottom = y >= h - 5;
    using D = platform::ResizeDirection;
    if (top && left) return D::NorthWest;
    if (top && right) return D::NorthEast;
    if (bottom && left) return D::SouthWest;
    if (bottom && right) return D::SouthEast;
    if (left) return D::West;
    if (right) return D::East;
    if (top) return D::North;
    if (bottom) return D::South;
    return std::nullopt;
}

// The time limit is inclusive and the distance limit is not, on each axis separately: 450 ms with
// a shift of (4, -4) counts, while a shift of 5 on either axis does not.
bool is_double_click(std::chrono::steady_clock::duration elapsed, float dx, float dy) {
    if (elapsed < std::chrono::steady_clock::duration::zero()) elapsed = {};
    return elapsed <= std::chrono::milliseconds(450) && std::fabs(dx) < 5 && std::fabs(dy) < 5;
}

// Lower bounds are included and upper ones excluded. The strip along the top and left is left out,
// as is the inset at the right; a window too narrow for both margins has no zone at all.
bool in_title_drag_zone(float x, float y, float w) {
    using namespace paint::theme;
    return x >= kTitleDragMargin && x < w - kTitleDragInset && y >= kTitleDragMargin && y < kTitleBarHeight;
}

// A pending confirmation blocks both the move and the double-click maximise, as both pass this
// test; edge resizing is decided earlier and stays available.
bool starts_title_drag(float x, float y, float w, bool on_target, bool confirmation_pending) {
    return in_title_drag_zone(x, y, w) && !on_target && !confirmation_pending;
}

// False means the review did not want the key and the caller should offer it to the next receiver.
// A key taken without an action still counts as consumed. The input method is synced afterwards
// because the key may have started or ended text entry.
bool handle_review_key(App& app, platform::ActiveEventLoop& loop, platform::NamedKey key) {
    std::optional<KeyTaken> taken = take_review_key(app, key);
    if (!taken) return false;
    if (taken->action) perform_action(app, loop, std::move(*taken->action), ActionSource::Window);
    sync_ime_allowed(app);
    return true;
}

namespace {

// The band's right and bottom edges are excluded, and with no band set the answer is false.
bool on_picker_timeline(const App& app, float x, float y) {
    const auto& band = app.ui.slider_drag;
    return band && x >= band->x && x < band->x + band->width && y >= band->y && y < band->y + band->height;
}

// A drag that started on the picker's timeline seeks wherever the pointer
// is over the band.
bool follow_picker_timeline_drag(App& app, float x, float y) {
    if (!app.input.picker_timeline_drag || !app.evidence.picker) return false;
    if (!on_picker_timeline(app, x, y)) return false;
    const ui::UiTarget under = ui::hit_test(app.ui, x, y);
    const auto* action = under.get<ui::target::Action>();
    const auto* evidence = action ? std::get_if<ui::app_action::Evidence>(&action->action) : nullptr;
    const auto* seek = evidence ? std::get_if<ui::evidence_action::SeekTo>(&evidence->action) : nullptr;
    // Several pointer positions can map to one playhead position, so a seek to where the playhead
    // already stands is skipped. False then lets the move go on to ordinary hover handling.
    if (!seek || seek->position_ms == app.evidence.picker->playhead_ms) return false;
    handle_evidence_action(app, *seek);
    request_redraw(app);
    return true;
}

}  // namespace

// The position is stored before anything else because presses, releases and the wheel read it from
// here. A timeline seek or a layout drag then ends the handling early, so hover state is left
// alone meanwhile; a layout drag without a preview rectangle falls through to hover.
void handle_pointer_moved(App& app, float x, float y) {
    app.input.pointer = {true, x, y};
    if (follow_picker_timeline_drag(app, x, y)) return;
    if (app.input.layout_drag) {
        if (const auto preview = layout_preview_rect(app)) {
            follow_layout_drag(app, *app.input.layout_drag, *preview);
            if (app.main_window) app.main_window->set_cursor(platform::PointerShape::Grabbing);
            request_redraw(app);
            return;
        }
    }
    if (app.main_window) app.main_window->set_cursor(cursor_at(app, x, y));
    if (ui::pointer_moved(app.ui, true, x, y)) request_redraw(app);
}

platform::PointerShape cursor_at(const App& app, float x, float y) {
    using platform::PointerShape;
    using platform::ResizeDirection;
    // Uses the same edge test and the same workspace condition as handle_title_drag, so a resize
    // cursor appears just where a press would resize. Change the two together.
    if (app.main_window && !app.workspace.open()) {
        const auto size = logical_size(app);
        if (const auto direction =
                resize_direction_at(x, y, static_cast<float>(size.width), static_cast<float>(size.height),
                                    app.main_window->is_maximized())) {
            switch (*direction) {
                case ResizeDirection::West:
                case ResizeDirection::East:
                    return PointerShape::ResizeWestEast;
                case ResizeDirection::North:
                case ResizeDirection::South:
                    return PointerShape::ResizeNorthSouth;
                case ResizeDirection::NorthEast:
                case ResizeDirection::SouthWest:
                    return PointerShape::ResizeNorthEastSouthWest;
                case ResizeDirection::NorthWest:
                case ResizeDirection::SouthEast:
                    return PointerShape::ResizeNorthWestSouthEast;
            }
        }
    }
    const ui::UiTarget under = ui::hit_test(app.ui, x, y);
    if (under.is<ui::target::LayoutWidget>()) return PointerShape::Grab;
    // What is left is a plain choice: a hand over any remaining target, an arrow over none.
    return under.is_none() ? PointerShape::Arrow : PointerShape::Hand;
}

// The last coordinates are kept and only the inside flag drops, so code that reads the position
// must check the flag first, as the press and wheel handlers do.
void handle_pointer_left(App& app) {
    app.input.pointer.inside = false;
    if (ui::pointer_moved(app.ui, false, app.input.pointer.x, app.input.pointer.y)) request_redraw(app);
}

// The key or button release that would end these states may go to another window. Without the
// reset, a held Ctrl could seem stuck on return, a layout drag could go on with no button down,
// and an old title press could pair with a new one.
void handle_focus_lost(App& app) {
    app.preferences.capturing_shortcut.reset();
    app.input.layout_drag.reset();
    ui::set_pressed_target(app.ui, {});
    app.input.last_title_press.reset();
    app.input.modifiers = {};
    request_redraw(app);
}

void handle_mouse_input(App& app, platform::ActiveEventLoop& loop, const platform::window_event::MouseInput& input) {
    if (input.button != platform::MouseButton::Left) return;
    // A pointer outside the window gives the empty target, so a release out there has nothing
    // under it to activate.
    const ui::UiTarget under =
        app.input.pointer.inside ? ui::hit_test(app.ui, app.input.pointer.x, app.input.pointer.y) : ui::UiTarget{};
    if (input.state == platform::ButtonState::Pressed) {
        // Window moves and resizes come before targets. Marking the press as acted on tells the
        // interface state that it has already been used.
        if (app.input.pointer.inside &&
            handle_title_drag(app, app.input.pointer.x, app.input.pointer.y, !under.is_none())) {
            ui::mark_press_acted(app.ui);
            return;
        }
        if (const auto* widget = under.get<ui::target::LayoutWidget>()) {
            // Without a preview rectangle, or when no drag begins, the widget is treated as an
            // ordinary pressed target below.
            if (const auto preview = layout_preview_rect(app)) {
                if (auto drag = begin_layout_drag(app, *preview, widget->widget)) {
                    app.input.layout_drag = std::move(drag);
                    ui::mark_press_acted(app.ui);
                    if (app.main_window) app.main_window->set_cursor(platform::PointerShape::Grabbing);
                    request_redraw(app);
                    return;
                }
            }
        }
        if (ui::set_pressed_target(app.ui, under)) request_redraw(app);
        // The picker's timeline seeks on the press itself and then follows
        // the pointer while the button is held.
        if (app.evidence.picker && on_picker_timeline(app, app.input.pointer.x, app.input.pointer.y)) {
            // The seek happens now rather than on release, so the press is marked as acted on
            // before the target is activated; the flag set afterwards lets handle_pointer_moved
            // continue the seek.
            ui::mark_press_acted(app.ui);
            activate_target(app, loop, under);
            app.input.picker_timeline_drag = true;
        }
        return;
    }
    // The press must be copied before the next line clears the pressed target, as the final check
    // needs to know what was pressed.
    const ui::Press released = app.ui.press;
    if (ui::set_pressed_target(app.ui, {})) request_redraw(app);
    app.input.picker_timeline_drag = false;
    if (app.input.layout_drag) {
        // The drag is moved out and the stored one reset before finishing, so the input state
        // already shows no drag while finish_layout_drag runs. The return keeps the release from
        // also activating whatever lies under the pointer.
        const config_ui::LayoutDrag drag = std::move(*app.input.layout_drag);
        app.input.layout_drag.reset();
        finish_layout_drag(app, drag);
        if (app.main_window) app.main_window->set_cursor(cursor_at(app, app.input.pointer.x, app.input.pointer.y));
        request_redraw(app);
        return;
    }
    if (released.release_activates(under)) activate_target(app, loop, under);
}

void handle_wheel(App& app, const platform::window_event::Wheel& wheel) {
    // An open palette takes the wheel wherever the pointer is, and moves one entry per event
    // however large the delta is.
    if (app.palette.open) {
        if (wheel.dy == 0) return;
        palette_select(app, wheel.dy > 0 ? -1 : 1);
        request_redraw(app);
        return;
    }
    // Wheel deltas come in lines or in pixels; lines are converted, so 2 lines become 68 pixels.
    // The sign is flipped where it is used, so a positive delta scrolls back towards the start.
    const double amount = wheel.in_lines ? wheel.dy * kWheelLine : wheel.dy;
    // A status shown whole on its card, where the card lies on top: the
    // wheel scrolls its text, on any page.
    if (app.input.pointer.inside &&
        ui::hit_test(app.ui, app.input.pointer.x, app.input.pointer.y) == ui::UiTarget{ui::target::NoticeDetail{0}}) {
        if (ui::scroll_notice_detail(app.ui, app.input.pointer.x, app.input.pointer.y, static_cast<float>(-amount)))
            request_redraw(app);
        return;
    }
    if (!ui::is_report_page(app.ui.page) || app.evidence.panel_shown() || app.evidence.picker) return;
    // An open review takes the wheel even when it cannot scroll further, so the records list
    // behind it does not move. This comes before the pointer check, so the review scrolls with the
    // pointer outside too.
    if (review_tools::review_is_open(app.review)) {
        if (review_tools::scroll_review(app.review, static_cast<float>(-amount))) request_redraw(app);
        return;
    }
    if (!app.input.pointer.inside) return;
    if (ui::scroll_records_view(app.records_view, app.input.pointer.x, app.input.pointer.y,
                                static_cast<float>(-amount)))
        request_redraw(app);
}

// Offers text to one receiver only, in the order of the checks: moment name, palette, review
// draft, records search, report field. The palette goes ahead of the name editor when both are
// active, matching handle_key_input.
void handle_text_input(App& app, std::string_view text) {
    if (moment_name_editor_active(app) && !app.palette.open) {
        recording_tools::type_moment_name(app.studio, text);
        return;
    }
    if (app.palette.open) {
        const std::size_t have = core::count_chars(app.palette.query);
        // Returning at the limit also keeps the unsigned subtraction below from wrapping. With 95
        // characters present, a paste of 10 adds at most 5.
        if (have >= kPaletteQueryLimit) return;
        core::append_sanitized(app.palette.query, text, kPaletteQueryLimit - have, core::LineFeeds::Drop);
        palette::filter_palette_entries(app.palette);
        return;
    }
    if (app.review.view().draft_text_active) {
        review_tools::type_review_draft_text(app.review, text);
        return;
    }
    if (app.records_view.search_focused) {
        (void)ui::type_into_records_search(app.records_view, text);
        return;
    }
    // Only text that a report field accepts marks the draft dirty and restarts the debounced
    // search; text with no receiver is dropped.
    if (workflow::type_into_focused_field(app.report_editor, text)) {
        app.account.draft_dirty = true;
        schedule_debounced_search(app);
    }
}

// Offers the key to each layer in turn, from the palette down to plain page navigation, and
// returns once one takes it. A new receiver must be placed by what it covers on screen, since
// Escape means something different to many of them.
void handle_key_input(App& app, platform::ActiveEventLoop& loop, const platform::KeyInput& key) {
    if (app.palette.open) {
        if (key.key == NamedKey::Enter) {
            // With no entry selected, Enter does nothing, yet the key is still consumed.
            if (auto command = palette::selected_palette_entry(app.palette))
                perform_action(app, loop, ui::palette_action(*command), ActionSource::Palette);
        } else if (key.key == NamedKey::ArrowUp) {
            palette_select(app, -1);
        } else if (key.key == NamedKey::ArrowDown) {
            palette_select(app, 1);
        } else if (key.key == NamedKey::Backspace) {
            palette::palette_backspace(app.palette);
        } else if (key.key == NamedKey::Escape) {
            perform_action(app, loop, app_action::CloseCommandPalette{}, ActionSource::Palette);
        }
        // Text input events carry the typed text itself (Space among it).
        request_redraw(app);
        return;
    }
    // The name being typed keeps its keys: in the in-game workspace Escape
    // gives up the name before it closes anything.
    if (moment_name_editor_active(app)) {
        if (key.key == NamedKey::Enter || key.key == NamedKey::Escape) {
            const recording_tools::StudioCommand command =
                key.key == NamedKey::Enter
                    ? recording_tools::StudioCommand{recording_tools::studio_command::SaveMomentName{}}
                    : recording_tools::studio_command::CancelMomentName{};
            // A held Enter or Escape is swallowed but not acted on, so holding the key cannot save
            // or cancel repeatedly. Backspace below does repeat.
            if (!key.repeat) perform_action(app, loop, app_action::Studio{command}, ActionSource::Window);
            request_redraw(app);
            return;
        }
        if (key.key == NamedKey::Backspace) {
            recording_tools::erase_moment_name_char(app.studio);
            request_redraw(app);
            return;
        }
    }
    // The open review sees Escape before anything behind it: in the in-game
    // workspace Escape first ends the typing, then closes the review, and
    // only then closes the workspace.
    if (key.state == platform::ButtonState::Pressed && handle_review_key(app, loop, key.key)) {
        request_redraw(app);
        return;
    }
    if (auto taken = evidence_picker_key(app, key)) {
        if (taken->action) perform_action(app, loop, std::move(*taken->action), ActionSource::Window);
        request_redraw(app);
        return;
    }
    // Escape puts away what lies on top before what lies under it: the
    // evidence card before the in-game workspace that shows it.
    if (key.key == NamedKey::Escape && !key.repeat && upload_card_closable(app)) {
        // "Back to review" (or Close) of the evidence card.
        perform_action(app, loop, app_action::Evidence{ui::evidence_action::BackToReview{}}, ActionSource::Window);
        request_redraw(app);
        return;
    }
    // Escape closes the workspace only when nothing nearer has a use for it: shortcut capture, a
    // pending confirmation and a focused field are excluded here because they are dealt with
    // further down.
    if (key.key == NamedKey::Escape && !key.repeat && app.workspace.open() && !app.preferences.capturing_shortcut &&
        !app.ui.pending_confirmation && !app.report_editor.focus && !app.records_view.search_focused) {
        perform_action(app, loop, app_action::CloseWindow{}, ActionSource::Window);
        return;
    }
    // Shortcut capture comes before field entry and navigation, so that keys such as Tab or Enter
    // can reach it before they move the focus or activate something.
    if (handle_shortcut_capture_key(app, key)) {
        request_redraw(app);
        return;
    }
    if (handle_layout_nudge_key(app, key)) {
        request_redraw(app);
        return;
    }
    // Text entry ends the chain here, so Space, Enter and Tab typed in a field do not reach the
    // focus handling below.
    if (report_text_entry_active(app)) {
        handle_report_field_key(app, loop, key);
        request_redraw(app);
        return;
    }
    if (key.key == NamedKey::PageDown || key.key == NamedKey::PageUp) {
        if (!ui::is_report_page(app.ui.page)) return;
        perform_action(app, loop,
                       app_action::RecordsView{ui::records_view_command::Scroll{
                           key.key == NamedKey::PageDown ? kPageScroll : -kPageScroll}},
                       ActionSource::Window);
    } else if (key.key == NamedKey::Enter || key.key == NamedKey::Space) {
        // Repeats are ignored so that holding the key activates the focused target once.
        if (!key.repeat) {
            const ui::UiTarget focused = ui::focused_target(app.ui);
            if (!focused.is_none()) activate_target(app, loop, focused);
        }
    } else if (key.key == NamedKey::Tab) {
        ui::cycle_focus(app.ui, key.modifiers.shift);
    } else if (key.key == NamedKey::Escape) {
        if (app.input.layout_drag) {
            // The drag is dropped without finish_layout_drag, which only the button's release
            // calls. A pending confirmation is left for the next Escape.
            app.input.layout_drag.reset();
        } else if (!key.repeat && app.ui.pending_confirmation) {
            // Cancels through the same target as the confirmation's own cancel control, so both
            // ways take one path.
            activate_target(app, loop, ui::target::CancelConfirmation{});
        }
    } else {
        // A key nobody took changed nothing, so it skips the redraw.
        return;
    }
    request_redraw(app);
}

}  // namespace app
