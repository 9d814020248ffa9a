#pragma once
// The single entry through which the member's intents reach the report
// editor: one message in; nothing, a sentence for the status line, or one
// panel request for the shell to run out.

#include <optional>
#include <string>
#include <string_view>

#include "workflow/png_file_chooser.h"
#include "workflow/workflow_state.h"

namespace api {
struct Library;
}

namespace workflow {

// `library` is the member's panel evidence library, or none. The PNG
// chooser is asked only by `ChoosePngSignature`.
WorkflowOutcome handle_workflow_message(WorkflowState& state, WorkflowMessage message, const api::Library* library,
                                        const PngFileChooser& choose_png = choose_png_file_with_desktop_dialog);

// Puts a signature drawn on the signature pad into the form; a sentence
// when the form does not offer the signature now or the image is not a PNG.
std::optional<std::string> use_drawn_signature(WorkflowState& state, std::string_view data_url);

// The largest PNG file read for a signature (the data URL limit allows at
// most 487,482 bytes of image).
inline constexpr std::size_t png_signature_read_limit = 487'501;

}  // namespace workflow
