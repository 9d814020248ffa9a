/*
 * Converts selections and trims between their structs and two JSON forms, one in declared order
 * and one as a plain `core::Json` value. The text readers parse first and then hand over to the
 * value readers, so both routes apply the same rules. Failures come back as results carrying a
 * sentence, and a failure inside a trim travels up unchanged through the selection that holds it.
 */
#include "evidence/selection.h"

#include "api/record_reader.h"

namespace evidence {

namespace {

core::Error unreadable(std::string_view what) { return core::Error{std::string(what), 0}; }

constexpr std::string_view selection_error = "A selection needs a UUID \"id\" and at most an optional \"trim\".";
constexpr std::string_view trim_error = "A trim needs the non-negative integers \"start_ms\" and \"end_ms\".";

}  // namespace

core::OrderedJson serialize_trim(const Trim& trim) {
    core::OrderedJson value = core::OrderedJson::object();
    value["start_ms"] = trim.start_ms;
    value["end_ms"] = trim.end_ms;
    return value;
}

core::OrderedJson serialize_selection(const Selection& selection) {
    core::OrderedJson value = core::OrderedJson::object();
    value["id"] = selection.id.hyphenated();
    if (selection.trim) value["trim"] = serialize_trim(*selection.trim);
    return value;
}

std::string selection_text(const Selection& selection) {
    // Only ASCII goes in, so the compact dump cannot fail.
    return serialize_selection(selection).dump();
}

core::Json trim_to_value(const Trim& trim) { return {{"start_ms", trim.start_ms}, {"end_ms", trim.end_ms}}; }

core::Json selection_to_value(const Selection& selection) {
    core::Json value = core::Json::object();
    value["id"] = selection.id.hyphenated();
    if (selection.trim) value["trim"] = trim_to_value(*selection.trim);
    return value;
}

core::Result<Trim> trim_from_value(const core::Json& value) {
    const auto record = api::RecordReader::open(value, {"start_ms", "end_ms"});
    Trim trim;
    // The record is tested first because the later reads go through it. Only the two numbers are
    // checked here, not their order or length, so a trim of 500 to 200 reads without error.
    if (!record || !record->count("start_ms", trim.start_ms) || !record->count("end_ms", trim.end_ms)) {
        return unreadable(trim_error);
    }
    return trim;
}

core::Result<std::optional<Trim>> optional_trim_from_value(const core::Json* value) {
    // The outer result says whether reading worked and the inner optional whether there is a trim,
    // so an absent one is a success holding nothing.
    if (value == nullptr || value->is_null()) return std::optional<Trim>{};
    auto trim = trim_from_value(*value);
    if (!trim) return trim.take_error();
    return std::optional<Trim>(*trim);
}

core::Result<Selection> selection_from_value(const core::Json& value) {
    const auto record = api::RecordReader::open(value, {"id", "trim"});
    if (!record) return unreadable(selection_error);
    const core::Json* id = record->find("id");
    // The type test must come before `get_ref`, which asks for a reference to a string and needs
    // the value to be one.
    if (id == nullptr || !id->is_string()) return unreadable(selection_error);
    auto uuid = core::Uuid::parse(id->get_ref<const std::string&>());
    if (!uuid) return unreadable(selection_error);
    auto trim = optional_trim_from_value(record->find("trim"));
    // A malformed trim fails the whole selection; falling back to no trim would silently turn a
    // chosen part into the whole clip.
    if (!trim) return trim.take_error();
    return Selection{*uuid, *trim};
}

core::Result<Selection> deserialize_selection(std::string_view text) {
    auto value = core::parse_json(text);
    if (!value) return value.take_error();
    return selection_from_value(*value);
}

core::Result<Trim> deserialize_trim(std::string_view text) {
    auto value = core::parse_json(text);
    if (!value) return value.take_error();
    return trim_from_value(*value);
}

}  // namespace evidence
