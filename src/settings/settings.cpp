/*
 * Turns the settings into JSON and back, taking defaults for absent values and refusing those that
 * do not fit. On loading, the parsed text first passes a migration that pads shorter shortcut
 * lists, then typed readers that start from the defaults and overwrite what is present, and last
 * the repairs and checks that need the whole value. The readers share `read_record`, which hands
 * each value to a callback. Errors travel up through `TRY`, so a caller gets either settings that
 * passed every check or an error, never a partial result.
 */
#include "settings/settings.h"

#include <fmt/format.h>
#include <functional>
#include <limits>
#include <span>

#include "core/json_file.h"
#include "platform/fs.h"
#include "platform/read_only_file.h"
#include "settings/shortcuts.h"

namespace settings {

namespace {

using core::Error;
using core::Json;
using core::Result;

// One key code per action, in index order. The defaults and the migration both read this table, so
// reordering it would give actions each other's keys.
constexpr std::array<std::uint32_t, kShortcutCount> kDefaultKeys = {0x78, 0x79, 0x77, 0x76, 0x71,
                                                                    0x72, 0x73, 0x74, 0x75, 0x7A};

// Each record may be an object (unlisted keys ignored) or an array of its
// values in key order. `visit` is called for each value present.
using Visit = std::function<Result<void>(std::string_view key, const Json& value)>;

// `TakeDefault` leaves an absent value at what the caller had preset; `IsError` demands every key.
enum class Missing { TakeDefault, IsError };

// Values are visited in the order of `keys`, whatever their order in the file, and the first error
// ends the reading.
Result<void> read_record(const Json& value, std::string_view struct_name, std::span<const std::string_view> keys,
                         Missing missing, const Visit& visit) {
    if (value.is_object()) {
        for (auto key : keys) {
            auto it = value.find(key);
            if (it == value.end()) {
                if (missing == Missing::IsError)
                    return Error{fmt::format("missing field `{}` in {}", key, struct_name)};
                continue;
            }
            TRY(visit(key, *it));
        }
        return core::success();
    }
    if (value.is_array()) {
        // Surplus values are refused in both modes, because they have no key. Too few matter only
        // under `IsError`: a binding given as an array of one value fails, while a layout given so
        // sets its widgets and keeps the default opacity.
        bool too_many = value.size() > keys.size();
        bool too_few = missing == Missing::IsError && value.size() < keys.size();
        if (too_many || too_few) {
            return Error{fmt::format("invalid length {}, expected {} with {} {} elements", value.size(), struct_name,
                                     missing == Missing::IsError ? "exactly" : "at most", keys.size())};
        }
        for (std::size_t i = 0; i < value.size(); ++i) TRY(visit(keys[i], value[i]));
        return core::success();
    }
    return Error{fmt::format("invalid type: {}, expected {}", core::json_kind_name(value), struct_name)};
}

// The limit comes from the target type, so narrowing cannot wrap: 300 for an 8-bit field is an
// error, not 44.
template <class T>
Result<T> read_unsigned(std::string_view key, const Json& value) {
    constexpr auto max = std::numeric_limits<T>::max();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max)
        return static_cast<T>(value.get<std::uint64_t>());
    // Covers integers held as signed. The sign is tested before the cast, which would turn -1 into
    // a huge unsigned number.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max) {
        return static_cast<T>(value.get<std::int64_t>());
    }
    return Error{fmt::format("invalid value for `{}`: {}, expected an integer from 0 to {}", key,
                             value.is_number() ? value.dump() : core::json_kind_name(value), max)};
}

Result<bool> read_bool(std::string_view key, const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return Error{fmt::format("invalid type for `{}`: {}, expected a boolean", key, core::json_kind_name(value))};
}

// Needs exactly `N` entries. A failure midway leaves `out` partly overwritten, so a caller must
// discard the value that holds it, as the ones here do by returning the error.
template <class T, std::size_t N, class ReadOne>
Result<void> read_fixed_array(std::string_view key, const Json& value, std::array<T, N>& out, ReadOne read_one) {
    if (!value.is_array()) {
        return Error{fmt::format("invalid type for `{}`: {}, expected an array", key, core::json_kind_name(value))};
    }
    if (value.size() != N) {
        return Error{fmt::format("invalid length {} for `{}`, expected {} entries", value.size(), key, N)};
    }
    for (std::size_t i = 0; i < N; ++i) out[i] = TRY(read_one(value[i]));
    return core::success();
}

Result<Binding> read_binding(const Json& value) {
    static constexpr std::string_view keys[] = {"modifiers", "virtual_key"};
    Binding binding;
    // The visitor only sees names from `keys`, so its last branch needs no test. A key added to
    // the list needs its own branch, or its value would land in `virtual_key`.
    TRY(read_record(value, "struct Binding", keys, Missing::IsError,
                    [&](std::string_view key, const Json& v) -> Result<void> {
                        if (key == "modifiers")
                            binding.modifiers = TRY(read_unsigned<std::uint32_t>(key, v));
                        else
                            binding.virtual_key = TRY(read_unsigned<std::uint32_t>(key, v));
                        return core::success();
                    }));
    return binding;
}

