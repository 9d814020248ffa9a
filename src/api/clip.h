#pragma once
// A recording held by the panel: an entry of the member's evidence library
// or the staging receipt of an evidence upload.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/time.h"

namespace api {

struct Clip {
    std::string id;
    std::string name;
    std::uint64_t size = 0;
    core::SystemTime created_at{};
    bool attached = false;

    bool operator==(const Clip&) const = default;
};

// `{"id","name","size","createdAt","attached"}` (all required), or the
// array of those values in that order; nothing when it does not read.
std::optional<Clip> read_clip(const core::Json& value);
// An optional clip member: nullptr or null is none (`outer` nothing), an
// object or array is read as above (`outer` holding nothing when that fails).
std::optional<std::optional<Clip>> deserialize_optional_clip(const core::Json* value);
// The compact JSON object with the five keys in the order above; reading
// it back gives the same clip.
core::OrderedJson clip_to_json(const Clip& clip);

}  // namespace api
