// The signature pad: pointer rules, the dialog's geometry, hit test and
// painting, and the PNG it hands to the form, decoded again.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/base64.h"
#include "paint/png.h"
#include "paint/primitives.h"
#include "signature_pad/signature_pad.h"
#include "workflow/input_validation.h"

namespace signature_pad {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The drawing area of a 600 × 400 window: (48, 112), 504 × 199.
const paint::Rect kArea = signature_dialog_geometry(600, 400).area;

std::uint32_t alpha(std::uint32_t argb) { return argb >> 24; }
bool dark_ink(std::uint32_t argb) {
    // Opaque enough, and dark: the ink colour 0x15314D, not the white sheet.
    const std::uint32_t a = alpha(argb);
    if (a < 160) return false;
    const std::uint32_t r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return r * 255 / a < 0x50 && g * 255 / a < 0x70 && b * 255 / a < 0x90;
}

void expect_rect(paint::Rect r, float x, float y, float w, float h, const char* what) {
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
}

TEST(SignatureGeometry, FollowsTheWindowWithinItsLimits) {
    const DialogGeometry mid = signature_dialog_geometry(600, 400);
    expect_rect(mid.box, 24, 24, 552, 352, "box 600x400");
    expect_rect(mid.area, 48, 112, 504, 199, "area 600x400");
    expect_rect(mid.button(DialogButton::Clear), 48, 327, 70, 31, "Clear");
    expect_rect(mid.button(DialogButton::Cancel), 337, 327, 81, 31, "Cancel");
    expect_rect(mid.button(DialogButton::UseSignature), 428, 327, 124, 31, "Use signature");

    // Too small a window: the minimum box overhangs it.
    const DialogGeometry small = signature_dialog_geometry(300, 300);
    expect_rect(small.box, -10, 0, 320, 300, "box 300x300");
    expect_rect(small.area, 14, 88, 272, 147, "area 300x300");

    const DialogGeometry big = signature_dialog_geometry(1020, 690);
    expect_rect(big.box, 200, 169, 620, 352, "box 1020x690");
}

TEST(SignatureStrokes, PressesStartInsideTheAreaAndMovesLandOnItsEdge) {
    SignaturePad pad;
    // Outside: no stroke, and the move after it adds nothing.
    EXPECT_FALSE(begin_signature_stroke(pad, kArea, 40, 150));
    EXPECT_FALSE(add_signature_point(pad, kArea, 100, 150));
    EXPECT_TRUE(pad.strokes.empty());
    EXPECT_EQ(pad.point_count, 0u);

    // The area's far edges are outside; NaN is never inside.
    EXPECT_FALSE(begin_signature_stroke(pad, kArea, 48 + 504, 150));
    EXPECT_FALSE(begin_signature_stroke(pad, kArea, 100, 112 + 199));
    EXPECT_FALSE(begin_signature_stroke(pad, kArea, kNaN, 150));
    EXPECT_TRUE(pad.strokes.empty());

    pad.message = "The signature image exceeds the panel size limit.";
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, 48, 112));  // the top-left corner is inside
    EXPECT_FALSE(pad.message);
    EXPECT_TRUE(pad.drawing);
    EXPECT_EQ(pad.strokes.back(), (Stroke{{0, 0}}));

    struct Move {
        float x, y;
        bool added;
        Point point;  // the last point after the move
    };
    const Move moves[] = {
        {300, 211.5f, true, {252.0f / 504, 99.5f / 199}},
        {300, 211.5f, false, {252.0f / 504, 99.5f / 199}},  // the same position is one point
        {900, 211.5f, true, {1, 99.5f / 199}},              // off the right: on the edge
        {950, 211.5f, false, {1, 99.5f / 199}},             // still on the same edge point
        {-50, -80, true, {0, 0}},                           // off the corner: the corner
        {kNaN, 150, false, {0, 0}},
        {150, kInf, false, {0, 0}},
    };
    for (const Move& m : moves) {
        EXPECT_EQ(add_signature_point(pad, kArea, m.x, m.y), m.added) << m.x << "," << m.y;
        EXPECT_EQ(pad.strokes.back().back(), m.point) << m.x << "," << m.y;
    }
    EXPECT_EQ(pad.point_count, 4u);
    EXPECT_EQ(pad.strokes.size(), 1u);

    // Any press ends the stroke, even one that starts nothing.
    EXPECT_FALSE(begin_signature_stroke(pad, kArea, 10, 10));
    EXPECT_FALSE(pad.drawing);
    EXPECT_FALSE(add_signature_point(pad, kArea, 200, 200));
    EXPECT_EQ(pad.point_count, 4u);

    // A second stroke is a new list.
    EXPECT_TRUE(begin_signature_stroke(pad, kArea, 100, 200));
    EXPECT_EQ(pad.strokes.size(), 2u);
    EXPECT_EQ(pad.point_count, 5u);
}

