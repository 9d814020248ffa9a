#pragma once
// A local recording chosen as evidence for a report, with the part of it to
// upload. The workflow keeps these in its state and drafts; the evidence
// upload owns the rules that change them and their JSON forms.

#include <cstdint>
#include <optional>

#include "core/uuid.h"

namespace workflow {

struct Trim {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool operator==(const Trim&) const = default;
};

struct Selection {
    core::Uuid id;
    std::optional<Trim> trim;  // none: the whole clip
    bool operator==(const Selection&) const = default;
};

}  // namespace workflow
