/*
 * Draws the setup window one whole frame at a time and prepares what the frame shows.
 * make_setup_view reads the home variable and the disk into a SetupView; render_setup_window makes
 * a surface in device pixels, and paint_setup fills it in layout units, choosing cards, buttons
 * and texts by app.phase.kind. Painting also writes to the app: hit_regions is rebuilt with each
 * frame from the controls drawn in it, so drawing a control and making it a target are one step.
 */
#include "installer/setup_paint.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/system_words.h"
#include "paint/artwork.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/utf8.h"

namespace installer {

namespace {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using paint::Painter;
using paint::Rect;

constexpr Color kInk = paint::theme::kInk;
constexpr Color kMuted = paint::theme::kInkMuted;
constexpr Color kFaint = paint::theme::kInkVersion;
constexpr Color kAccent = paint::theme::kAccent;
constexpr Color kLine = paint::theme::kSetupRule;
constexpr Color kCardFillTop = paint::theme::kSetupCardTop;
constexpr Color kCardFillBottom = paint::theme::kSetupCardBottom;
constexpr Color kCardBorder = paint::theme::kCardBorder;
constexpr Color kErrorText = paint::theme::kSetupErrorText;

// Names of the job's steps.
constexpr std::array<const char*, 4> kStepNames = {
    "Prepare installation", "Copy application", core::kSystemWords.setup_shortcuts_step, "Register in Installed apps"};

void text(Painter& p, Rect r, std::string_view s, float size, Color c, FontRole role,
          FontStyle style = FontStyle::Regular, Align align = Align::Left) {
    paint::draw_text(p, r, s, size, c, style, align, role);
}

// Icons are drawn as text in the icon font, so a code point is turned into UTF-8 first.
std::string glyph(char32_t c) {
    std::string s;
    platform::append_utf8(s, c);
    return s;
}

// Joins neighbouring points, so n points give n - 1 lines, and a closed shape must repeat its
// first point at the end. Call it with at least one point, as the walk starts at the second. The
// points go to draw_line in layout units, but the pen is multiplied by the scale here: 1.6 becomes
// 2.4 at scale 1.5.
void polyline(Painter& p, std::initializer_list<std::array<float, 2>> points, Color c, float pen) {
    const auto* prev = points.begin();
    for (const auto* it = prev + 1; it != points.end(); prev = it++) {
        p.draw_line((*prev)[0], (*prev)[1], (*it)[0], (*it)[1], c, pen * p.scale());
    }
}

// The tick and folder icons are drawn as lines; their points (and pen
// widths) are each glyph's own drawing, not layout.
void tick(Painter& p, float x0, float y0, float x1, float y1, float x2, float y2, Color c) {
    polyline(p, {{x0, y0}, {x1, y1}, {x2, y2}}, c, 1.6f);
}

void card(Painter& p, Rect r) {
    paint::fill_rounded_gradient(p, r, setup_layout::kCardRadius, kCardFillTop, kCardFillBottom);
    paint::stroke_rounded_rect(p, r, setup_layout::kCardRadius, kCardBorder);
}

// from_right reaches from the window's right edge to the button's left edge, so it includes the
// width. In a window 900 wide, from_right 140 and width 110 give x from 760 to 870, with 30 left
// free.
Rect footer_button(float w, float h, setup_layout::RightAligned b) {
    return {w - b.from_right, h - setup_layout::kButtonRowOffset, b.width, setup_layout::kButtonHeight};
}

Rect title_glyph(float w, setup_layout::RightAligned b) {
    return {w - b.from_right, setup_layout::kTitleGlyphTop, b.width, setup_layout::kTitleGlyphHeight};
}

// Draws one button from the app's hovered, pressed and focused targets and records its hit region.
// When pressed, just the picture shrinks; the focus ring and the region keep to the full
// rectangle.
void paint_setup_button(Painter& p, SetupApp& app, Rect r, std::string_view label, SetupTarget target, bool primary) {
    const bool hovered = app.hovered == target;
    Rect drawn = r;
    // Pressed shows only while the pointer is still on the button, so moving off it brings back
    // the normal look. With an inset of 1, a button of 110 by 36 is drawn as 108 by 34 around the
    // same centre.
    if (hovered && app.pressed == target) {
        using setup_layout::kPressInset;
        drawn = {r.x + kPressInset, r.y + kPressInset, r.width - 2 * kPressInset, r.height - 2 * kPressInset};
    }
    if (primary) {
        if (hovered) {
            paint::fill_rounded_gradient(p, drawn, setup_layout::kButtonRadius, paint::theme::kSetupPrimaryHoveredTop,
                                         paint::theme::kSetupPrimaryHoveredBottom);
        } else {
            paint::fill_rounded_gradient(p, drawn, setup_layout::kButtonRadius, paint::theme::kSetupPrimaryTop,
                                         paint::theme::kSetupPrimaryBottom);
        }
        paint::stroke_rounded_rect(p, drawn, setup_layout::kButtonRadius, paint::theme::kSetupPrimaryBorder);
    } else {
        paint::fill_rounded_rect(
            p, drawn, setup_layout::kButtonRadius,
            hovered ? paint::theme::kSetupSecondaryHoveredFill : paint::theme::kSetupSecondaryFill);
        paint::stroke_rounded_rect(p, drawn, setup_layout::kButtonRadius,
                                   hovered ? paint::theme::kSetupSecondaryHoveredBorder : kCardBorder);
    }
    if (app.focused == target) {
        using setup_layout::kFocusOutset;
        paint::stroke_rounded_rect(
            p, {r.x - kFocusOutset, r.y - kFocusOutset, r.width + 2 * kFocusOutset, r.height + 2 * kFocusOutset},
            setup_layout::kFocusRadius, kAccent);
    }
    text(p, drawn, label, 15, primary ? paint::theme::kSetupPrimaryLabel : kInk, FontRole::Semibold, FontStyle::Regular,
         Align::Centre);
    // Uses r and not drawn: a region that shrank with the press could lose a pointer resting near
    // the edge.
    app.hit_regions.push_back({target, r.x, r.y, r.width, r.height});
}

void paint_ready_card(Painter& p, float u, const SetupView& view) {
    using namespace setup_layout;
    card(p, {kColumnLeft, kCardTop, u, kReadyCardHeight});
    polyline(p, {{277, 231}, {277, 217}, {285, 217}, {288, 220}, {297, 220}, {297, 231}, {277, 231}}, kAccent, 1.45f);
    text(p, kFolderLabel.at(u), "Installation folder", 15, kInk, FontRole::Semibold);
    text(p, kFolderPath.at(u), view.install_folder, 14, kMuted, FontRole::Text);
    p.fill_rect(kReadyRule.at(u), kLine);
    text(p, kReadyNote.at(u), core::kSystemWords.setup_ready_note, 14, kFaint, FontRole::Text);
}

void paint_installing_card(Painter& p, float u, const SetupApp& app, const SetupView& view) {
    using namespace setup_layout;
    card(p, {kColumnLeft, kCardTop, u, kInstallingCardHeight});
    constexpr int kSteps = static_cast<int>(kStepNames.size());
    // A step past the last is held at the last: with step 4, s is 3 and the fourth row stays
    // current. Otherwise each row would count as done, with none current.
    const int s = std::min<int>(app.phase.step, kSteps - 1);
    // kBarRoom is taken off the column's width before the bars share the rest: u 500 and kBarRoom
    // 60 give bars of 110. The three gaps between the bars come out of that room.
    const float v = (u - kBarRoom) * 0.25f;  // a quarter each
    // 0 done, 1 the current step, 2 still to come.
    const auto state_of = [&](int i) { return i < s ? 0 : (i == s ? 1 : 2); };
    // Both arrays are indexed by state_of, so their order must match its values. With s = 1 the
    // four rows give 0, 1, 2 and 2.
    constexpr std::array<Color, 3> kBar = {paint::theme::kSetupStepDone, kAccent, paint::theme::kSetupStepToCome};
    constexpr std::array<Color, 3> kName = {kMuted, kInk, kFaint};
    for (int i = 0; i < kSteps; ++i) {
        paint::fill_rounded_rect(p, {kBarLeft + static_cast<float>(i) * (kBarGap + v), kBarTop, v, kBarHeight},
                                 kBarRadius, kBar[state_of(i)]);
    }
    // The current step's dot pulses, its alpha between 177 and 255.
    const double wave = std::fabs(std::sin(static_cast<double>(view.elapsed) * 3.0)) * 78.0 + 177.0;
    const auto alpha = static_cast<std::uint32_t>(std::clamp(wave, 0.0, 255.0));
    // The alpha is the colour's top byte, so the accent keeps its lower three bytes and gets a new
    // one in front: 177 becomes 0xB1.
    const Color pulse = (alpha << 24) | (kAccent & 0xffffff);
    for (int i = 0; i < kSteps; ++i) {
        const float z = kStepRowTop + kStepRowPitch * static_cast<float>(i);
        const float y = z + kMarkerOffset;
        // Rules part neighbouring rows, so the first row draws none: three rules for four rows.
        if (i >= 1) p.fill_rect(kStepRule.below(z, u), kLine);
        const Rect marker{kMarkerLeft, y, kMarkerSize, kMarkerSize};
        switch (state_of(i)) {
            case 0:
                paint::fill_rounded_rect(p, marker, kMarkerSize / 2, paint::theme::kSetupDoneBadge);
                // The x values are fixed in the window while y follows the row, so moving
                // kMarkerLeft means moving them too.
                tick(p, 282.38f, y + 11, 285.46f, y + 14.08f, 291.84f, y + 7.7f, paint::theme::kSetupDoneTick);
                break;
            case 1:
                p.stroke_ellipse(marker, paint::theme::kSetupCurrentRing, p.scale());
                p.fill_ellipse({283, y + 7, 8, 8}, pulse);  // the dot, part of the marker's glyph
                break;
            default:
                p.stroke_ellipse(marker, paint::theme::kSetupToComeRing, p.scale());
                break;
        }
        text(p, kStepName.below(z, u), kStepNames[static_cast<std::size_t>(i)], 15, kName[state_of(i)],
             state_of(i) == 1 ? FontRole::Semibold : FontRole::Text);
    }
}

void paint_complete_card(Painter& p, float u, const SetupApp& app, const SetupView& view) {
    using namespace setup_layout;
    const Rect r{kColumnLeft, kCardTop, u, kCompleteCardHeight};
    paint::fill_rounded_gradient(p, r, kCardRadius, paint::theme::kSetupCompleteTop,
                                 paint::theme::kSetupCompleteBottom);
    paint::stroke_rounded_rect(p, r, kCardRadius, paint::theme::kSetupCompleteBorder);
    paint::fill_rounded_rect(p, kCompleteBadge, kCompleteBadge.width / 2, paint::theme::kSetupCompleteBadge);
    tick(p, 283.7f, 225, 287.9f, 229.2f, 296.6f, 220.5f, paint::theme::kSetupDoneTick);
    text(p, kCompleteTitle.at(u), core::kSystemWords.setup_installed_title, 15, kInk, FontRole::Semibold);
    text(p, kCompleteFolder.at(u), view.install_folder, 14, kMuted, FontRole::Text);
    // A launch error adds one line and changes nothing else; the card keeps its complete look.
    if (app.launch_error) text(p, kLaunchError.at(u), *app.launch_error, 14, kErrorText, FontRole::Text);
}

void paint_failed_card(Painter& p, float u, const SetupApp& app) {
    using namespace setup_layout;
    const Rect r{kColumnLeft, kFailedCardTop, u, kFailedCardHeight};
    paint::fill_rounded_rect(p, r, kCardRadius, paint::theme::kSetupFailedFill);
    paint::stroke_rounded_rect(p, r, kCardRadius, paint::theme::kSetupFailedBorder);
    text(p, kFailedIcon, glyph(0xE7BA), 16, paint::theme::kSetupFailedIcon, FontRole::Icon, FontStyle::Regular,
         Align::Centre);
    text(p, kFailedMessage.at(u), app.phase.message, 14, kErrorText, FontRole::Text);
}

// Serves both the Ready and the Failed phase. After a failure the row has its own top and stands
// on a card, which takes the place of the hover fill.
void paint_desktop_row(Painter& p, float u, SetupApp& app) {
    using namespace setup_layout;
    const bool failed = app.phase.kind == SetupPhaseKind::Failed;
    const float c = failed ? kFailedDesktopRowTop : kDesktopRowTop;
    const Rect row{kColumnLeft, c, u, kDesktopRowHeight};
    if (failed) {
        card(p, row);
    } else if (app.hovered == SetupTarget::Desktop) {
        paint::fill_rounded_rect(p, kDesktopHover.at(u), kDesktopHoverRadius, paint::theme::kSetupRowHover);
    }
    const Rect box{kCheckBoxLeft, c + kCheckBoxOffset, kCheckBoxSize, kCheckBoxSize};
    if (app.desktop_shortcut) {
        paint::fill_rounded_rect(p, box, kCheckBoxRadius, kAccent);
        paint::stroke_rounded_rect(p, box, kCheckBoxRadius, paint::theme::kSetupCheckedBorder);
        // The same tick as in the step rows, with y = c + 19: c + 30 is y + 11, c + 33.08 is y +
        // 14.08 and c + 26.7 is y + 7.7.
        tick(p, 282.38f, c + 30, 285.46f, c + 33.08f, 291.84f, c + 26.7f, paint::theme::kSetupCheckedTick);
    } else {
        paint::fill_rounded_rect(p, box, kCheckBoxRadius, paint::theme::kSetupUncheckedFill);
        paint::stroke_rounded_rect(p, box, kCheckBoxRadius, paint::theme::kSetupUncheckedBorder);
    }
    text(p, kDesktopLabel.below(c, u), "Add a desktop shortcut", 15, kInk, FontRole::Semibold);
    if (app.focused == SetupTarget::Desktop) {
        const Rect ring{row.x - kDesktopFocusOutset, row.y - kDesktopFocusOutset, row.width + 2 * kDesktopFocusOutset,
                        row.height + 2 * kDesktopFocusOutset};
        paint::stroke_rounded_rect(p, ring, kDesktopFocusRadius, kAccent);
    }
    // The whole row is the target, label included, and not just the box.
    app.hit_regions.push_back({SetupTarget::Desktop, row.x, row.y, row.width, row.height});
}

// Each phase paints its own buttons, and painting one is what records its target. While installing
// there is just a note, so the footer offers no target at all.
void paint_footer(Painter& p, float w, float h, float u, SetupApp& app) {
    using namespace setup_layout;
    switch (app.phase.kind) {
        case SetupPhaseKind::Ready:
        case SetupPhaseKind::Failed:
            paint_setup_button(p, app, footer_button(w, h, kCancelButton), "Cancel", SetupTarget::Close, false);
            paint_setup_button(p, app, footer_button(w, h, kInstallButton),
                               app.phase.kind == SetupPhaseKind::Ready ? "Install" : "Retry", SetupTarget::Install,
                               true);
            return;
        case SetupPhaseKind::Installing:
            text(p, {kColumnLeft, h - kButtonRowOffset, u, kButtonHeight},
                 "You can minimize Setup while installation finishes.", 13, kFaint, FontRole::Text);
            return;
        case SetupPhaseKind::Complete:
            // Done is the secondary button beside Open, and the primary one when it stands alone.
            if (app.offer_open) {
                paint_setup_button(p, app, footer_button(w, h, kDoneBesideOpenButton), "Done", SetupTarget::Close,
                                   false);
                paint_setup_button(p, app, footer_button(w, h, kOpenButton), "Open Companion", SetupTarget::Open, true);
            } else {
                paint_setup_button(p, app, footer_button(w, h, kDoneButton), "Done", SetupTarget::Close, true);
            }
            return;
    }
}

// The two glyphs have no focus ring; focus shows as the same fill as hovering.
void paint_title_glyphs(Painter& p, float w, SetupApp& app) {
    const Rect minimize = title_glyph(w, setup_layout::kMinimizeGlyph);
    if (app.hovered == SetupTarget::Minimize || app.focused == SetupTarget::Minimize)
        paint::fill_rounded_rect(p, minimize, setup_layout::kTitleGlyphRadius, paint::theme::kSetupGlyphHover);
    text(p, minimize, glyph(0xE921), 11, kInk, FontRole::Icon, FontStyle::Regular, Align::Centre);
    app.hit_regions.push_back({SetupTarget::Minimize, minimize.x, minimize.y, minimize.width, minimize.height});

    const Rect close = title_glyph(w, setup_layout::kCloseGlyph);
    // While the job runs the close glyph is drawn in its disabled colour, and the return comes
    // before its region is recorded, so it is no target. Minimize was recorded above and stays
    // one.
    if (app.phase.kind == SetupPhaseKind::Installing) {
        text(p, close, glyph(0xE8BB), 11, paint::theme::kSetupGlyphDisabled, FontRole::Icon, FontStyle::Regular,
             Align::Centre);
        return;
    }
    if (app.hovered == SetupTarget::TitleClose || app.focused == SetupTarget::TitleClose)
        paint::fill_rounded_rect(p, close, setup_layout::kTitleGlyphRadius, paint::theme::kSetupCloseHover);
    text(p, close, glyph(0xE8BB), 11, kInk, FontRole::Icon, FontStyle::Regular, Align::Centre);
    app.hit_regions.push_back({SetupTarget::TitleClose, close.x, close.y, close.width, close.height});
}

struct Heading {
    const char* heading;
    const char* subheading;
};

Heading heading_for(const SetupApp& app, const SetupView& view) {
    switch (app.phase.kind) {
        case SetupPhaseKind::Ready:
            if (view.installed) return {"Update or repair", core::kSystemWords.setup_update_note};
            return {"Install Ostrel Companion", core::kSystemWords.setup_install_note};
        case SetupPhaseKind::Installing:
            return {"Installing", "Keep Setup open while the companion is installed."};
        case SetupPhaseKind::Complete:
            return {"Installation complete", core::kSystemWords.setup_complete_note};
        case SetupPhaseKind::Failed:
            return {"Setup couldn\u2019t finish", "Review the details, then retry with the same options."};
    }
    // Reached only with a value outside the four phases. The switch has no default, so a compiler
    // can point out a phase added later.
    return {"", ""};
}

}  // namespace

SetupView make_setup_view(const SetupApp& app, platform::Instant now) {
    SetupView view;
    const auto home = platform::env_var("HOME");
    std::optional<std::filesystem::path> home_path;
    // Only an absolute HOME is taken, since a relative one could not be matched with the install
    // folder. Without one, the folder is not shortened to "~".
    if (home && !home->empty() && home->front() == '/') home_path = *home;
    view.install_folder = display_install_folder(app.paths.installed_exe.parent_path(), home_path);
    std::error_code ec;
    // With an error_code the check does not throw: a path that cannot be examined counts as not
    // installed.
    view.installed = std::filesystem::is_regular_file(app.paths.installed_exe, ec);
    // A time no later than the start leaves elapsed at its initial value, so it is not set to a
    // negative number.
    if (now > app.install_start) view.elapsed = std::chrono::duration<float>(now - app.install_start).count();
    return view;
}

// Paints from back to front: backdrop, side panel, title bar, heading, the phase's card, the
// footer, and last the title glyphs, which lie on the title bar. w and h are in layout units, and
// so are the hit regions recorded on the way.
void paint_setup(Painter& p, float w, float h, SetupApp& app, const SetupView& view) {
    using namespace setup_layout;
    // Cleared before anything is drawn: the helpers only append, so regions of an earlier phase
    // would remain and the list would grow with each frame.
    app.hit_regions.clear();
    const float u = column_width(w);
    p.fill_rect({0, 0, w, h}, paint::theme::kSetupBase);
    // A pixel past every edge, so the gradient's rounded corners lie outside
    // the window.
    paint::fill_rounded_gradient(p, {-1, -1, w + 2, h + 2}, 1, paint::theme::kSetupBackdropTop,
                                 paint::theme::kSetupBase);
    paint::fill_glow(p, {w - kGlowFromRight, kGlowTop, kGlowWidth, kGlowHeight}, paint::theme::kSetupGlow);

    // The rules here and under the title bar are a pixel wide.
    const Rect side{0, kTitleBarHeight, kSidePanelWidth, h - kTitleBarHeight};
    paint::fill_rounded_gradient(p, side, kSidePanelRadius, paint::theme::kSetupSideTop,
                                 paint::theme::kSetupSideBottom);
    p.fill_rect({kSidePanelWidth - 1, kTitleBarHeight, 1, h - kTitleBarHeight}, kLine);
    paint::draw_setup_emblem(p, side, kSidePanelRadius);
    text(p, kProductName, "Ostrel Zozovazi", 22, kInk, FontRole::Display, FontStyle::Bold, Align::Centre);
    text(p, kProductVersion, "Version 1.3.1", 14, kAccent, FontRole::Text, FontStyle::Regular, Align::Centre);
    // This rule and the note below are measured from h, so they keep their distance to the bottom
    // edge, while the product name and version have fixed places.
    p.fill_rect({kSideRuleLeft, h - kSideRuleOffset, kSideRuleWidth, 1}, kLine);
    text(p, {kSideNoteLeft, h - kSideNoteOffset, kSideNoteWidth, kSideNoteHeight}, "Keeps clips and settings", 13,
         kMuted, FontRole::Text, FontStyle::Regular, Align::Centre);

    p.fill_rect({0, 0, w, kTitleBarHeight}, paint::theme::kTitleBarFill);
    p.fill_rect({0, kTitleBarHeight - 1, w, 1}, kLine);
    paint::draw_artwork(p, paint::Artwork::Emblem, kTitleEmblem);
    text(p, kTitleText, kSetupTitle, 14, kInk, FontRole::Semibold);

    const Heading heading = heading_for(app, view);
    // Starts three units further left and is three wider, so its right edge stays at kColumnLeft +
    // u like that of the subheading.
    text(p, {kColumnLeft - 3, kHeadingTop, u + 3, kHeadingHeight}, heading.heading, 38, kInk, FontRole::Display,
         FontStyle::Bold);
    text(p, {kColumnLeft, kSubheadingTop, u, kSubheadingHeight}, heading.subheading, 15, kMuted, FontRole::Text);

    switch (app.phase.kind) {
        case SetupPhaseKind::Ready:
            paint_ready_card(p, u, view);
            paint_desktop_row(p, u, app);
            break;
        case SetupPhaseKind::Installing:
            paint_installing_card(p, u, app, view);
            break;
        case SetupPhaseKind::Complete:
            paint_complete_card(p, u, app, view);
            break;
        case SetupPhaseKind::Failed:
            paint_failed_card(p, u, app);
            paint_desktop_row(p, u, app);
            break;
    }

    // The footer's fill must come before paint_footer, or it would cover the buttons.
    p.fill_rect({kSidePanelWidth, h - kFooterHeight, w - kSidePanelWidth, kFooterHeight}, paint::theme::kSetupFooter);
    p.fill_rect({kSidePanelWidth, h - kFooterHeight, w - kSidePanelWidth, 1}, kLine);
    paint_footer(p, w, h, u, app);
    paint_title_glyphs(p, w, app);
}

// The sizes are in pixels, and scale must be above zero, as the layout size is the pixel size
// divided by it: 1440 pixels at scale 1.5 are 960 units. The app is not const, because painting
// records the hit regions in it.
core::Result<paint::Surface> render_setup_window(paint::GraphicsResources& resources, int device_width,
                                                 int device_height, float scale, SetupApp& app, const SetupView& view) {
    auto surface = paint::create_surface(device_width, device_height);
    if (!surface) return surface.take_error();
    {
        auto painter = paint::begin_painting(*surface, resources, scale);
        if (!painter) return painter.take_error();
        paint_setup(*painter, static_cast<float>(device_width) / scale, static_cast<float>(device_height) / scale, app,
                    view);
        // Painting is ended here and the painter destroyed with the block, both before the surface
        // is handed to the caller.
        painter->end();
    }
    return surface;
}

// Gives a short ASCII path as it is. A longer one, or one with other characters, is shortened when
// its last two names are those of the install folder, and is otherwise shown whole.
std::string display_install_folder(const std::filesystem::path& folder,
                                   const std::optional<std::filesystem::path>& home) {
    const std::string raw = platform::path_to_utf8(folder);
    std::string shown;
    // Decodes and writes back one character at a time; next_utf8_char moves pos on, which is what
    // ends the loop.
    for (std::size_t pos = 0; pos < raw.size();) platform::append_utf8(shown, platform::next_utf8_char(raw, pos));
    const bool ascii =
        std::all_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // In ASCII a byte is a character, so size() serves as the length: 52 still fits and 53 does
    // not. A short path with other characters goes on to the steps below.
    if (shown.size() <= 52 && ascii) return shown;
    const bool ours = folder.filename() == kInstallFolder && folder.parent_path().filename() == kProgramsFolder;
#ifdef _WIN32
    // Windows names the folder by the variable every member can paste.
    (void)home;
    return ours ? "%LOCALAPPDATA%\\Programs\\Ostrel Companion" : shown;
#else
    if (!ours || !home || home->empty()) return shown;
    // The home folder as "~", so the tail that says where it is stays in view.
    const std::filesystem::path relative = folder.lexically_relative(*home);
    // Paths without a relation give an empty result, and a folder outside home one that starts
    // with "..". With home /home/member, /home/members/x becomes ../members/x and is shown whole,
    // so a shared beginning of the text is not enough; /home/member/a/b becomes a/b and goes on.
    if (relative.empty() || *relative.begin() == "..") return shown;
    std::string tail;
    const std::string rel = platform::path_to_utf8(relative);
    for (std::size_t pos = 0; pos < rel.size();) platform::append_utf8(tail, platform::next_utf8_char(rel, pos));
    return "~/" + tail;
#endif
}

}  // namespace installer
