/*
 * Paints the named pictures and renders any one of them into a surface. Each paint function here
 * works in logical pixels with literal coordinates, and kScenes gives it a name and a size that
 * must agree with them. all_scenes joins kScenes with the tables of the other scene files once,
 * and find_scene searches that joined list. render_scene then makes a surface at the wanted scale,
 * opens a painter on it, points g_sample_png at the cached picture from sample_png and calls the
 * scene's paint function. Without that pointer paint_overview leaves out its thumbnails.
 */
#include "scenes.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "config_ui/overlay_widget.h"
#include "main_frame_scenes.h"
#include "paint/artwork.h"
#include "paint/icon_glyphs.h"
#include "paint/png.h"
#include "paint/primitives.h"

namespace snapshot {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Painter;
using paint::Rect;

namespace {

constexpr paint::Color kInk = 0xfff0f5fc;
constexpr paint::Color kMuted = 0xffbdcbd9;
constexpr paint::Color kAccent = 0xffabe3f5;

// Encodes one code point as one, two or three bytes, so callers must stay at or below U+FFFF. The
// icon identifiers take the last branch: 0xE9D2 gives EE from its top four bits, A7 from the
// middle six and 92 from the low six.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Scene paint functions take nothing but a painter, so the picture for the thumbnails reaches
// paint_overview through this pointer. render_scene sets it before each paint. It points at the
// static vector inside sample_png, is not owned here and stays valid between renders.
const std::vector<std::uint8_t>* g_sample_png = nullptr;

// A window-sized picture with every primitive in the proportions a page
// uses them: the benchmark's frame.
void paint_overview(Painter& p) {
    // Later calls paint over earlier ones, so the background and its glow come first and each card
    // comes before its contents. The literal 1020 by 690 must match the "overview" row of kScenes,
    // because the surface takes its size from that row.
    p.fill_rect({0, 0, 1020, 690}, 0xff0e161e);
    paint::fill_glow(p, {640, -220, 620, 520}, 0x3336a0b0);

    // Sidebar.
    p.fill_rect({0, 0, 212, 690}, 0xff111c26);
    p.draw_line(212, 0, 212, 690, 0xff22313f);
    paint::draw_artwork(p, paint::Artwork::Emblem, {18, 16, 44, 44});
    paint::draw_text(p, {70, 16, 136, 24}, "Ostrel Companion", 15, kInk, FontStyle::Regular, Align::Left,
                     FontRole::Semibold);
    paint::draw_text(p, {70, 38, 136, 20}, "Trainer tools", 12, kMuted, FontStyle::Regular, Align::Left,
                     FontRole::Text);
    struct Nav {
        char32_t icon;
        const char* label;
    };
    static constexpr Nav kNav[] = {{0xE9D2, "Trainer view"},      {0xE7BE, "Cadet Training"},  {0xE8F1, "Training"},
                                   {0xE77B, "Personnel Actions"}, {0xE81C, "Recent actions"},  {0xE714, "Recorder"},
                                   {0xE8B2, "Recordings"},        {0xE90B, "Recording Studio"}};
    // The count must equal the number of kNav entries. Rows are 42 apart and 36 high, so the last
    // one starts at 84 + 7 * 42 = 378 and ends at 414, well above the Settings row at 640. Row 1
    // stands for the selected page and gets the filled background, the accent icon and the
    // semibold label.
    for (int i = 0; i < 8; ++i) {
        const float y = 84.0f + i * 42.0f;
        if (i == 1) paint::fill_rounded_rect(p, {10, y, 192, 36}, 8, 0xff1d2c3a);
        paint::draw_text(p, {18, y, 26, 36}, utf8(kNav[i].icon), 16, i == 1 ? kAccent : kMuted, FontStyle::Regular,
                         Align::Centre, FontRole::Icon);
        paint::draw_text(p, {52, y, 150, 36}, kNav[i].label, 14, i == 1 ? kInk : kMuted, FontStyle::Regular,
                         Align::Left, i == 1 ? FontRole::Semibold : FontRole::Text);
    }
    paint::draw_text(p, {18, 640, 26, 36}, utf8(0xE713), 16, kMuted, FontStyle::Regular, Align::Centre, FontRole::Icon);
    paint::draw_text(p, {52, 640, 150, 36}, "Settings", 14, kMuted, FontStyle::Regular, Align::Left, FontRole::Text);

    // Window buttons.
    static constexpr char32_t kButtons[] = {0xE921, 0xE922, 0xE8BB};
    // The buttons start at x = 881, 925 and 969, each 42 wide with a gap of 2, so the last ends at
    // 1011. Its red fill shows the third button in a highlighted state.
    for (int i = 0; i < 3; ++i) {
        const float x = 1020.0f - 139 + 44 * i;
        if (i == 2) paint::fill_rounded_rect(p, {x, 5, 42, 38}, 8, 0xff853d3b);
        paint::draw_text(p, {x, 5, 42, 38}, utf8(kButtons[i]), 11, kInk, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
    }

    // Header.
    paint::draw_bureau_badge(p, {232, 52, 68, 68}, 1, 1.0f);
    paint::draw_text_auto_font(p, {314, 54, 440, 38}, "Cadet training", 28, kInk, FontStyle::Bold, Align::Left);
    paint::draw_text(p, {314, 92, 440, 24}, "Record a cadet's first training with evidence from the game.", 14, kMuted,
                     FontStyle::Regular, Align::Left, FontRole::Text);

    // Figure cards.
    struct Stat {
        const char* caption;
        const char* value;
        char32_t note;
        paint::Color accent;
    };
    static constexpr Stat kStats[] = {{"CLIP LIMIT", "10 minutes", 0xE823, 0xfff0f5fc},
                                      {"VIDEO OUTPUT", "Up to 720p", 0xE7F4, 0xffabe3f5},
                                      {"CAPTURE TOOLS", "Ready", 0xE90F, 0xff53dfab},
                                      {"CLIP STORAGE", "Available", 0xE8B7, 0xff53dfab}};
    // Width of one card: from the window's 1020 come off the left edge at 232, the right margin of
    // 20 and three gaps of 8, which leaves 744, or 186 for each of four cards. They start at 232,
    // 426, 620 and 814, and the last ends at 1000, level with the side card below.
    const float c = (1020.0f - 232 - 20 - 24) / 4;
    for (int i = 0; i < 4; ++i)
        paint::draw_stat_card(p, {232 + i * (c + 8), 136, c, 79}, kStats[i].caption, kStats[i].value,
                              utf8(kStats[i].note), kStats[i].accent, 23);

    // A list card.
    paint::draw_card(p, {232, 231, 520, 420}, 12);
    paint::draw_text(p, {250, 243, 300, 26}, "Recordings on this PC", 15, kInk, FontStyle::Regular, Align::Left,
                     FontRole::Semibold);
    static constexpr const char* kTitles[] = {
        "Cadet Vorn - first patrol and radio discipline",
        "Drill review, squad B",
        "Marksmanship qualification at the northern range with two instructors present",
        "Vehicle checkout",
        "Night exercise",
        "Briefing room: rules of engagement refresher"};
    // A constant instant instead of the current time, so the details line under each title does
    // not change from run to run.
    const auto recorded = core::SystemTime(std::chrono::seconds(1772719620));
    for (int i = 0; i < 6; ++i) {
        // Six rows of 52 at a step of 60 run from 279 to 631 and stay inside the card, which ends
        // at 651. A seventh would end at 691, past both the card and the picture.
        const float y = 279.0f + i * 60.0f;
        paint::fill_rounded_rect(p, {244, y, 496, 52}, 8, i == 0 ? 0xff1d2c3a : 0xff17222c);
        // The null test lets the function paint without render_scene having run; the rows then
        // simply have no thumbnail. Keep asks for the PNG to be cached, which suits the same bytes
        // being drawn six times in a frame.
        if (g_sample_png) paint::draw_png_fitted(p, {252, y + 6, 72, 40}, *g_sample_png, paint::PngCaching::Keep);
        paint::draw_text(p, {336, y + 4, 360, 24}, kTitles[i], 14, kInk, FontStyle::Regular, Align::Left,
                         FontRole::Semibold);
        // Sizes grow by 12.5 MiB a row, from 13,107,200 bytes to six times that, 75 MiB, and the
        // last argument alternates, so the rows show different details.
        paint::draw_text(p, {336, y + 26, 360, 20},
                         paint::format_clip_details(recorded, 13'107'200ull * (i + 1), i % 2 == 0), 12, kMuted,
                         FontStyle::Regular, Align::Left, FontRole::Text);
        paint::draw_text(p, {708, y + 7, 22, 38}, utf8(0xE76C), 13, kMuted, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
    }

    // A side card with a watermark, a paragraph and two buttons.
    paint::draw_card(p, {764, 231, 236, 420}, 12);
    {
        // The badge reaches x = 1050 while the card ends at 1000, so the clip to the card's own
        // rounded outline cuts off the overhang. The braces end the saved state before the texts
        // below, which keeps the clip to the watermark alone.
        auto saved = p.save_state();
        p.clip_rounded_rect({764, 231, 236, 420}, 12);
        paint::draw_bureau_badge(p, {830, 420, 220, 220}, 0, 0.12f);
    }
    paint::draw_text(p, {780, 243, 204, 26}, "Evidence", 15, kInk, FontStyle::Regular, Align::Left, FontRole::Semibold);
    paint::draw_text(p, {780, 272, 204, 120},
                     "Attach up to five clips to the report. Each clip is checked, trimmed and uploaded in verified "
                     "chunks, and an interrupted upload resumes where it stopped.",
                     13, kMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    paint::draw_text(p, {780, 404, 24, 30}, utf8(0xE946), 15, kAccent, FontStyle::Regular, Align::Centre,
                     FontRole::Icon);
    paint::draw_text(p, {808, 404, 176, 30}, "2 of 5 clips attached", 13, kAccent, FontStyle::Regular, Align::Left,
                     FontRole::Text);
    paint::fill_rounded_gradient(p, {780, 550, 204, 38}, 8, 0xff2f8f9d, 0xff1f5e73);
    paint::draw_text(p, {780, 550, 204, 38}, "Start recording", 14, kInk, FontStyle::Regular, Align::Centre,
                     FontRole::Semibold);
    paint::stroke_rounded_rect(p, {780, 598, 204, 38}, 8, 0xff41556a);
    paint::draw_text(p, {780, 598, 204, 38}, "Open clips folder", 14, kInk, FontStyle::Regular, Align::Centre,
                     FontRole::Text);

    // Status line.
    paint::draw_text(p, {232, 660, 760, 24}, "Signed in as Cadet Instructor Harrow. Draft saved.", 12, kMuted,
                     FontStyle::Regular, Align::Left, FontRole::Text);
}

// The three emblems share a bottom edge at 280, because each is placed at 280 minus its size. They
// start at x = 20, 88 and 204, and the largest ends at 404, just left of the badges at 420. The
// badge columns differ in the variant, the rows in opacity.
void paint_artwork(Painter& p) {
    p.fill_rect({0, 0, 720, 300}, 0xff0e161e);
    const float sizes[3] = {48, 96, 200};
    float x = 20;
    for (float s : sizes) {
        paint::draw_artwork(p, paint::Artwork::Emblem, {x, 280 - s, s, s});
        x += s + 20;
    }
    paint::draw_bureau_badge(p, {420, 20, 130, 130}, 1, 1.0f);
    paint::draw_bureau_badge(p, {570, 20, 130, 130}, 0, 1.0f);
    paint::draw_bureau_badge(p, {420, 160, 130, 130}, 1, 0.4f);
    paint::draw_bureau_badge(p, {570, 160, 130, 130}, 0, 0.4f);
}

// Lays the glyph table out in three columns 248 apart and rows 50 apart, so entry 4 lands at x =
// 264, y = 62. The height of 520 holds ten whole rows, or 30 glyphs; a longer table needs a
// greater height both in the fill here and in the kScenes row.
void paint_icons(Painter& p) {
    p.fill_rect({0, 0, 760, 520}, 0xff0e161e);
    int i = 0;
    for (const paint::IconGlyph& glyph : paint::icon_glyph_table()) {
        const float x = 16.0f + (i % 3) * 248.0f;
        const float y = 12.0f + (i / 3) * 50.0f;
        paint::fill_rounded_rect(p, {x, y, 40, 40}, 8, 0xff1d2c3a);
        paint::draw_text(p, {x, y, 40, 40}, utf8(glyph.id), 20, kAccent, FontStyle::Regular, Align::Centre,
                         FontRole::Icon);
        // Sixteen characters are ample: "U+" with at most eight hexadecimal digits and the
        // terminator takes eleven.
        char id[16];
        std::snprintf(id, sizeof id, "U+%04X", static_cast<unsigned>(glyph.id));
        paint::draw_text(p, {x + 48, y, 196, 20}, id, 12, kInk, FontStyle::Regular, Align::Left, FontRole::Semibold);
        paint::draw_text(p, {x + 48, y + 20, 196, 20}, std::string(glyph.meaning), 12, kMuted, FontStyle::Regular,
                         Align::Left, FontRole::Text);
        ++i;
    }
}

void paint_text(Painter& p) {
    p.fill_rect({0, 0, 640, 420}, 0xff0e161e);
    const char* longer = "A text that is far too long for its box and must end in an ellipsis";
    const Rect boxes[] = {{20, 20, 280, 40}, {20, 80, 280, 48}, {20, 150, 280, 100}, {340, 20, 280, 40}};
    // The boxes are filled before any text is drawn, which makes their bounds visible: text that
    // ran over an edge or sat off centre would show against the fill.
    for (const Rect& r : boxes) p.fill_rect(r, 0xff17222c);
    paint::draw_text(p, boxes[0], longer, 16, kInk, FontStyle::Regular, Align::Left, FontRole::Text);
    paint::draw_text(p, boxes[1], longer, 16, kInk, FontStyle::Regular, Align::Left, FontRole::Text);
    paint::draw_text(p, boxes[2], std::string(longer) + ", wrapped onto the lines that fit. " + longer, 16, kInk,
                     FontStyle::Regular, Align::Left, FontRole::Text);
    paint::draw_text(p, boxes[3], "Centred", 16, kAccent, FontStyle::Regular, Align::Centre, FontRole::Semibold);
    paint::draw_text_auto_font(p, {340, 80, 280, 40}, "Display 28 px", 28, kInk, FontStyle::Bold, Align::Left);
    paint::draw_text_auto_font(p, {340, 130, 280, 30}, "Size 10 raised to 12 semibold", 10, kInk, FontStyle::Regular,
                               Align::Left);
    paint::draw_text(p, {340, 170, 280, 30}, "Bold text family", 14, kInk, FontStyle::Bold, Align::Left,
                     FontRole::Text);
    paint::draw_text(p, {340, 210, 280, 30}, "Ostrel Companion \u2014 Cadet training \u00B7 \u201Cquoted\u201D", 14,
                     kInk, FontStyle::Regular, Align::Left, FontRole::Text);
    paint::draw_card(p, {20, 270, 300, 130}, 12);
    // These cards are 150 and 130 wide against 186 in the overview, so the same card layout is
    // also seen in tighter space.
    paint::draw_stat_card(p, {340, 270, 150, 79}, "NO NOTE", "150", utf8(0xE7F4), kAccent, 23);
    paint::draw_stat_card(p, {500, 270, 130, 79}, "ON THIS PC", "12", utf8(0xE7F4), kInk, 23);
}

// The panel is 225 wide in a picture of 240, which leaves a strip of 15 where its rounded right
// corners show against the darker background. The gradient and the emblem are given the same
// rectangle and radius, so change them together.
void paint_setup_emblem(Painter& p) {
    p.fill_rect({0, 0, 240, 420}, 0xff0b1319);
    paint::fill_rounded_gradient(p, {0, 0, 225, 420}, 12, 0xff13222c, 0xff0d171e);
    paint::draw_setup_emblem(p, {0, 0, 225, 420}, 12);
}

// Rows that give no kind are Screen, the default in Scene, so a new demonstration must say so
// itself. A width or height here has to change along with the coordinates in its paint function.
// The lambda in the overlay row must stay without captures, or it could not convert to the plain
// function pointer.
constexpr Scene kScenes[] = {
    {"overview", "a window-sized picture with every primitive (the benchmark's frame)", 1020, 690, paint_overview,
     SceneKind::Demonstration},
    {"artwork", "the emblem at three sizes and both bureau badges, plain and faded", 720, 300, paint_artwork,
     SceneKind::Demonstration},
    {"icons", "every icon of the glyph table with its identifier", 760, 520, paint_icons, SceneKind::Demonstration},
    {"text", "text layout: ellipsis, wrapping, centring, font choice, cards", 640, 420, paint_text,
     SceneKind::Demonstration},
    {"setup-emblem", "the setup window's emblem panel", 240, 420, paint_setup_emblem},
    {"overlay-widgets",
     "the three overlay widgets: main overlay texts (the trainer's grown for them, one wrapping its next check), "
     "timer states with the pulse ring, guide",
     720, 336,
     [](Painter& p) {
         using config_ui::OverlayWidget;
         p.fill_rect({0, 0, 720, 336}, 0xff2b3a2f);
         paint::fill_glow(p, {300, -120, 420, 300}, 0x5573a0c8);
         // Each widget at the size it takes for its text, as the layers show it.
         const auto widget = [&p](float x, float y, OverlayWidget kind, std::string_view text, bool active) {
             // The size is measured with the same painter that then draws, and the rectangle is
             // passed at exactly that size. A longer text therefore makes a larger widget, which
             // can run into its neighbour, as the positions below are fixed.
             const auto size = config_ui::overlay_widget_size(p, kind, text);
             config_ui::draw_overlay_widget(p, {x, y, size.width, size.height}, size.width, size.height, kind, text,
                                            active);
         };
         widget(16, 16, OverlayWidget::MainOverlay, "Ostrel", false);
         widget(216, 16, OverlayWidget::MainOverlay, "Recording", false);
         widget(416, 16, OverlayWidget::MainOverlay, "TRAINER \u00B7 2/5 CHECKS\nConfirm the cadet's callsign", false);
         widget(16, 80, OverlayWidget::RecordingTimer, "REC  01:05", true);
         {
             // The ring call takes no position, so the origin is moved to the corner of the timer
             // just drawn at 16, 80. The block must close before the next widget: those use
             // coordinates of the whole picture and would otherwise shift by 16 and 80.
             auto saved = p.save_state();
             p.translate(16, 80);
             config_ui::draw_overlay_pulse_ring(p, 6);
         }
         widget(180, 80, OverlayWidget::RecordingTimer, "Starting", true);
         widget(344, 80, OverlayWidget::RecordingTimer, "Saving", false);
         widget(16, 144, OverlayWidget::ShortcutGuide,
                "Record    Ctrl+Shift+F9\nOverlay    Ctrl+Shift+F10\nWorkspace    Unavailable\n"
                "Mark    Unassigned\nFifth line    F5\nSixth line    F6",
                false);
         // Covers a line with no keys, a carriage return before the line break and a break at the
         // very end of the text.
         widget(290, 144, OverlayWidget::ShortcutGuide, "A line without keys\r\nOverlay    Disabled\n", false);
         widget(16, 268, OverlayWidget::MainOverlay,
                "TRAINER \u00B7 12/14 CHECKS\nChain of command explained and read back by the cadet (required)", false);
         widget(380, 268, OverlayWidget::MainOverlay, "TRAINER \u00B7 14/14 CHECKS\nOpen Trainer view", false);
     }},
    {"main-landing", "main window signed out: the landing view with the sign-in button", 1020, 690, paint_main_landing},
    {"main-recorder", "main window, Recorder page, ready, with resume cards", 1020, 690, paint_main_recorder},
    {"main-recorder-recording", "main window, Recorder page while recording", 1020, 690, paint_main_recorder_recording},
    {"main-recorder-given-back", "main window, Recorder page with a report given back beside a draft of its kind", 1020,
     690, paint_main_recorder_given_back},
    {"main-recorder-several-given-back",
     "main window, Recorder page with three given-back reports, an unreadable one and a draft: one card of each kind",
     1020, 690, paint_main_recorder_several_given_back},
    {"main-recordings", "main window, Recordings page, clips on this PC", 1020, 690, paint_main_recordings},
    {"main-recordings-panel", "main window, Recordings page, panel archive tab", 1020, 690,
     paint_main_recordings_panel},
    {"main-recent-actions", "main window, Recent actions page with entries", 1020, 690, paint_main_recent_actions},
    {"main-recent-actions-empty", "main window, Recent actions page with nothing saved yet", 1020, 690,
     paint_main_recent_actions_empty},
    {"main-palette", "main window with the command palette filtered by \"rec\"", 1020, 690, paint_main_palette},
    {"main-confirmation", "main window with the discard-clip confirmation", 1020, 690, paint_main_confirmation},
    {"main-cancel-upload", "main window with the evidence-upload cancel confirmation", 1020, 690,
     paint_main_cancel_upload},
    {"main-cancel-upload-nothing-back",
     "main window with the cancel confirmation of an upload that keeps no copy of its report", 1020, 690,
     paint_main_cancel_upload_nothing_back},
    {"main-cancel-refused-upload", "main window with the cancel confirmation of a report the panel refused", 1020, 690,
     paint_main_cancel_refused_upload},
    {"main-keep-given-back", "main window asking which report keeps the cadet training draft place", 1020, 690,
     paint_main_keep_given_back},
    {"main-discard-unreadable-given-back", "main window asking to discard a given-back report whose file does not load",
     1020, 690, paint_main_discard_unreadable_given_back},
    {"main-update-card", "main window with the update card", 1020, 690, paint_main_update_card},
    {"main-workspace", "the in-game workspace frame (quick access card, workspace header)", 1020, 690,
     paint_main_workspace},
};

}  // namespace

std::span<const Scene> all_scenes() {
    // Built on the first call and never changed afterwards, so the returned span and the pointers
    // from find_scene stay valid until the program ends. The rows of kScenes come first, then the
    // other tables in the order listed; a new scene file appears nowhere until its function is
    // added to that list.
    static const std::vector<Scene> scenes = [] {
        std::vector<Scene> all(std::begin(kScenes), std::end(kScenes));
        for (std::span<const Scene> more : {report_scenes(), home_scenes(), signature_scenes(), settings_scenes(),
                                            setup_scenes(), studio_scenes(), review_scenes()})
            all.insert(all.end(), more.begin(), more.end());
        return all;
    }();
    return scenes;
}

// Compares whole names, case included, and returns null when none fits. The first match wins, so a
// name used twice hides the later scene, even across files.
const Scene* find_scene(std::string_view name) {
    for (const Scene& scene : all_scenes())
        if (scene.name == name) return &scene;
    return nullptr;
}

const std::vector<std::uint8_t>& sample_png() {
    // The picture is painted and encoded once. If any step fails, the empty vector is what gets
    // kept, and later calls return it without trying again, so callers must be ready for no bytes.
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out;
        // Uses graphics resources of its own, so the picture can be had without a render_scene
        // call and at a fixed scale of 1.
        auto resources = paint::init_graphics_resources();
        if (!resources) return out;
        auto surface = paint::create_surface(160, 90);
        if (!surface) return out;
        {
            // The painter lives only in this block, so painting has ended by the time encode_png
            // reads the surface.
            auto painter = paint::begin_painting(*surface, *resources, 1.0f);
            if (!painter) return out;
            paint::fill_rounded_gradient(*painter, {0, 0, 160, 90}, 1, 0xff3a6f8f, 0xff1b2a38);
            paint::fill_glow(*painter, {90, -20, 100, 80}, 0xccffe2a0);
            painter->fill_rect({0, 62, 160, 28}, 0xff2d4a2f);
            painter->fill_ellipse({30, 40, 22, 22}, 0xffd0d6dc);
        }
        auto encoded = paint::encode_png(*surface);
        if (encoded) out = std::move(*encoded);
        return out;
    }();
    return bytes;
}

core::Result<paint::Surface> render_scene(const Scene& scene, paint::GraphicsResources& resources, float scale,
                                          std::vector<paint::DrawnText>* drawn) {
    // Each side is rounded separately, with halves going up: at a scale of 1.25, 1020 by 690
    // becomes 1275 by 863, from 862.5.
    auto surface = paint::create_surface(static_cast<std::int32_t>(std::lround(scene.width * scale)),
                                         static_cast<std::int32_t>(std::lround(scene.height * scale)));
    if (!surface) return surface.take_error();
    {
        auto painter = paint::begin_painting(*surface, resources, scale);
        if (!painter) return painter.take_error();
        // Set after the painter is open and before the scene paints. The first call paints the
        // sample on a separate surface; later ones only fetch the stored bytes.
        g_sample_png = &sample_png();
        // Keeping texts has to be switched on before painting, and the list is read while the
        // painter still exists. When the surface or the painter fails, the function returns
        // earlier and leaves the caller's vector untouched.
        if (drawn) painter->keep_drawn_texts();
        scene.paint(*painter);
        if (drawn) *drawn = painter->drawn_texts();
    }
    // The painter is gone by now, so the finished surface can be moved out to the caller.
    return std::move(surface).value();
}

}  // namespace snapshot
