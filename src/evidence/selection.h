// The evidence module: the local clips chosen as a training report's
// evidence, their trims, and the evidence picker's rules over them. It
// holds no files and starts nothing: the shell runs the picker's probes
// and the library reads, and evidence_upload uploads what was chosen.

#pragma once
// A local recording chosen as evidence for a training report, with the part
// of it to upload, and the JSON forms these values are stored in.
//
// Two forms exist because two files keep them: the report recovery file
// writes the declared order ("id", "trim"; "start_ms", "end_ms") as compact
// text, the drafts document keeps the byte-ordered `core::Json` value. The
// readers below are the strict ones of the recovery file: a value that does
// not read fails with a reason, and the caller decides what that costs. The
// drafts file keeps its own, forgiving reading of the same values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "core/uuid.h"

namespace evidence {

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

// Bounds every trim made by the picker keeps (a stored trim is checked by
// whoever uses it, not by the readers).
inline constexpr std::uint64_t trim_end_limit_ms = 600'000;
inline constexpr std::uint64_t trim_min_length_ms = 100;

// Declared-order values: {"id", "trim" only when present}, {"start_ms",
// "end_ms"}. Their compact dump is the recovery file's text form.
core::OrderedJson serialize_selection(const Selection& selection);
core::OrderedJson serialize_trim(const Trim& trim);

// The compact text of the forms above.
std::string selection_text(const Selection& selection);

// Reads JSON text: one value, nothing after it; a member given twice is an
// error. Same rules as the `_from_value` readers.
core::Result<Selection> deserialize_selection(std::string_view text);
core::Result<Trim> deserialize_trim(std::string_view text);

// The value forms (members in byte order; "trim" left out when there is
// none).
core::Json selection_to_value(const Selection& selection);
core::Json trim_to_value(const Trim& trim);

// A selection is an object with a required "id" (a hyphenated UUID in
// either case) and an optional "trim" (missing or null: no trim), or an
// array [id] or [id, trim]. A trim is an object with the required
// non-negative integers "start_ms" and "end_ms", or the array [start, end].
// Other members are ignored.
core::Result<Selection> selection_from_value(const core::Json& value);
core::Result<Trim> trim_from_value(const core::Json& value);
// Missing (nullptr) or null: no trim.
core::Result<std::optional<Trim>> optional_trim_from_value(const core::Json* value);

}  // namespace evidence
