#pragma once
// The evidence picker's selection and trim state: what the member has
// chosen for the report and the range set on the clip open for trimming.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "evidence/selection.h"

namespace evidence {

// The range shown on the open clip. Start and end are kept even when the
// range is the whole clip (`present` clear), because the next Set In or Set
// Out starts from them only when `present` is set.
struct PickerTrim {
    bool present = false;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool operator==(const PickerTrim&) const = default;

    std::optional<Trim> trim() const {
        if (!present) return std::nullopt;
        return Trim{start_ms, end_ms};
    }
};

// A frame and duration the picker still has to ask for. `duration_ms` is 0
// until the clip was probed once; a known duration skips FFprobe.
struct ProbeRequest {
    core::Uuid id;
    core::Uuid clip;
    std::uint64_t position_ms = 0;
    std::uint64_t duration_ms = 0;
    bool operator==(const ProbeRequest&) const = default;
};

struct EvidencePicker {
    // In the order the clips were added; an id occurs at most once.
    std::vector<Selection> selections;
    std::optional<core::Uuid> current_clip;
    PickerTrim current_trim;
    std::uint64_t playhead_ms = 0;
    std::uint64_t duration_ms = 0;  // 0 until the open clip has been probed
    std::string error_text;         // empty: no message

    // The request still to be started: a newer one replaces it, so quick
    // seeks collapse into the last.
    std::optional<ProbeRequest> probe_request;
    // The id of the last request made; only its answer is kept.
    std::optional<core::Uuid> pending_probe;
    // The last probed frame of the open clip.
    std::optional<std::vector<std::uint8_t>> preview;
    std::size_t page = 0;  // of the library list, four clips a page
};

}  // namespace evidence
