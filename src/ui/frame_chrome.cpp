// The fixed parts of the main frame: sidebar, workspace card, landing view
// and the two headers.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "paint/artwork.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/animation.h"
#include "ui/case_mapping.h"
#include "ui/interaction.h"
#include "ui/main_frame.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace ui {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

namespace {

// One visible row: its entry in kPageTable, pointed to and not copied, and the top at which it is
// painted and hit.
struct SidebarRow {
    const PageRow* row = nullptr;
    float top = 0;
};

// The sidebar's rows from the page table, group by group: the operations
// one pitch a row from the first row's top; the capture group below them
// (its caption takes the gap); Settings a little below the capture rows.
struct SidebarLayout {
    // Only the first count entries are filled. The others keep a null row, so loops must stop at
    // count and not at the array's end.
    std::array<SidebarRow, kPageCount> rows{};
    std::size_t count = 0;
    // The two group tops are kept apart from the rows because the CAPTURE caption (24 above) and
    // the rule before Settings (8 above) are placed from them.
    float capture_top = 0;
    float settings_top = 0;
};

// One running top passes through the groups in screen order, so a row added to the table pushes
// down everything after it. p is the distance between row tops; draw_sidebar has to take its row
// heights from the same p.
SidebarLayout sidebar_layout(float p) {
    SidebarLayout layout;
    float top = theme::kSidebarFirstRowTop;
    for (SidebarGroup group : {SidebarGroup::Operations, SidebarGroup::Capture, SidebarGroup::Settings}) {
        // The difference of the two constants is the extra gap before the group. With n operations
        // rows above, capture_top comes to kSidebarCaptureOffset + n * p.
        if (group == SidebarGroup::Capture)
            layout.capture_top = top = top + (theme::kSidebarCaptureOffset - theme::kSidebarFirstRowTop);
        if (group == SidebarGroup::Settings) layout.settings_top = top = top + theme::kSidebarSettingsGap;
        for (const PageRow& row : kPageTable) {
            // Rows that are not built take no slot and no height, so they leave no hole in the
            // sidebar.
            if (row.sidebar_group != group || !row.built) continue;
            layout.rows[layout.count++] = {&row, top};
            top += p;
        }
    }
    return layout;
}

// The account row's two buttons, each as wide as its label needs with room
// at its ends (a label is never cut): "Manage sessions" 104 wide or more,
// the other button taking the rest of the row to x 200, and the row running
// on towards the sidebar's edge only when both labels need it.
struct AccountButtons {
    Rect manage;
    Rect leave;
};

// With label needs of 90 and 58, manage is held at 104 and ends at x 127. Then 127 + 4 + 58 = 189
// is short of 200, so the row ends at 200 and the other button fills 69 pixels from x 131.
AccountButtons account_buttons(paint::Painter& painter, float h, std::string_view leave_label) {
    constexpr float left = 23;
    constexpr float right = 200;
    constexpr float gap = 4;
    constexpr float edge = theme::kSidebarWidth - 4;
    const Rect row{left, h - 51, 0, 29};
    // Measured once per painter scale and label: the row is painted with
    // every frame.
    struct Measured {
        // Resources, scale and label together form the key, since a change in one of them can
        // alter the width. The label is stored as a copy because the caller's view may not outlive
        // the call.
        const paint::GraphicsResources* resources;
        float scale;
        std::string label;
        float width;
    };
    // Each thread has its own list, so no lock is needed.
    thread_local std::vector<Measured> measured;
    // Gives the label's width with padding at both ends. The list holds the bare width, so one
    // entry serves whatever padding is asked for.
    auto needs = [&](std::string_view label, float padding) {
        for (const Measured& m : measured) {
            if (m.resources == &painter.resources() && m.scale == painter.scale() && m.label == label)
                return m.width + 2 * padding;
        }
        const float width =
            paint::uncut_text_width(painter, row, label, theme::kTextSmall, FontStyle::Regular, FontRole::Semibold);
        // Dropping the entry added first holds the list at 16, so repeated scale changes cannot
        // make it grow without end.
        if (measured.size() >= 16) measured.erase(measured.begin());
        measured.push_back({&painter.resources(), painter.scale(), std::string(label), width});
        return width + 2 * padding;
    };
    const float manage = std::max(104.0f, needs("Manage sessions", 8));
    const float leave = needs(leave_label, 4);
    // The outer min comes last: however much the labels ask for, the row does not run past edge.
    const float end = std::min(edge, std::max(right, left + manage + gap + leave));
    // What is left after manage and the gap, but not less than the label needs. The button's left
    // side is then counted back from end.
    const float leave_width = std::max(leave, end - (left + manage + gap));
    return {{left, row.y, manage, row.height}, {end - leave_width, row.y, leave_width, row.height}};
}

}  // namespace

