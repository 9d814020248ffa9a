// Scenes of the signature dialog over the main frame: a reprimand being
// sealed on the Personnel actions page, with the pad empty and with a
// signature drawn through the pad's own pointer operations.

#include <cmath>
#include <vector>

#include "core/json.h"
#include "scene_state.h"
#include "scenes.h"
#include "signature_pad/signature_pad.h"
#include "ui/main_frame.h"
#include "ui/records_view.h"
#include "workflow/message_handling.h"
#include "workflow/panel_responses.h"
#include "workflow_ui/page_environment.h"
#include "workflow_ui/records_home.h"

namespace snapshot {

namespace {

using namespace std::chrono_literals;
namespace wm = workflow::workflow_message;

constexpr float kW = 1020;
constexpr float kH = 690;

constexpr std::string_view kPersonnelAccess = R"({"options": {
  "actionTypes": [{"value": "PROMOTION", "label": "Promotion"}, {"value": "DEMOTION", "label": "Demotion"},
                  {"value": "REPRIMAND", "label": "Reprimand"}],
  "severities": [{"code": "MINOR", "label": "Minor"}]
}})";

workflow::WorkflowState reprimand_being_sealed() {
    workflow::WorkflowState state;
    auto access = core::parse_json(kPersonnelAccess);
    if (access) workflow::apply_panel_response(state, workflow::WorkflowRequest::FormOptions{false}, *access);
    workflow::handle_workflow_message(state, wm::ChooseActionType{workflow::ActionType::Reprimand}, nullptr);
    if (access)
        workflow::apply_panel_response(state, workflow::WorkflowRequest::TypeOptions{workflow::ActionType::Reprimand},
                                       *access);
    workflow::handle_workflow_message(state, wm::GoToStep{4}, nullptr);
    return state;
}

void paint_frame_below(paint::Painter& painter) {
    static const workflow::WorkflowState state = reprimand_being_sealed();
    ui::UiState ui = settled_state(ui::Page::PersonnelActions);
    ui::FrameView view = signed_in_frame();
    ui::RecordsViewState records;
    workflow_ui::PageEnvironment env;
    env.state = &state;
    env.clip_library_ready = env.ffmpeg_ready = env.game_present = true;
    view.page_painter = [&](ui::Page shown, ui::UiState& u, paint::Painter& p, float w, float h) {
        workflow_ui::draw_records_home(u, p, w, h, env, records, {}, shown);
    };
    ui::draw_main_frame(ui, painter, kW, kH, view);
}

// A hand-written name, traced as a pen would: pointer positions every few
// pixels through the pad's press and move operations.
signature_pad::SignaturePad drawn_signature() {
    signature_pad::SignaturePad pad;
    const paint::Rect area = signature_pad::signature_dialog_geometry(kW, kH).area;
    auto trace = [&](auto&& curve, int steps) {
        const auto [x0, y0] = curve(0.0f);
        signature_pad::begin_signature_stroke(pad, area, area.x + x0, area.y + y0);
        for (int i = 1; i <= steps; ++i) {
            const auto [x, y] = curve(static_cast<float>(i) / static_cast<float>(steps));
            signature_pad::add_signature_point(pad, area, area.x + x, area.y + y);
        }
        signature_pad::begin_signature_stroke(pad, area, -1, -1);  // lifts the pen
    };
    using P = std::pair<float, float>;
    // A tall "J" with a loop below the baseline.
    trace(
        [](float t) -> P {
            const float a = t * 5.2f;
            return {70 + 26 * std::sin(a) * (1 - t) + 30 * t, 30 + 115 * t - 30 * std::sin(a * 0.5f) * t};
        },
        70);
    // The rest of the name: a run of joined loops (a prolate cycloid)
    // drifting right along the baseline.
    trace(
        [](float t) -> P {
            const float a = t * 6.2831853f * 6;
            return {112 + 8.5f * a - 13 * std::sin(a), 104 + 15 * std::cos(a) - 6 * t};
        },
        300);
    // The dot over the "i" and a closing flourish under the name.
    trace([](float) -> P { return {236, 64}; }, 0);
    trace([](float t) -> P { return {60 + 380 * t, 150 - 18 * std::sin(t * 3.1415927f) + 10 * t}; }, 60);
    return pad;
}

void paint_signature_dialog_scene(paint::Painter& painter) {
    paint_frame_below(painter);
    static const signature_pad::SignaturePad pad = drawn_signature();
    const auto geometry = signature_pad::signature_dialog_geometry(kW, kH);
    const paint::Rect use = geometry.button(signature_pad::DialogButton::UseSignature);
    signature_pad::draw_signature_dialog(pad, painter, kW, kH, signature_pad::PointerPosition{use.x + 60, use.y + 15});
}

void paint_signature_dialog_empty(paint::Painter& painter) {
    paint_frame_below(painter);
    const signature_pad::SignaturePad pad;
    const paint::Rect cancel =
        signature_pad::signature_dialog_geometry(kW, kH).button(signature_pad::DialogButton::Cancel);
    signature_pad::draw_signature_dialog(pad, painter, kW, kH,
                                         signature_pad::PointerPosition{cancel.x + 40, cancel.y + 15});
}

const Scene kScenes[] = {
    {"signature-dialog", "Signature dialog with a drawn signature, Use signature hovered", 1020, 690,
     paint_signature_dialog_scene},
    {"signature-dialog-empty",
     "Signature dialog just opened: the hint, Clear and Use signature disabled, Cancel hovered", 1020, 690,
     paint_signature_dialog_empty},
};

}  // namespace

std::span<const Scene> signature_scenes() { return kScenes; }

}  // namespace snapshot