// Checks types and 16-bit limits only; the tighter bound of 1000 waits for `settings_are_valid`.
Result<StoredPlacement> read_placement(const Json& value) {
    static constexpr std::string_view keys[] = {"x", "y", "enabled"};
    StoredPlacement placement;
    TRY(read_record(value, "struct StoredPlacement", keys, Missing::IsError,
                    [&](std::string_view key, const Json& v) -> Result<void> {
                        if (key == "x")
                            placement.x = TRY(read_unsigned<std::uint16_t>(key, v));
                        else if (key == "y")
                            placement.y = TRY(read_unsigned<std::uint16_t>(key, v));
                        else
                            placement.enabled = TRY(read_bool(key, v));
                        return core::success();
                    }));
    return placement;
}

Result<OverlayLayout> read_layout(const Json& value) {
    static constexpr std::string_view keys[] = {"widgets", "opacity_percent"};
    // Preset so that an absent key keeps its default. A `widgets` list that is present must still
    // be complete, as single placements have no fallback.
    OverlayLayout layout = default_overlay_layout();
    TRY(read_record(value, "struct OverlayLayout", keys, Missing::TakeDefault,
                    [&](std::string_view key, const Json& v) -> Result<void> {
                        if (key == "widgets") return read_fixed_array(key, v, layout.widgets, read_placement);
                        layout.opacity_percent = TRY(read_unsigned<std::uint8_t>(key, v));
                        return core::success();
                    }));
    return layout;
}

Result<Settings> read_settings(const Json& value) {
    // This order is also the meaning of the array form, so a key inserted in the middle would
    // shift the values after it.
    static constexpr std::string_view keys[] = {"bindings",          "enabled_shortcuts", "layout",
                                                "overlay_on_launch", "reduced_motion",    "recovery_retention_days"};
    Settings s = default_settings();
    TRY(read_record(
        value, "struct Settings", keys, Missing::TakeDefault, [&](std::string_view key, const Json& v) -> Result<void> {
            if (key == "bindings") {
                return read_fixed_array(key, v, s.bindings, [](const Json& b) -> Result<std::optional<Binding>> {
                    // Null stands for an action without keys. That differs from an absent
                    // `bindings`, which keeps all the default keys.
                    if (b.is_null()) return std::optional<Binding>();
                    return std::optional<Binding>(TRY(read_binding(b)));
                });
            }
            if (key == "enabled_shortcuts") {
                return read_fixed_array(key, v, s.enabled_shortcuts,
                                        [key](const Json& b) { return read_bool(key, b); });
            }
            if (key == "layout")
                s.layout = TRY(read_layout(v));
            else if (key == "overlay_on_launch")
                s.overlay_on_launch = TRY(read_bool(key, v));
            else if (key == "reduced_motion")
                s.reduced_motion = TRY(read_bool(key, v));
            else
                s.recovery_retention_days = TRY(read_unsigned<std::uint8_t>(key, v));
            return core::success();
        }));
    return s;
}

// Files of versions with three or four shortcuts get the newer actions at
// their default keys. Returns the older count when bindings were extended.
std::optional<std::size_t> migrate_older_file(Json& root) {
    // Only the object form is padded; a root array goes to the reader as it is.
    if (!root.is_object() || root.empty()) return std::nullopt;
    std::optional<std::size_t> older_count;
    if (auto it = root.find("bindings"); it != root.end() && it->is_array() && (it->size() == 3 || it->size() == 4)) {
        older_count = it->size();
        // The size is read once, before the list grows. With three stored bindings `a` starts at
        // 3, so each added entry gets the default key of its own position.
        for (std::size_t a = it->size(); a < kShortcutCount; ++a) {
            // Pairs that begin with a string make this an object, in the form `read_binding` looks
            // up by name.
            it->push_back(Json{{"modifiers", kModCtrl | kModShift}, {"virtual_key", kDefaultKeys[a]}});
        }
    }
    // Padded apart from the bindings, as a file may hold only one of the lists. This one does not
    // affect the returned count.
    if (auto it = root.find("enabled_shortcuts");
        it != root.end() && it->is_array() && (it->size() == 3 || it->size() == 4)) {
        while (it->size() < kShortcutCount) it->push_back(true);
    }
    return older_count;
}

// Holds the rules that span several values or are tighter than the field types. An action without
// keys passes even when it is enabled.
bool settings_are_valid(const Settings& s) {
    for (std::size_t a = 0; a < kShortcutCount; ++a) {
        const auto& binding = s.bindings[a];
        if (!binding) continue;
        if (!is_valid_binding(*binding)) return false;
        // A switched-off action is not tested for a clash here, which `parse_settings` relies on
        // when it settles a clash by switching the newer action off.
        if (s.enabled_shortcuts[a] && find_shortcut_clash(s, a, binding->modifiers, binding->virtual_key)) return false;
    }
    if (s.layout.opacity_percent > 100) return false;
    for (const auto& w : s.layout.widgets) {
        if (w.x > 1000 || w.y > 1000) return false;
    }
    return true;
}

}  // namespace

