// The workflow module: the report workflow engine. `WorkflowState` is the
// record being edited; a `WorkflowMessage` is what the member did;
// `WorkflowRequest` is a panel request as a plain value, sent on a worker
// by `send_workflow_request`; `apply_panel_response` takes the answer.
//
// Everything here but `send_workflow_request` and the PNG chooser is pure
// and runs on the UI thread. An answer the state has moved past (its kind,
// record, member, regiments or request generation no longer match) is
// dropped, never applied. Operation bodies are compact JSON with keys in
// byte order, so the same input always gives the same bytes and an
// idempotent retry is exact. The views built for painters are copies, never
// references into the state.

#pragma once
// The single entry through which the member's intents reach the report
// editor: one message in; nothing, a sentence for the status line, or one
// panel request for the shell to run out (after the report's recordings of
// this PC are uploaded, when it has some). `message_steps` tells the shell
// what it does first: the cooldown, the page and the scroll.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/png_data_url.h"
#include "workflow/input_validation.h"
#include "workflow/png_file_chooser.h"
#include "workflow/workflow_state.h"

namespace api {
struct Library;
}

namespace workflow {

// The page that shows the report editor once a message is handled.
namespace editor_page {
// The report page shown, or the personnel actions from any other page.
struct Current {
    bool operator==(const Current&) const = default;
};
struct PersonnelActions {
    bool operator==(const PersonnelActions&) const = default;
};
// The NCO or CO training page.
struct Training {
    ActionType track = ActionType::NcoTraining;
    bool operator==(const Training&) const = default;
};
struct CadetTraining {
    bool operator==(const CadetTraining&) const = default;
};
}  // namespace editor_page

using EditorPage = std::variant<editor_page::Current, editor_page::PersonnelActions, editor_page::Training,
                                editor_page::CadetTraining>;

// What the shell does before the editor handles a message, in this order.
struct MessageSteps {
    // The message may send a panel request, so the panel's cooldown refuses it.
    bool may_reach_panel = false;
    EditorPage page = editor_page::Current{};
    // The page then shown is the one the record opened from the sheet returns to.
    bool keeps_origin_page = false;
    bool resets_scroll = false;
    // The member moved on: a refresh scheduled or running for the state before is dropped.
    bool overtakes_refresh = false;
};
MessageSteps message_steps(const WorkflowMessage& message);

// `library` is the member's panel evidence library, or none. The PNG
// chooser is asked only by `ChoosePngSignature`.
WorkflowOutcome handle_workflow_message(WorkflowState& state, WorkflowMessage message, const api::Library* library,
                                        const PngFileChooser& choose_png = choose_png_file_with_system_dialog);

// Puts a signature drawn on the signature pad into the form; a sentence
// when the form does not offer the signature now or the image is not a PNG.
std::optional<std::string> use_drawn_signature(WorkflowState& state, std::string_view data_url);

// The largest PNG file read for a signature: the largest image its data URL
// can carry. A larger file is refused by its size, before a byte is read.
inline constexpr std::size_t png_signature_read_limit = core::png_data_url_max_image_bytes;

}  // namespace workflow