// Shares out the height left after 365 fixed pixels in seven parts, held between the theme's
// limits. A height of 645 gives 280 / 7 = 40 before the limits apply.
float sidebar_row_pitch(float h) { return std::clamp((h - 365) / 7, theme::kSidebarMinPitch, theme::kSidebarMaxPitch); }

// Takes the first character of each of the first two words: "ana maria lopez" gives "AM". Leading
// and repeated spaces are skipped, and an empty or blank name gives an empty string.
std::string account_initials(std::string_view name) {
    std::string out;
    std::size_t pos = 0;
    int words = 0;
    bool in_word = false;
    // Ends as soon as the second word has begun, so the rest of a long name is not decoded.
    while (pos < name.size() && words < 2) {
        const char32_t c = core::next_char(name, pos);
        if (core::is_unicode_space(c)) {
            in_word = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            ++words;
            // Upper case of the character as its own text (full mapping).
            std::string one;
            core::append_utf8(one, c);
            out += to_upper_text(one);
        }
    }
    return out;
}

// Paints from back to front: the selection indicator goes down before the rows, so that their
// fills, icons and labels lie on top of it. Each row also registers its hit region here, so
// painting and pointer handling share one layout.
void draw_sidebar(UiState& ui, paint::Painter& painter, float /*w*/, float h, const FrameView& view) {
    const Instant now = ui.paint_now();
    // Painted before the emblem, which covers its middle; the glow reaches 12 to 13 pixels past
    // the emblem on each side.
    paint::fill_kept_glow(painter, {11, 58, 71, 71}, theme::kSidebarEmblemGlow);
    paint::draw_artwork(painter, paint::Artwork::Emblem, {23, 70, 46, 46});
    paint::draw_text(painter, {78, 72, 124, 16}, "OSTREL ZOZOVAZI", theme::kTextSmall, theme::kSidebarWordmark,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    paint::draw_text(painter, {77, 86, 129, 30}, "Workspace", 22, theme::kInk, FontStyle::Bold, Align::Left,
                     FontRole::Display);
    const float p = sidebar_row_pitch(h);
    const SidebarLayout layout = sidebar_layout(p);
    const float c = layout.capture_top;
    const float s = layout.settings_top;
    paint::draw_text(painter, {25, 127, 83, 17}, "OPERATIONS", theme::kTextSmall, theme::kInkEyebrow,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    paint::draw_text(painter, {25, c - 24, 83, 17}, "CAPTURE", theme::kTextSmall, theme::kInkEyebrow,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    painter.draw_line(25, s - 8, 197, s - 8, theme::kSidebarRule);

    // Selection indicator.
    float target_y = theme::kSidebarFirstRowTop;
    for (std::size_t i = 0; i < layout.count; ++i)
        if (layout.rows[i].row->page == ui.page) target_y = layout.rows[i].top;
    // For this page the indicator stands at the top of the Settings group, whatever the loop
    // found.
    if (ui.page == Page::OverlayLayout) target_y = s;
    Transition& ind = ui.indicator_transition;
    // True on the first paint, when nothing has started yet, and whenever the target moves. That
    // happens on a page change, and also when a new window height changes the row pitch.
    if (!ind.start || ind.to != target_y) {
        // On the first paint or with reduced motion the start is the target itself, so nothing
        // slides. Otherwise it is the value shown now, read before the restart, so that a page
        // change in mid-slide does not make the indicator jump.
        const float from = (!ind.start || ui.reduce_motion) ? target_y : transition_value(ind, now);
        restart_transition(ind, from, target_y, now, ui.reduce_motion);
        ind.to = target_y;
    }
    const float y = (ui.reduce_motion || !ind.start) ? target_y : transition_value(ind, now);
    paint::fill_kept_rounded_gradient(painter,
                                      {theme::kSidebarRowLeft, y, theme::kSidebarRowWidth, p - theme::kSidebarRowGap},
                                      8, theme::kSidebarIndicatorTop, theme::kSidebarIndicatorBottom);
    paint::stroke_rounded_rect(painter, {theme::kSidebarRowLeft, y, theme::kSidebarRowWidth, p - theme::kSidebarRowGap},
                               8, theme::kSidebarIndicatorBorder);
    // (p - 18) / 2 centres the 14-pixel accent bar in a height of p - 4: with p at 40 it starts 11
    // below y and leaves 11 of the 36 under it.
    paint::fill_rounded_rect(painter, {16, y + (p - 18) / 2, 3, 14}, 1.5f, theme::kAccent);

    for (std::size_t i = 0; i < layout.count; ++i) {
        const PageRow& row = *layout.rows[i].row;
        const float top = layout.rows[i].top;
        const Rect r{theme::kSidebarRowLeft, top, theme::kSidebarRowWidth, p - theme::kSidebarRowGap};
        const UiTarget t = page_target(row.page);
        const bool selected = row.page == ui.page;
        const Feedback f = feedback_of(ui, t);
        // The strength is cut to whole 255ths: hover 0.5 gives 26 / 255. The selected row gets no
        // hover fill because the indicator already marks it, while press and focus still show
        // there.
        if (!selected && f.hover > 0)
            paint::fill_rounded_rect(painter, r, 8,
                                     with_alpha(theme::kSidebarHoverRgb, std::trunc(f.hover * 52) / 255));
        if (f.press > 0)
            paint::fill_rounded_rect(painter, r, 8,
                                     with_alpha(theme::kSidebarPressRgb, std::trunc(f.press * 48) / 255));
        // The focus ring comes after both fills, so they cannot cover it.
        if (f.focus > 0)
            paint::stroke_rounded_rect(painter, r, 8, with_alpha(theme::kFocusRgb, std::trunc(f.focus * 235) / 255));
        paint::draw_text(painter, {28, top, 23, p - theme::kSidebarRowGap}, glyph(row.sidebar_icon), 15,
                         selected ? theme::kAccent : theme::kSidebarIcon, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
        paint::draw_text(painter, {60, top, 139, p - theme::kSidebarRowGap}, row.sidebar_label, theme::kTextLabel,
                         selected ? theme::kInkBright : theme::kSidebarLabel, FontStyle::Regular, Align::Left,
                         selected ? FontRole::Semibold : FontRole::Text);
        // The region is the rectangle used for the fills, with the target the feedback was read
        // for, so the area that lights up is the area that responds.
        add_hit_region(ui, t, r.x, r.y, r.width, r.height);
    }

    // Account box.
    painter.draw_line(23, h - 113, 197, h - 113, theme::kAccountRule);
    const Rect badge{24, h - 98, 32, 32};
    paint::fill_kept_rounded_gradient(painter, badge, 9, theme::kAccountBadgeTop, theme::kAccountBadgeBottom);
    paint::stroke_rounded_rect(painter, badge, 9, theme::kAccountBadgeBorder);
    // Without a member name the badge is painted with no initials and the name line stays blank.
    const std::string name = view.member_name.value_or("");
    paint::draw_text(painter, badge, account_initials(name), theme::kTextSmall, theme::kInk, FontStyle::Regular,
                     Align::Centre, FontRole::Semibold);
    paint::draw_text(painter, {66, h - 101, 132, 16}, "OSTREL ACCOUNT", theme::kTextSmall, theme::kAccountEyebrow,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    paint::draw_text(painter, {65, h - 85, 139, 22}, name, theme::kTextBody, theme::kInk, FontStyle::Regular,
                     Align::Left, FontRole::Semibold);
    // The label measured here has to be the one painted below; if the two differ, the button's
    // width no longer fits its text.
    const AccountButtons buttons = account_buttons(painter, h, view.sign_in_waiting ? "Cancel" : "Sign out");
    draw_button(ui, painter, buttons.manage, "Manage sessions", action_target(app_action::ManageSessions{}),
                ButtonStyle::Secondary, true);
    // A waiting sign-in can be cancelled at any time, while signing out is held back as long as a
    // request is in flight.
    if (view.sign_in_waiting)
        draw_button(ui, painter, buttons.leave, "Cancel", action_target(app_action::CancelSignIn{}), ButtonStyle::Ghost,
                    true);
    else
        draw_button(ui, painter, buttons.leave, "Sign out", action_target(app_action::SignOut{}), ButtonStyle::Ghost,
                    !view.request_in_flight);
}

// The card ends at h - 17. Page rows are placed down from the top and the three recording buttons
// up from h, so extra height opens between the two groups.
void draw_workspace_card(UiState& ui, paint::Painter& painter, float /*w*/, float h, const FrameView& view) {
    const Rect card{12, 62, 200, h - 79};
    paint::fill_kept_rounded_gradient(painter, card, 13, theme::kQuickAccessTop, theme::kQuickAccessBottom);
    paint::stroke_rounded_rect(painter, card, 13, theme::kQuickAccessBorder);
    paint::draw_text(painter, {26, 78, 170, 29}, "Quick access", 18, theme::kInk, FontStyle::Regular, Align::Left,
                     FontRole::Semibold);
    std::size_t i = 0;
    for (const PageRow& row : kPageTable) {
        if (row.quick_access_label.empty() || !row.built) continue;
        // i counts only the rows painted, so skipped pages leave no hole. The tops run 118, 166,
        // 214 and so on, with 8 pixels between rows 40 tall.
        const float top = 118 + 48 * static_cast<float>(i++);
        const Rect r{24, top, 176, 40};
        const UiTarget t = page_target(row.page);
        const bool selected = row.page == ui.page;
        const Feedback f = feedback_of(ui, t);
        // Hover works as a switch here and not as a strength: above 0.02 the row gets the full
        // fill, and the last trace of a fade is not painted. The border colour tells a selected
        // row from a hovered one.
        if (selected || f.hover > 0.02f) {
            paint::fill_kept_rounded_gradient(painter, r, 8, theme::kQuickAccessRowTop, theme::kQuickAccessRowBottom);
            paint::stroke_rounded_rect(painter, r, 8,
                                       selected ? theme::kQuickAccessRowSelectedBorder : theme::kQuickAccessRowBorder);
        }
        paint::draw_text(painter, {33, top, 26, 40}, glyph(row.quick_access_icon), 16,
                         selected ? theme::kAccent : theme::kInkMuted, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
        paint::draw_text(painter, {66, top, 128, 40}, row.quick_access_label, theme::kTextBody, theme::kInk,
                         FontStyle::Regular, Align::Left, selected ? FontRole::Semibold : FontRole::Text);
        add_clickable_area(ui, painter, r, r, t, true);
    }
    const bool recording = view.recording_status == RecordingStatusKind::Recording;
    // One action both starts and stops, so only the label follows the state. Apart from Idle and
    // Recording every state disables the button, and both recorder flags must hold as well.
    draw_button(ui, painter, {26, h - 147, 170, 31}, recording ? "Stop recording" : "Start recording",
                action_target(app_action::ToggleRecording{}), ButtonStyle::Secondary,
                (view.recording_status == RecordingStatusKind::Idle || recording) && view.recorder_known &&
                    view.recorder_can_start);
    // The three buttons stand 38 pixels apart, 31 tall with 7 between them, so a change to one
    // offset has to be carried to the others.
    draw_button(ui, painter, {26, h - 109, 170, 31}, "Mark moment", action_target(app_action::MarkMoment{}),
                ButtonStyle::Secondary, recording);
    // Follows the replay flag and not the recording status, so it can be enabled while nothing is
    // being recorded.
    draw_button(ui, painter, {26, h - 71, 170, 31}, "Save replay", action_target(app_action::SaveReplay{}),
                ButtonStyle::Secondary, view.instant_replay_available);
}

namespace {

// The landing view's emblem, in the right-hand column, with its halo and
// the shadow under it; none when the column has no room.
struct LandingEmblem {
    Rect bounds;
    // Painted in this order and before the emblem, so the shadow lies over the halo and the emblem
    // over both.
    std::array<paint::Glow, 2> glows;  // the halo, then the shadow
};

// Text goes to the left of this x and the emblem to the right. A width of 1000 gives 510; below
// about 745 the 380 minimum takes over, so the text column stops shrinking.
float landing_column_left(float w) { return std::max(0.51f * w, 380.0f); }

// The emblem's size comes from the width alone; the height only sets its centre. For 1000 by 709:
// l is 510, sx 462, sy 600, e the smaller of 360.36 and 358, and the centre (741, 351), so the
// emblem starts at (562, 172).
std::optional<LandingEmblem> landing_emblem(float w, float h) {
    const float l = landing_column_left(w);
    const float sx = w - l - 28;
    const float sy = h - 109;
    const float e = std::min(0.78f * sx, 358.0f);
    const float cx = l + 0.5f * sx;
    const float cy = 75 + 0.46f * sy;
    // With the column at its 380 minimum, no room is left at a width of 408 or less. The negated
    // test also turns away a NaN size.
    if (!(e > 0)) return std::nullopt;
    // The halo is 1.54 times the emblem's side and almost shares its centre, 0.02 of the side
    // further left and 0.06 higher. The shadow begins 0.19 of the side above the emblem's bottom
    // and ends 0.09 below it.
    return LandingEmblem{{cx - 0.5f * e, cy - 0.5f * e, e, e},
                         {{{{cx - 0.79f * e, cy - 0.83f * e, 1.54f * e, 1.54f * e}, theme::kLandingHalo},
                           {{cx - 0.5f * e, cy + 0.31f * e, e, 0.28f * e}, theme::kLandingShadow}}}};
}

}  // namespace

// Texts and buttons hang from one top, 180 above the middle of the window, so their spacing stays
// the same at every height. A height of 720 puts top at 180.
void draw_landing_view(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view) {
    const float l = landing_column_left(w);
    const float top = 0.5f * h - 180;
    const float t = l - 82;
    paint::draw_text(painter, {theme::kLandingLeft, top, t, 26}, "OSTREL ZOZOVAZI", theme::kTextSmall, theme::kAccent,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    // Both title lines share this size, and their tops stay 62 pixels apart whichever size is
    // chosen.
    const float size = w >= 880 ? 60 : 50;
    paint::draw_text(painter, {theme::kLandingLeft - 3, top + 26, t + 6, 70}, "Ostrel", size, theme::kInk,
                     FontStyle::Bold, Align::Left, FontRole::Display);
    paint::draw_text(painter, {theme::kLandingLeft - 3, top + 88, t + 10, 70}, "Companion", size, theme::kInk,
                     FontStyle::Bold, Align::Left, FontRole::Display);
    paint::draw_text(painter, {theme::kLandingLeft, top + 165, t, 31}, "Manage training and personnel records.", 17,
                     theme::kInkMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    paint::draw_text(painter, {theme::kLandingLeft, top + 189, t, 31}, "Record and attach gameplay clips.", 17,
                     theme::kInkMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    // The label follows sign_in_waiting but the enabled state follows request_in_flight, so the
    // two flags have to be kept apart.
    draw_button(ui, painter, {theme::kLandingLeft, top + 225, 240, 48},
                view.sign_in_waiting ? "Waiting for browser approval\u2026" : "Sign in with Ostrel  \u2197",
                action_target(app_action::SignIn{}), ButtonStyle::Primary, !view.request_in_flight);
    // Shown only during the wait, 5 pixels under the sign-in button, which ends at top + 273.
    // Nothing else moves when it appears.
    if (view.sign_in_waiting)
        draw_button(ui, painter, {theme::kLandingLeft, top + 278, 180, 43}, "Cancel sign-in",
                    action_target(app_action::CancelSignIn{}), ButtonStyle::Secondary, true);
    // Placed from the window's bottom and not from top, so the banner does not move with the
    // centred block.
    draw_notice_banner(ui, painter, {theme::kLandingLeft, h - 75, l - 60, 40}, view);
    if (const auto emblem = landing_emblem(w, h)) {
        for (const paint::Glow& glow : emblem->glows) paint::fill_kept_glow(painter, glow.bounds, glow.centre);
        paint::draw_artwork(painter, paint::Artwork::Emblem, emblem->bounds);
    }
}

// Returns the glows draw_landing_view paints for the same size, from the same calculation, so the
// two cannot drift apart. The list is empty when there is no room for the emblem.
std::vector<paint::Glow> landing_glows(float w, float h) {
    const auto emblem = landing_emblem(w, h);
    if (!emblem) return {};
    return {emblem->glows.begin(), emblem->glows.end()};
}

// The brand parts are placed from the left edge, Commands and the window buttons from the right,
// so a resize changes only the space between them.
void draw_main_header(UiState& ui, paint::Painter& painter, float w, float /*h*/, const FrameView& view) {
    painter.fill_rect({0, 0, w, theme::kTitleBarHeight}, theme::kTitleBarFill);
    painter.draw_line(0, theme::kTitleBarHeight - 0.5f, w, theme::kTitleBarHeight - 0.5f, theme::kTitleBarRule);
    paint::draw_artwork(painter, paint::Artwork::Emblem, {15, 8, 31, 31});
    paint::draw_text(painter, {54, 9, 146, 29}, "Ostrel Companion", theme::kTextLarge, theme::kInk, FontStyle::Regular,
                     Align::Left, FontRole::Semibold);
    paint::draw_text(painter, {211, 12, 64, 26}, kProgramVersion, theme::kTextSmall, theme::kInkVersion,
                     FontStyle::Regular, Align::Left, FontRole::Text);
    draw_button(ui, painter, {w - 257, 8, 105, 32}, "Commands",
                palette_target(PaletteCommand::plain(PaletteCommandKind::Open)), ButtonStyle::Ghost, true);
    // Targets and icons are matched by index, so both arrays must keep one order; index 2, the
    // close button, also selects its own hover colour below.
    const UiTarget buttons[3] = {action_target(app_action::MinimizeWindow{}),
                                 action_target(app_action::ToggleMaximize{}), action_target(app_action::CloseWindow{})};
    // The middle glyph follows view.maximized while its target stays ToggleMaximize, so hover and
    // focus hold when the window state changes.
    const char32_t icons[3] = {0xE921, view.maximized ? 0xE923u : 0xE922u, 0xE8BB};
    for (int i = 0; i < 3; ++i) {
        const Rect r{w - theme::kWindowButtonsInset + theme::kWindowButtonPitch * static_cast<float>(i),
                     theme::kWindowButtonTop, theme::kWindowButtonWidth, theme::kWindowButtonHeight};
        // The is_none tests keep an empty target from counting as a match when nothing is hovered
        // or focused.
        if ((ui.hovered == buttons[i] && !ui.hovered.is_none()) || (ui.focused == buttons[i] && !ui.focused.is_none()))
            paint::fill_rounded_rect(painter, r, 8, i == 2 ? theme::kCloseButtonHover : theme::kWindowButtonHover);
        paint::draw_text(painter, r, glyph(icons[i]), 11, theme::kInk, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
        add_hit_region(ui, buttons[i], r.x, r.y, r.width, r.height);
    }
}

void draw_workspace_header(UiState& ui, paint::Painter& painter, float w, float /*h*/, const FrameView& view) {
    // The shape starts 2 pixels left of the window and 1 above it, and ends 2 past the right edge,
    // so its rounded corners and side edges fall outside the view. Its bottom lands exactly on
    // kTitleBarHeight.
    paint::fill_kept_rounded_gradient(painter, {-2, -1, w + 4, theme::kTitleBarHeight + 1}, 2,
                                      theme::kWorkspaceHeaderTop, theme::kWorkspaceHeaderBottom);
    painter.draw_line(16, theme::kTitleBarHeight - 1, w - 16, theme::kTitleBarHeight - 1, theme::kWorkspaceHeaderRule);
    paint::draw_artwork(painter, paint::Artwork::Emblem, {20, 8, 32, 32});
    paint::draw_text(painter, {61, 5, 285, 36}, "Ostrel  \u00b7  In-game workspace", theme::kTextLarge, theme::kInk,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    // Dot and label fill the space between the two buttons: Commands ends at w - 317, the dot
    // starts at w - 301 and the label ends at w - 169, before Return to game at w - 157. Widening
    // one of them uses up these gaps.
    if (view.recording_status == RecordingStatusKind::Recording) {
        painter.fill_ellipse({w - 301, 19, 10, 10}, theme::kDanger);
        paint::draw_text(painter, {w - 285, 7, 116, 33}, "Recording", theme::kTextBody, theme::kInk, FontStyle::Regular,
                         Align::Left, FontRole::Semibold);
    }
    draw_button(ui, painter, {w - 420, 8, 103, 32}, "Commands",
                palette_target(PaletteCommand::plain(PaletteCommandKind::Open)), ButtonStyle::Ghost, true);
    // Sends the same CloseWindow action as the close button in draw_main_header; only the wording
    // differs.
    draw_button(ui, painter, {w - 157, 7, 137, 33}, "Return to game  \u00b7  Esc",
                action_target(app_action::CloseWindow{}), ButtonStyle::Secondary, true);
}

}  // namespace ui