// `at` throws for an index beyond the table instead of reading past it.
Binding default_binding(std::size_t action) { return Binding{kModCtrl | kModShift, kDefaultKeys.at(action)}; }

OverlayLayout default_overlay_layout() {
    OverlayLayout layout;
    layout.widgets = {StoredPlacement{988, 20, true}, StoredPlacement{500, 20, true}, StoredPlacement{984, 950, false}};
    layout.opacity_percent = 100;
    return layout;
}

// Also the base that `read_settings` overwrites, so a change here alters how files without that
// key load. The values must themselves pass `settings_are_valid`, as `load_settings` returns them
// unchecked when there is no file.
Settings default_settings() {
    Settings s;
    for (std::size_t a = 0; a < kShortcutCount; ++a) {
        s.bindings[a] = default_binding(a);
        s.enabled_shortcuts[a] = true;
    }
    s.layout = default_overlay_layout();
    s.overlay_on_launch = true;
    s.reduced_motion = false;
    s.recovery_retention_days = 7;
    return s;
}

Result<Settings> parse_settings(std::string_view text) {
    Json root = TRY(core::parse_json(text));
    // Must come before the typed reading, which refuses lists that are not of full length.
    auto older_count = migrate_older_file(root);
    Settings s = TRY(read_settings(root));

    // Another number of days is replaced, not refused: 14 loads as 7. A value such as 300 never
    // gets this far, because it does not fit the 8-bit field.
    if (s.recovery_retention_days != 1 && s.recovery_retention_days != 7 && s.recovery_retention_days != 30) {
        s.recovery_retention_days = 7;
    }
    if (older_count) {
        // A newer action whose default keys an older enabled action already
        // uses starts switched off rather than failing the whole file.
        for (std::size_t a = *older_count; a < kShortcutCount; ++a) {
            const auto& binding = s.bindings[a];
            // Each pass sees the changes of the ones before. With four older bindings the loop
            // starts at index 4, so the member's own four are never switched off.
            if (binding && find_shortcut_clash(s, a, binding->modifiers, binding->virtual_key)) {
                s.enabled_shortcuts[a] = false;
            }
        }
    }
    // Runs after the repairs, so only what they do not cover fails, such as an opacity of 101.
    if (!settings_are_valid(s)) return Error{kInvalidSettings};
    return s;
}

Result<Settings> load_settings(const std::filesystem::path& path) {
    auto text = platform::read_small_file(path, kMaxSettingsFileBytes);
    if (!text) {
        // Only a file that does not exist gives the defaults. Other read errors are returned, so
        // an existing file that cannot be read is not mistaken for a first start.
        if (platform::is_not_found(text.error())) return default_settings();
        return text.take_error();
    }
    return parse_settings(*text);
}

// Writes every key, also those still at their default, so a later change of the defaults does not
// alter a saved file's meaning.
core::OrderedJson settings_to_json(const Settings& s) {
    using core::OrderedJson;
    OrderedJson bindings = OrderedJson::array();
    for (const auto& b : s.bindings) {
        if (b) {
            OrderedJson entry = OrderedJson::object();
            entry["modifiers"] = b->modifiers;
            entry["virtual_key"] = b->virtual_key;
            bindings.push_back(std::move(entry));
        } else {
            // The empty slot must be kept: position tells which action an entry belongs to, and
            // the reader demands the full length.
            bindings.push_back(nullptr);
        }
    }
    OrderedJson enabled = OrderedJson::array();
    for (bool e : s.enabled_shortcuts) enabled.push_back(e);
    OrderedJson widgets = OrderedJson::array();
    for (const auto& w : s.layout.widgets) {
        OrderedJson entry = OrderedJson::object();
        entry["x"] = w.x;
        entry["y"] = w.y;
        entry["enabled"] = w.enabled;
        widgets.push_back(std::move(entry));
    }
    OrderedJson layout = OrderedJson::object();
    layout["widgets"] = std::move(widgets);
    layout["opacity_percent"] = s.layout.opacity_percent;

    OrderedJson root = OrderedJson::object();
    root["bindings"] = std::move(bindings);
    root["enabled_shortcuts"] = std::move(enabled);
    root["layout"] = std::move(layout);
    root["overlay_on_launch"] = s.overlay_on_launch;
    root["reduced_motion"] = s.reduced_motion;
    root["recovery_retention_days"] = s.recovery_retention_days;
    return root;
}

// Writes the value without checking it, so callers must pass settings that `settings_are_valid`
// accepts for the file to load again.
Result<void> write_settings_file(const Settings& settings, const std::filesystem::path& path) {
    return core::write_json_atomically(path, settings_to_json(settings));
}

}  // namespace settings