TEST(SignatureStrokes, TheCapHoldsUntilCleared) {
    SignaturePad pad;
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, 60, 150));
    for (std::uint32_t i = 1; i < kMaxPoints; ++i)
        ASSERT_TRUE(add_signature_point(pad, kArea, 60 + static_cast<float>(i % 400), 150 + static_cast<float>(i % 2)));
    EXPECT_EQ(pad.point_count, 2048u);
    EXPECT_FALSE(add_signature_point(pad, kArea, 500, 250));
    EXPECT_FALSE(begin_signature_stroke(pad, kArea, 200, 200));
    EXPECT_FALSE(pad.drawing);
    EXPECT_EQ(pad.strokes.size(), 1u);
    EXPECT_EQ(pad.strokes[0].size(), 2048u);

    pad.message = "Some failure.";
    clear_signature(pad);
    EXPECT_TRUE(pad.strokes.empty());
    EXPECT_FALSE(pad.message);
    EXPECT_EQ(pad.point_count, 0u);
    EXPECT_FALSE(pad.drawing);
    EXPECT_TRUE(begin_signature_stroke(pad, kArea, 200, 200));
    EXPECT_TRUE(add_signature_point(pad, kArea, 210, 200));
}

TEST(SignatureHitTest, OnlyCancelWithoutPoints) {
    SignaturePad empty;
    SignaturePad drawn;
    ASSERT_TRUE(begin_signature_stroke(drawn, kArea, 100, 150));
    struct Case {
        float x, y;
        std::optional<DialogButton> without_points, with_points;
    };
    // Buttons at 600 × 400: row 327..358; Clear 48..118, Cancel 337..418,
    // Use signature 428..552.
    constexpr std::optional<DialogButton> kNone;
    const Case cases[] = {
        {80, 340, kNone, DialogButton::Clear},
        {48, 327, kNone, DialogButton::Clear},  // a button's top-left pixel is in it
        {118, 340, kNone, kNone},               // its right edge is not
        {337, 340, DialogButton::Cancel, DialogButton::Cancel},
        {417.9f, 357.9f, DialogButton::Cancel, DialogButton::Cancel},
        {380, 358, kNone, kNone},  // below the row
        {380, 326.9f, kNone, kNone},
        {500, 340, kNone, DialogButton::UseSignature},
        {200, 340, kNone, kNone},  // between the buttons
        {300, 200, kNone, kNone},  // the drawing area
        {kNaN, 340, kNone, kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signature_dialog_hit_test(empty, 600, 400, c.x, c.y), c.without_points) << c.x << "," << c.y;
        EXPECT_EQ(signature_dialog_hit_test(drawn, 600, 400, c.x, c.y), c.with_points) << c.x << "," << c.y;
    }
}

struct Canvas {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    std::optional<paint::Surface> surface;

    void paint_dialog(const SignaturePad& pad, std::optional<PointerPosition> pointer, float scale = 1) {
        auto created = paint::create_surface(static_cast<int>(600 * scale), static_cast<int>(400 * scale));
        surface.emplace(std::move(created).value());
        auto painter = paint::begin_painting(*surface, resources, scale);
        ASSERT_TRUE(painter.ok());
        draw_signature_dialog(pad, *painter, 600, 400, pointer);
        painter->end();
    }
    std::uint32_t at(float x, float y, float scale = 1) const {
        return surface->pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
    }
};

