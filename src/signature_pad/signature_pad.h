// The signature_pad module: the dialog's strokes, geometry, hit test and
// painter, and the PNG it makes. The shell's side (opening it, routing the
// window's events to it, painting it over the frame) is app/signature_dialog.

#pragma once
// The signature pad: a modal dialog over the main window in which the
// member draws a signature, rendered to a PNG data URL for the form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "paint/painter.h"

namespace signature_pad {

struct Point {
    float x = 0;  // 0..1 across the drawing area
    float y = 0;
    bool operator==(const Point&) const = default;
};

using Stroke = std::vector<Point>;

inline constexpr std::uint32_t kMaxPoints = 2048;

struct SignaturePad {
    std::vector<Stroke> strokes;
    // Shown in place of the hint when rendering or using the signature
    // failed.
    std::optional<std::string> message;
    std::uint32_t point_count = 0;  // all strokes together
    bool drawing = false;           // the button is held since a stroke began
};

// The dialog's buttons, in the order of their rectangles.
enum class DialogButton : std::uint8_t { Clear, Cancel, UseSignature };
inline constexpr std::array<DialogButton, 3> kDialogButtons{DialogButton::Clear, DialogButton::Cancel,
                                                            DialogButton::UseSignature};

// Where the dialog sits in a window of W × H logical pixels. In a small
// window the box keeps its minimum size and overhangs the window.
struct DialogGeometry {
    paint::Rect box;
    paint::Rect area;                    // the drawing area
    std::array<paint::Rect, 3> buttons;  // Clear, Cancel, Use signature

    const paint::Rect& button(DialogButton which) const { return buttons[static_cast<std::size_t>(which)]; }
};
DialogGeometry signature_dialog_geometry(float width, float height);

// AX ≤ x < AX + AW and AY ≤ y < AY + AH; false for NaN.
bool inside_area(paint::Rect area, float x, float y);

// A press at (x, y): starts a stroke when the point is inside the area and
// the pad has room. Any press ends the stroke in progress first.
bool begin_signature_stroke(SignaturePad& pad, paint::Rect area, float x, float y);
// A move to (x, y) while drawing: true when a point was added. A pointer
// outside the area lands on its edge; the same position twice is one point.
bool add_signature_point(SignaturePad& pad, paint::Rect area, float x, float y);
void clear_signature(SignaturePad& pad);

// The enabled button under (x, y), if any. Without points only Cancel can
// be hit.
std::optional<DialogButton> signature_dialog_hit_test(const SignaturePad& pad, float width, float height, float x,
                                                      float y);

struct PointerPosition {
    float x = 0;
    float y = 0;
};
// Paints the dialog over the whole window; records no hit regions (the
// shell routes the window's input to the pad while it is open).
void draw_signature_dialog(const SignaturePad& pad, paint::Painter& painter, float width, float height,
                           std::optional<PointerPosition> pointer);
// The drawing area's white sheet is painted by the caller; this draws the
// baseline and the ink inside it, clipped to its rounded corners.
void draw_signature_strokes(const SignaturePad& pad, paint::Painter& painter, paint::Rect area, float radius);

// The drawn strokes as "data:image/png;base64,…" (a transparent 640 × 224
// picture), or the sentence that says why not.
core::Result<std::string> render_signature_png(const SignaturePad& pad);

// The data URL of encoded PNG bytes, refusing an empty image or one larger
// than the panel's URL carries (core::png_data_url_max_image_bytes).
core::Result<std::string> signature_data_url(std::span<const std::uint8_t> png);

}  // namespace signature_pad
