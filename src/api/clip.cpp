/*
 * Converts a recording between the panel's JSON and a Clip. Reading is all or nothing: one missing
 * or mistyped field gives no clip. The optional reader builds on the plain one, and the writer
 * uses the same five keys so that its output can be read back.
 */
#include "api/clip.h"

#include "api/record_reader.h"
#include "core/text.h"

namespace api {

std::optional<Clip> read_clip(const core::Json& value) {
    const auto record = RecordReader::open(value, {"id", "name", "size", "createdAt", "attached"});
    if (!record) return std::nullopt;
    Clip clip;
    if (!record->text("id", clip.id) || !record->text("name", clip.name) || !record->count("size", clip.size) ||
        !record->date_time("createdAt", clip.created_at) || !record->boolean("attached", clip.attached)) {
        return std::nullopt;
    }
    // The name is only shown; the id is what goes back to the panel.
    clip.name = core::sanitize_display_text(clip.name, core::display_line_limit, core::LineFeeds::Drop);
    return clip;
}

std::optional<std::optional<Clip>> deserialize_optional_clip(const core::Json* value) {
    // No clip is a successful read: the outer optional is set and the inner one empty. A bare
    // nullopt, as below, means the value was there but did not read.
    if (value == nullptr || value->is_null()) return std::optional<Clip>();
    auto clip = read_clip(*value);
    if (!clip) return std::nullopt;
    return std::optional<Clip>(std::move(*clip));
}

core::OrderedJson clip_to_json(const Clip& clip) {
    core::OrderedJson value = core::OrderedJson::object();
    value["id"] = clip.id;
    value["name"] = clip.name;
    value["size"] = clip.size;
    value["createdAt"] = core::format_rfc3339_utc(clip.created_at);
    value["attached"] = clip.attached;
    return value;
}

}  // namespace api