TEST(SignatureDialog, PaintsInkAndTheButtonsByState) {
    Canvas canvas;
    SignaturePad pad;
    canvas.paint_dialog(pad, PointerPosition{480, 340});  // over a disabled Use signature
    EXPECT_EQ(alpha(canvas.at(10, 10)), 0xBEu);           // the dark veil over the frame
    EXPECT_EQ(canvas.at(300, 150), 0xFFF8FAFCu);          // the white sheet
    EXPECT_EQ(canvas.at(52, 342), 0xFF17253Bu);           // Clear, disabled
    EXPECT_EQ(canvas.at(341, 342), 0xFF1E3048u);          // Cancel
    EXPECT_EQ(canvas.at(432, 342), 0xFF17253Bu);          // Use signature, disabled even when hovered
    // The grey baseline at 0.72 of the area's height (y 255.28, between
    // pixel rows), inset 16 from its sides.
    const std::uint32_t baseline = canvas.at(300, 112 + 0.72f * 199);
    EXPECT_LT((baseline >> 8) & 0xff, 0xE8u) << std::hex << baseline;
    EXPECT_GE((baseline >> 8) & 0xff, 0xDDu) << std::hex << baseline;
    EXPECT_EQ(canvas.at(55, 112 + 0.72f * 199), 0xFFF8FAFCu);

    // A horizontal stroke and a single click (a dot).
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, 100, 150));
    ASSERT_TRUE(add_signature_point(pad, kArea, 400, 150));
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, 250, 250));
    canvas.paint_dialog(pad, PointerPosition{480, 340});
    for (float x : {100.0f, 180.0f, 399.0f}) EXPECT_TRUE(dark_ink(canvas.at(x, 150))) << x;
    EXPECT_EQ(canvas.at(250, 146), 0xFFF8FAFCu);  // 2.7 px wide: nothing 4 px off it
    EXPECT_TRUE(dark_ink(canvas.at(250, 250)));
    EXPECT_EQ(canvas.at(254, 250), 0xFFF8FAFCu);
    EXPECT_EQ(canvas.at(52, 342), 0xFF1E3048u);   // Clear, enabled
    EXPECT_EQ(canvas.at(432, 342), 0xFFA2EBF9u);  // Use signature, hovered
    canvas.paint_dialog(pad, std::nullopt);
    EXPECT_EQ(canvas.at(432, 342), 0xFF6FD7EEu);
    canvas.paint_dialog(pad, PointerPosition{60, 340});
    EXPECT_EQ(canvas.at(52, 342), 0xFF314866u);  // Clear, hovered

    // At twice the scale the ink is drawn where the logical point lies.
    canvas.paint_dialog(pad, std::nullopt, 2);
    EXPECT_TRUE(dark_ink(canvas.at(250, 150, 2)));
    EXPECT_TRUE(dark_ink(canvas.at(250, 250, 2)));
    EXPECT_EQ(canvas.at(250, 200, 2), 0xFFF8FAFCu);
}

// Draws the data URL's picture 1:1 onto a transparent surface: the same
// decoding the form uses to show the signature.
paint::Surface picture_of(const std::string& url) {
    static paint::GraphicsResources resources;
    auto surface = std::move(paint::create_surface(640, 224)).value();
    auto painter = std::move(paint::begin_painting(surface, resources, 1)).value();
    EXPECT_TRUE(paint::draw_data_url_png(painter, {0, 0, 640, 224}, url));
    painter.end();
    return surface;
}

