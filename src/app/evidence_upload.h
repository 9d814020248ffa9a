#pragma once
// One report submission with local evidence, as the shell carries it
// between the upload worker and the evidence panel, and the shell's home
// of the evidence upload.
//
// Interim: the evidence upload orchestration fills these in.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/api_error.h"
#include "core/uuid.h"
#include "ui/app_action.h"

namespace app {

struct EvidenceUploadJob {
    std::uint64_t record_number = 0;
};

// Nothing (staged and sent), a message, or the panel's error.
using UploadOutcome = std::variant<std::monostate, std::string, api::ApiError>;

using ui::EvidenceAction;

struct ClipStatusRow {
    std::string title;
    std::string status;
    std::uint8_t percent = 0;
};

// The evidence of a report on its way to the panel: the job waiting for
// (another) upload run and the evidence save panel's rows and message.
struct EvidenceUpload {
    std::optional<EvidenceUploadJob> pending_upload;
    std::vector<ClipStatusRow> upload_rows;
    std::string upload_message;
    // A clip probe worker runs.
    bool probe_running = false;

    // The evidence save panel covers the page.
    bool panel_shown() const { return !upload_rows.empty() || !upload_message.empty(); }
    void clear_panel() {
        upload_rows.clear();
        upload_message.clear();
    }
};

}  // namespace app
