#pragma once
// One report submission with local evidence, as the shell carries it
// between the upload worker and the evidence panel.
//
// Interim: the evidence upload orchestration fills these in.

#include <cstdint>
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

}  // namespace app