TEST(SignaturePng, ShowsTheStrokesWhereTheyWereDrawn) {
    SignaturePad pad;
    EXPECT_EQ(render_signature_png(pad).error().message, "Draw your signature before confirming.");

    // A horizontal line across the middle, a vertical one on the right and
    // a dot at the top left, in the dialog's area of a 600 × 400 window.
    const float x0 = kArea.x, y0 = kArea.y, w = kArea.width, h = kArea.height;
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, x0 + 0.1f * w, y0 + 0.5f * h));
    ASSERT_TRUE(add_signature_point(pad, kArea, x0 + 0.6f * w, y0 + 0.5f * h));
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, x0 + 0.8f * w, y0 + 0.2f * h));
    ASSERT_TRUE(add_signature_point(pad, kArea, x0 + 0.8f * w, y0 + 0.9f * h));
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, x0 + 0.05f * w, y0 + 0.1f * h));

    auto url = render_signature_png(pad);
    ASSERT_TRUE(url.ok()) << url.error().message;
    ASSERT_TRUE(url->starts_with("data:image/png;base64,"));
    EXPECT_TRUE(workflow::validate_png_data_url(*url));
    const auto bytes = core::base64_decode(std::string_view(*url).substr(22));
    ASSERT_TRUE(bytes);
    auto image = paint::load_png_from_memory(*bytes);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width(), 640);
    EXPECT_EQ(image->height(), 224);

    const paint::Surface picture = picture_of(*url);
    // A point (x, y) of the pad lies at (2 + 636 x, 2 + 220 y).
    auto at = [&](float x, float y) {
        return picture.pixel(static_cast<int>(2 + 636 * x), static_cast<int>(2 + 220 * y));
    };
    for (float x : {0.1f, 0.25f, 0.4f, 0.59f}) EXPECT_TRUE(dark_ink(at(x, 0.5f))) << "horizontal at " << x;
    for (float y : {0.2f, 0.5f, 0.89f}) EXPECT_TRUE(dark_ink(at(0.8f, y))) << "vertical at " << y;
    EXPECT_TRUE(dark_ink(at(0.05f, 0.1f)));
    // Transparent away from the ink: beside the line, past its ends, the
    // corners and between the strokes.
    // The line runs at y 112 from x 65.6 to 383.6; the dot is at (33.8, 24).
    const std::pair<int, int> clear[] = {{200, 116}, {200, 108}, {388, 112}, {0, 0},
                                         {639, 223}, {38, 24},   {450, 60},  {320, 200}};
    for (auto [x, y] : clear) EXPECT_EQ(alpha(picture.pixel(x, y)), 0u) << x << "," << y;
}

TEST(SignaturePng, RefusesAnEmptyImage) {
    EXPECT_EQ(signature_data_url({}).error().message, "The signature image exceeds the panel size limit.");
}

// One rule for a PNG data URL, at most 650,000 characters in all, as the pad
// makes it, the form takes it and the painter draws it: a real PNG with
// bytes after its end, for the URL's length alone to decide. Base64 makes
// URLs of 22 + 4k characters, so those past the limit up to the 650,022 of
// a 650,000-character payload are 650,002, 650,006 … 650,022.
TEST(PngDataUrl, ThePadTheFormAndThePainterRefuseTheSameLengths) {
    SignaturePad pad;
    ASSERT_TRUE(begin_signature_stroke(pad, kArea, kArea.x + 10, kArea.y + 10));
    const auto drawn = render_signature_png(pad);
    ASSERT_TRUE(drawn.ok()) << drawn.error().message;
    const auto small_png = *core::base64_decode(std::string_view(*drawn).substr(22));

    struct Case {
        std::size_t png_bytes;
        std::size_t url_length;
        bool taken;
    };
    const Case cases[] = {
        {487'482, 649'998, true},   // the largest PNG a URL carries
        {487'483, 650'002, false},  // a byte more
        {487'485, 650'002, false}, {487'486, 650'006, false}, {487'489, 650'010, false}, {487'492, 650'014, false},
        {487'495, 650'018, false}, {487'498, 650'022, false}, {487'500, 650'022, false},  // a payload of 650,000
                                                                                          // characters
    };
    paint::GraphicsResources resources;
    auto surface = std::move(paint::create_surface(64, 64)).value();
    for (const Case& c : cases) {
        std::vector<std::uint8_t> png = small_png;
        png.resize(c.png_bytes, 0);
        const std::string url = "data:image/png;base64," + core::base64_encode(png);
        ASSERT_EQ(url.size(), c.url_length) << c.png_bytes;

        const auto made = signature_data_url(png);
        EXPECT_EQ(made.ok(), c.taken) << "the pad, " << c.url_length;
        if (made.ok()) {
            EXPECT_EQ(*made, url);
        } else {
            EXPECT_EQ(made.error().message, "The signature image exceeds the panel size limit.");
        }
        EXPECT_EQ(workflow::validate_png_data_url(url), c.taken) << "the form, " << c.url_length;
        auto painter = std::move(paint::begin_painting(surface, resources, 1)).value();
        EXPECT_EQ(paint::draw_data_url_png(painter, {0, 0, 64, 64}, url), c.taken) << "the painter, " << c.url_length;
        painter.end();
    }
}

}  // namespace
}  // namespace signature_pad
