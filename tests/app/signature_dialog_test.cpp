// The signature dialog in the shell: when it opens, how the pointer and the
// keys drive it, what its buttons do to the report, and its painting over
// the frame, on an application object built as start-up builds it.

#include <gtest/gtest.h>

#include "shell_fixture.h"

#include <cstdlib>

#include "app/run_app.h"
#include "app/signature_dialog.h"
#include "core/json.h"
#include "paint/surface.h"
#include "testing/temp_dir.h"
#include "workflow/workflow_state.h"

namespace {

using platform::ButtonState;
using platform::PointerShape;
using signature_pad::DialogButton;

// 600 × 400: drawing area (48, 112) 504 × 199; buttons on the row y 327..358,
// Clear x 48..118, Cancel 337..418, Use signature 428..552.
constexpr app::LogicalSize kWindow{600, 400};
constexpr float kRowY = 340, kClearX = 80, kCancelX = 370, kUseX = 480;

using shell_fixture::shell;

// A reprimand on its last step: the form takes an authorised signature.
workflow::WorkflowState signing_reprimand() {
    workflow::WorkflowState state(workflow::ActionType::Reprimand);
    state.options_cache[0] = std::move(core::parse_json(R"({"actionTypes": ["REPRIMAND"]})")).value();
    state.sheet = workflow::WorkflowSheet::Form{};
    state.step = 4;
    return state;
}

// A fresh application state with the pad open.
app::App& with_open_pad() {
    app::App& app = *shell().app;
    app.traffic.panel_job.reset();
    app.signature.signature_pad.reset();
    app.report_editor = signing_reprimand();
    app.status_line.text.clear();
    app.input.pointer = {};
    EXPECT_TRUE(app::open_signature_pad(app));
    return app;
}

void move(app::App& app, float x, float y) { (void)app::signature_pointer_moved(app, kWindow, x, y); }
void click(app::App& app, float x, float y) {
    move(app, x, y);
    app::signature_left_button(app, kWindow, ButtonState::Pressed);
    app::signature_left_button(app, kWindow, ButtonState::Released);
}
void draw_line(app::App& app) {
    move(app, 100, 150);
    app::signature_left_button(app, kWindow, ButtonState::Pressed);
    move(app, 200, 180);
    move(app, 300, 160);
    app::signature_left_button(app, kWindow, ButtonState::Released);
}

TEST(SignatureDialogShell, OpensOnlyForASignableFormWhileIdle) {
    app::App& app = *shell().app;
    app.signature.signature_pad.reset();
    app.report_editor = workflow::WorkflowState(workflow::ActionType::Reprimand);  // step 0
    EXPECT_FALSE(app::open_signature_pad(app));
    EXPECT_FALSE(app.signature.signature_pad);

    app.report_editor = signing_reprimand();
    app.traffic.panel_job = app::PanelJob{app::PanelJobKind::Workflow, nullptr};
    EXPECT_FALSE(app::open_signature_pad(app));
    EXPECT_FALSE(app.signature.signature_pad);
    app.traffic.panel_job.reset();

    app.report_editor.focus = "reason";
    app.signature.signature_pressed_button = DialogButton::Cancel;
    ASSERT_TRUE(app::open_signature_pad(app));
    ASSERT_TRUE(app.signature.signature_pad);
    EXPECT_TRUE(app.signature.signature_pad->strokes.empty());
    EXPECT_FALSE(app.signature.signature_pad->drawing);
    EXPECT_FALSE(app.report_editor.focus);
    EXPECT_FALSE(app.signature.signature_pressed_button);

    // Reopening starts over with an empty pad.
    app.signature.signature_pad->point_count = 3;
    app.signature.signature_pad->strokes.push_back({{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}});
    ASSERT_TRUE(app::open_signature_pad(app));
    EXPECT_EQ(app.signature.signature_pad->point_count, 0u);
}

TEST(SignatureDialogShell, PointerDrawsAndChoosesTheCursor) {
    app::App& app = with_open_pad();
    struct Step {
        float x, y;
        PointerShape cursor;
    };
    // Without points only Cancel is a button.
    const Step idle[] = {{300, 200, PointerShape::Crosshair},
                         {kClearX, kRowY, PointerShape::Arrow},
                         {kCancelX, kRowY, PointerShape::Hand},
                         {kUseX, kRowY, PointerShape::Arrow},
                         {10, 10, PointerShape::Arrow}};
    for (const Step& s : idle) EXPECT_EQ(app::signature_pointer_moved(app, kWindow, s.x, s.y), s.cursor) << s.x;
    EXPECT_TRUE(app.input.pointer.inside);
    EXPECT_FLOAT_EQ(app.input.pointer.x, 10);
    EXPECT_EQ(app.signature.signature_pad->point_count, 0u);

    // A press on the area starts a stroke; moving off it lands on its edge.
    move(app, 100, 150);
    app::signature_left_button(app, kWindow, ButtonState::Pressed);
    EXPECT_FALSE(app.signature.signature_pressed_button);
    EXPECT_TRUE(app.signature.signature_pad->drawing);
    EXPECT_EQ(app::signature_pointer_moved(app, kWindow, kUseX, kRowY), PointerShape::Hand);
    ASSERT_EQ(app.signature.signature_pad->strokes.size(), 1u);
    EXPECT_EQ(app.signature.signature_pad->strokes[0].back(), (signature_pad::Point{432.0f / 504, 1}));
    // Releasing over a button that was not pressed does nothing to it.
    app::signature_left_button(app, kWindow, ButtonState::Released);
    EXPECT_FALSE(app.signature.signature_pad->drawing);
    ASSERT_TRUE(app.signature.signature_pad);
    EXPECT_EQ(app.signature.signature_pad->point_count, 2u);
    move(app, 300, 300);
    EXPECT_EQ(app.signature.signature_pad->point_count, 2u);  // not drawing: moves add nothing

    // With points, Clear and Use signature are buttons too.
    EXPECT_EQ(app::signature_pointer_moved(app, kWindow, kClearX, kRowY), PointerShape::Hand);
    EXPECT_EQ(app::signature_pointer_moved(app, kWindow, kUseX, kRowY), PointerShape::Hand);
}

TEST(SignatureDialogShell, AButtonActsOnlyWhenPressedAndReleasedOnIt) {
    app::App& app = with_open_pad();
    draw_line(app);
    ASSERT_EQ(app.signature.signature_pad->point_count, 3u);

    // Pressed on Cancel, released on Clear: neither.
    move(app, kCancelX, kRowY);
    app::signature_left_button(app, kWindow, ButtonState::Pressed);
    EXPECT_EQ(app.signature.signature_pressed_button, DialogButton::Cancel);
    move(app, kClearX, kRowY);
    app::signature_left_button(app, kWindow, ButtonState::Released);
    ASSERT_TRUE(app.signature.signature_pad);
    EXPECT_EQ(app.signature.signature_pad->point_count, 3u);
    EXPECT_FALSE(app.signature.signature_pressed_button);

    // Pressed on Cancel, then the pointer leaves and comes back: forgotten.
    move(app, kCancelX, kRowY);
    app::signature_left_button(app, kWindow, ButtonState::Pressed);
    app::signature_pointer_left(app);
    EXPECT_FALSE(app.input.pointer.inside);
    EXPECT_FALSE(app.signature.signature_pressed_button);
    move(app, kCancelX, kRowY);
    app::signature_left_button(app, kWindow, ButtonState::Released);
    ASSERT_TRUE(app.signature.signature_pad);

    // A press outside the window only forgets the pressed button.
    move(app, kCancelX, kRowY);
    app::signature_left_button(app, kWindow, ButtonState::Pressed);
    app.input.pointer.inside = false;
    app::signature_left_button(app, kWindow, ButtonState::Released);
    EXPECT_FALSE(app.signature.signature_pressed_button);
    ASSERT_TRUE(app.signature.signature_pad);

    // Focus loss ends a stroke in progress.
    move(app, 100, 150);
    app::signature_left_button(app, kWindow, ButtonState::Pressed);
    ASSERT_TRUE(app.signature.signature_pad->drawing);
    app::signature_focus_lost(app);
    EXPECT_FALSE(app.signature.signature_pad->drawing);
    move(app, 150, 150);
    EXPECT_EQ(app.signature.signature_pad->point_count, 4u);

    click(app, kClearX, kRowY);
    ASSERT_TRUE(app.signature.signature_pad);
    EXPECT_EQ(app.signature.signature_pad->point_count, 0u);
    click(app, kUseX, kRowY);  // disabled without points
    EXPECT_FALSE(app.signature.signature_pad->message);
    click(app, kCancelX, kRowY);
    EXPECT_FALSE(app.signature.signature_pad);
    EXPECT_FALSE(app.report_editor.signature_data);
}

TEST(SignatureDialogShell, UseSignaturePutsThePngIntoTheForm) {
    app::App& app = with_open_pad();
    draw_line(app);
    click(app, kUseX, kRowY);
    EXPECT_FALSE(app.signature.signature_pad);
    EXPECT_EQ(app.status_line.text, "Signature added. Review the record before submitting.");
    EXPECT_FALSE(app.status_line.is_error);
    ASSERT_TRUE(app.report_editor.signature_data);
    EXPECT_TRUE(app.report_editor.signature_data->starts_with("data:image/png;base64,iVBORw0KGgo"));
    EXPECT_EQ(app.report_editor.signature_label, "Confirmed drawn signature");
}

TEST(SignatureDialogShell, FailuresStayInTheDialogWithTheStrokes) {
    app::App& app = with_open_pad();
    // No points: the button cannot be hit, but the call still explains.
    app::finish_signature(app, DialogButton::UseSignature);
    ASSERT_TRUE(app.signature.signature_pad);
    EXPECT_EQ(app.signature.signature_pad->message, "Draw your signature before confirming.");

    draw_line(app);
    EXPECT_FALSE(app.signature.signature_pad->message);  // a new stroke clears it
    app.report_editor.step = 3;                          // the form moved off the signature
    click(app, kUseX, kRowY);
    ASSERT_TRUE(app.signature.signature_pad);
    EXPECT_EQ(app.signature.signature_pad->message, "Open the authorized signature field before confirming ink.");
    EXPECT_EQ(app.signature.signature_pad->point_count, 3u);
    EXPECT_FALSE(app.report_editor.signature_data);
    EXPECT_EQ(app.status_line.text, "");

    app::finish_signature(app, static_cast<signature_pad::DialogButton>(7));  // out of range: ignored
    EXPECT_TRUE(app.signature.signature_pad);
    app.signature.signature_pad.reset();
    app::finish_signature(app, DialogButton::UseSignature);  // nothing open: nothing happens
    EXPECT_FALSE(app.signature.signature_pad);
    EXPECT_EQ(app.status_line.text, "");
}

TEST(SignatureDialogShell, EscapeCancelsAndDeleteClears) {
    app::App& app = with_open_pad();
    draw_line(app);
    auto key = [&](platform::NamedKey k, bool repeat = false, ButtonState state = ButtonState::Pressed) {
        platform::KeyInput input;
        input.key = k;
        input.repeat = repeat;
        input.state = state;
        app::signature_key(app, input);
    };
    key(platform::NamedKey::Delete, true);
    key(platform::NamedKey::Delete, false, ButtonState::Released);
    key(platform::NamedKey::Enter);
    EXPECT_EQ(app.signature.signature_pad->point_count, 3u);
    key(platform::NamedKey::Delete);
    EXPECT_EQ(app.signature.signature_pad->point_count, 0u);
    key(platform::NamedKey::Escape, true);
    ASSERT_TRUE(app.signature.signature_pad);
    key(platform::NamedKey::Escape);
    EXPECT_FALSE(app.signature.signature_pad);
}

TEST(SignatureDialogShell, RoutesTheWindowsEventsWhileOpen) {
    app::App& app = with_open_pad();
    namespace e = platform::window_event;
    // No window here: scale 1, and the dialog laid out for 0 × 0 puts its
    // drawing area over (-136, -62)..(136, 85), around the origin.
    EXPECT_TRUE(app::route_signature_event(app, e::PointerMoved{0, 0}));
    EXPECT_TRUE(app.input.pointer.inside);
    EXPECT_TRUE(app::route_signature_event(
        app, e::MouseInput{platform::MouseButton::Right, ButtonState::Pressed, std::nullopt}));
    EXPECT_FALSE(app.signature.signature_pad->drawing);
    EXPECT_TRUE(app::route_signature_event(
        app, e::MouseInput{platform::MouseButton::Left, ButtonState::Pressed, std::nullopt}));
    EXPECT_TRUE(app.signature.signature_pad->drawing);
    EXPECT_TRUE(app::route_signature_event(app, e::PointerMoved{20, 10}));
    EXPECT_EQ(app.signature.signature_pad->point_count, 2u);
    EXPECT_TRUE(app::route_signature_event(app, e::TextCommitted{"x"}));
    EXPECT_TRUE(app::route_signature_event(app, e::Wheel{0, 1, true}));
    // Focus loss ends the stroke and goes on to the window's own handling,
    // as do events that are not input.
    EXPECT_FALSE(app::route_signature_event(app, e::Focused{false}));
    EXPECT_FALSE(app.signature.signature_pad->drawing);
    EXPECT_FALSE(app::route_signature_event(app, e::Resized{800, 600}));
    EXPECT_FALSE(app::route_signature_event(app, e::RedrawRequested{}));
    platform::KeyInput escape;
    escape.key = platform::NamedKey::Escape;
    EXPECT_TRUE(app::route_signature_event(app, e::Key{escape}));
    EXPECT_FALSE(app.signature.signature_pad);
    // Closed: nothing is the pad's any more.
    EXPECT_FALSE(app::route_signature_event(app, e::Key{escape}));
    EXPECT_FALSE(app::route_signature_event(app, e::PointerMoved{0, 0}));
}

TEST(SignatureDialogShell, PaintsOverTheFrameWithThePointersHover) {
    auto resources = paint::init_graphics_resources();
    ASSERT_TRUE(resources.ok());
    app::App& app = with_open_pad();
    auto paint_at = [&](float x, float y) {
        auto surface = std::move(paint::create_surface(600, 400)).value();
        auto painter = std::move(paint::begin_painting(surface, *resources, 1)).value();
        app::paint_signature_dialog(app, painter, 600, 400);
        painter.end();
        return surface.pixel(static_cast<int>(x), static_cast<int>(y));
    };
    draw_line(app);
    move(app, kUseX, kRowY);
    EXPECT_EQ(paint_at(432, 342), 0xFFA2EBF9u);  // Use signature, hovered
    app::signature_pointer_left(app);
    EXPECT_EQ(paint_at(432, 342), 0xFF6FD7EEu);
    app.signature.signature_pad.reset();
    EXPECT_EQ(paint_at(432, 342), 0u);  // nothing while closed
}

}  // namespace
