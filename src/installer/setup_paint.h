#pragma once
// Painting the setup window: every frame whole, with the shared painter,
// recording the hit regions the next input is tested against.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "installer/setup_window.h"
#include "paint/painter.h"
#include "paint/surface.h"

namespace installer {

// The setup window's geometry in logical pixels: a title bar across the
// top, the emblem panel on the left, and the page column right of it with
// its heading, one card and the footer's buttons right-aligned.
namespace setup_layout {
inline constexpr float kTitleBarHeight = 45;
inline constexpr float kSidePanelWidth = 225;
inline constexpr float kColumnLeft = 258;
inline constexpr float kColumnRightMargin = 28;
inline constexpr float kColumnInset = kColumnLeft + kColumnRightMargin;
constexpr float column_width(float window_width) { return window_width - kColumnInset; }
// The heading's box starts 3 pixels left of the column, so the large
// face's side bearing lines up with the card under it.
inline constexpr float kHeadingTop = 85;
inline constexpr float kHeadingHeight = 56;
inline constexpr float kSubheadingTop = 144;
inline constexpr float kSubheadingHeight = 31;
inline constexpr float kCardTop = 194;
inline constexpr float kFailedCardTop = 199;
inline constexpr float kCardRadius = 11;
inline constexpr float kFooterHeight = 76;
inline constexpr float kButtonRowOffset = 58;  // the buttons' top, from the bottom edge
inline constexpr float kButtonHeight = 42;
inline constexpr float kButtonRadius = 9;
// A button right-aligned in the footer or the title bar: its left edge
// from the window's right edge, and its width.
struct RightAligned {
    float from_right, width;
};
inline constexpr RightAligned kCancelButton{266, 86};
inline constexpr RightAligned kInstallButton{170, 142};  // also Retry
inline constexpr RightAligned kDoneBesideOpenButton{297, 87};
inline constexpr RightAligned kOpenButton{200, 172};
inline constexpr RightAligned kDoneButton{140, 112};
inline constexpr RightAligned kMinimizeGlyph{91, 43};
inline constexpr RightAligned kCloseGlyph{47, 43};
inline constexpr float kTitleGlyphTop = 3;
inline constexpr float kTitleGlyphHeight = 38;
}  // namespace setup_layout

// What one frame shows beside the state.
struct SetupView {
    std::string install_folder;  // as display_install_folder gives it
    bool installed = false;      // the installed copy exists
    float elapsed = 0;           // seconds since the install started
};

SetupView make_setup_view(const SetupApp& app, platform::Instant now);

// Paints the frame at logical size w × h and refills app.hit_regions.
void paint_setup(paint::Painter& painter, float w, float h, SetupApp& app, const SetupView& view);

// One frame in a new surface of the device size.
core::Result<paint::Surface> render_setup_window(paint::GraphicsResources& resources, int device_width,
                                                 int device_height, float scale, SetupApp& app, const SetupView& view);

// The folder as the window shows it: a short plain-ASCII path whole; a
// longer one with the home folder written "~" (on Windows ours is
// "%LOCALAPPDATA%\Programs\Ostrel Companion").
std::string display_install_folder(const std::filesystem::path& folder,
                                   const std::optional<std::filesystem::path>& home);

}  // namespace installer
