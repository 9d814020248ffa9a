/*
 * Reads loosely shaped panel JSON by trying a list of member names in order and taking the first
 * one present. `json_value_text` keeps a value as sent, for comparing and sending back, while
 * `json_display_text` cleans it for the screen. The choice, clip, link and name readers are built
 * from these, and give nothing when no usable text is found.
 */
#include "workflow/panel_json.h"

#include "core/json_read.h"
#include "core/text.h"

namespace workflow {

// The order is the priority: an entry with both "name" and "title" is shown by its "name".
const std::array<std::string_view, 9> display_keys = {
    "name", "label", "title", "displayName", "username", "fullName", "rankName", "regimentName", "sectionName",
};

const core::Json* first_present(const core::Json& object, KeyList names) {
    for (auto name : names) {
        if (const core::Json* value = core::present_member(object, name)) return value;
    }
    return nullptr;
}

const core::Json* first_present(const core::Json& object, std::initializer_list<std::string_view> names) {
    return core::first_present_member(object, names);
}

const core::Json* read_list(const core::Json& value, KeyList names) {
    if (value.is_array()) return &value;
    // Only the first present name is considered. If it holds something other than an array the
    // result is null, even when a later name holds a list.
    const core::Json* found = first_present(value, names);
    return found && found->is_array() ? found : nullptr;
}

const core::Json* read_list(const core::Json& value, std::initializer_list<std::string_view> names) {
    // The span only borrows the initializer list's storage, which lasts for this call; it must not
    // be kept.
    return read_list(value, KeyList(names.begin(), names.size()));
}

std::optional<std::string> json_value_text(const core::Json& value) { return core::value_text(&value); }

std::optional<std::string> json_value_text(const core::Json* value) { return core::value_text(value); }

std::string shown_text(std::string_view text, core::LineFeeds line_feeds) {
    return core::sanitize_display_text(text, shown_text_limit, line_feeds);
}

std::optional<std::string> json_display_text(const core::Json* value, core::LineFeeds line_feeds) {
    auto text = core::value_text(value);
    if (!text) return std::nullopt;
    std::string shown = core::sanitize_display_text(*text, panel_text_limit, line_feeds);
    // A text of nothing but controls is no text.
    if (core::trim_unicode_space(shown).empty()) return std::nullopt;
    // The trim only tests for emptiness; the text returned keeps its outer spaces.
    return shown;
}

std::optional<std::string> json_display_text(const core::Json& value, core::LineFeeds line_feeds) {
    return json_display_text(&value, line_feeds);
}

std::optional<std::uint64_t> json_id(const core::Json& value) { return core::value_id(&value); }

std::optional<std::uint64_t> json_id(const core::Json* value) { return core::value_id(value); }

std::optional<FieldChoice> option_entry_choice(const core::Json& element, KeyList value_keys, KeyList label_keys) {
    auto value = json_value_text(element);
    if (!value) value = json_value_text(first_present(element, value_keys));
    if (!value) return std::nullopt;
    auto label = json_display_text(first_present(element, label_keys));
    FieldChoice choice;
    // The label has to copy the value before the next line moves it away. With "id" as value key
    // and "name" as label key, {"id":7,"name":"Alpha"} gives value "7" and label "Alpha"; without
    // the name the label is "7".
    choice.label = label ? std::move(*label) : *value;
    choice.value = std::move(*value);
    choice.data = element;
    return choice;
}

// Elements without a value are dropped, so a choice's index may differ from its index in the list.
std::vector<FieldChoice> list_choices(const core::Json* list, KeyList value_keys, KeyList label_keys) {
    std::vector<FieldChoice> choices;
    if (!list || !list->is_array()) return choices;
    for (const auto& element : *list) {
        if (auto choice = option_entry_choice(element, value_keys, label_keys)) {
            choices.push_back(std::move(*choice));
        }
    }
    return choices;
}

std::optional<std::string> clip_choice(const core::Json& entry) {
    if (auto text = json_value_text(entry)) return text;
    return json_value_text(first_present(entry, {"id", "clipId"}));
}

std::optional<std::string> link_choice(const core::Json& entry) {
    if (auto text = json_value_text(entry)) return text;
    return json_value_text(first_present(entry, {"url", "href"}));
}

std::optional<std::string> display_name(const core::Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto name = json_display_text(first_present(entry, display_keys));
    if (!name) return std::nullopt;
    auto rank = json_display_text(first_present(entry, {"rankLabel", "rankName", "roleName"}));
    if (!rank) {
        // The nested rank object is read only when none of the direct rank members gave readable
        // text. {"name":"Alpha","rank":{"label":"Major"}} gives "Alpha · Major".
        if (const core::Json* nested = core::present_member(entry, "rank")) {
            rank = json_display_text(first_present(*nested, display_keys));
        }
    }
    if (!rank) return name;
    return *name + " \u00B7 " + *rank;
}

}  // namespace workflow
