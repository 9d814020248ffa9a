// A drafts file (Drafts/<sha-256 of the account>.json) as anything may have
// left it: restored into an editor, listed, and written again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "fuzz_check.h"
#include "workflow/drafts.h"
#include "workflow/view_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > workflow::drafts_file_limit) return 0;  // larger files are not read
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = core::parse_json(text);
    if (!document) return 0;

    workflow::WorkflowState editor(workflow::ActionType::CadetTraining);
    editor.sheet = workflow::WorkflowSheet::Form{};
    workflow::read_drafts_json(editor, *document);
    for (workflow::ActionType type : workflow::all_action_types) {
        (void)workflow::read_draft_entry(*document, editor, type);
    }
    (void)workflow::list_draft_entries(editor);

    // The restored drafts are written back as a document that restores to
    // the same drafts.
    const core::Json written = workflow::write_drafts_json(editor);
    FUZZ_CHECK(core::dump_json(written, core::JsonForm::Pretty).ok());
    workflow::WorkflowState second(workflow::ActionType::CadetTraining);
    second.sheet = workflow::WorkflowSheet::Form{};
    workflow::read_drafts_json(second, written);
    FUZZ_CHECK(workflow::write_drafts_json(second) == written);

    for (const auto& [type, draft] : editor.drafts) {
        if (draft) (void)workflow::build_workflow_view(*draft);
    }
    return 0;
}
