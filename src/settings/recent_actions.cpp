/*
 * Keeps a bounded, newest-first list of saved records in memory and mirrors the entries that have
 * an account to a JSON file. Adding an entry replaces an earlier one for the same record and then
 * rewrites the file. Loading goes through the strict parser, but a failure there gives an empty
 * list instead of an error. Lookups compare the text form of the profile id, so entries must be
 * built with the same conversion.
 */
#include "settings/recent_actions.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/json_file.h"
#include "core/text.h"
#include "platform/fs.h"
#include "platform/read_only_file.h"

namespace settings {

namespace {

using core::Error;
using core::Json;
using core::Result;

// The order is also that of an entry's array form, so `read_entry` can use one index for both
// forms.
constexpr std::string_view kKeys[] = {"account", "id", "cadet", "title", "status", "recorded"};

Result<Entry> read_entry(const Json& value) {
    // Gives a null pointer for an absent field. It may be called only after the type checks below,
    // as `find` needs an object.
    auto field = [&](std::size_t index) -> const Json* {
        if (value.is_array()) return index < value.size() ? &value[index] : nullptr;
        auto it = value.find(kKeys[index]);
        return it == value.end() ? nullptr : &*it;
    };
    if (value.is_array() && value.size() != 6) return Error{"invalid length, expected an entry of 6 values"};
    if (!value.is_array() && !value.is_object()) return Error{"invalid type, expected an entry"};

    Entry entry;
    const Json* account = field(0);
    // An absent or null account is accepted and leaves the entry without an owner; any other type
    // than a string fails.
    if (account != nullptr && !account->is_null()) {
        if (!account->is_string()) return Error{"invalid type for `account`, expected a string"};
        entry.account = account->get<std::string>();
    }
    const Json* id = field(1);
    // Accepts a non-negative integer whether it is stored as signed or unsigned; -1 and 5.0 are
    // both refused.
    if (id == nullptr || !id->is_number_unsigned()) {
        if (id == nullptr || !id->is_number_integer() || id->get<std::int64_t>() < 0) {
            return Error{"missing or invalid `id`"};
        }
    }
    entry.id = id->get<std::uint64_t>();
    const Json* cadet = field(2);
    if (cadet == nullptr || !cadet->is_boolean()) return Error{"missing or invalid `cadet`"};
    entry.cadet = cadet->get<bool>();
    const Json* title = field(3);
    const Json* status = field(4);
    if (title == nullptr || !title->is_string()) return Error{"missing or invalid `title`"};
    if (status == nullptr || !status->is_string()) return Error{"missing or invalid `status`"};
    entry.title = title->get<std::string>();
    entry.status = status->get<std::string>();
    const Json* recorded = field(5);
    if (recorded == nullptr || !recorded->is_string()) return Error{"missing or invalid `recorded`"};
    auto time = core::parse_rfc3339(recorded->get_ref<const std::string&>());
    if (!time) return Error{"invalid `recorded` time"};
    entry.recorded = *time;
    return entry;
}

core::OrderedJson entry_to_json(const Entry& entry) {
    core::OrderedJson object = core::OrderedJson::object();
    // Left out rather than written as null; `read_entry` takes both as no account.
    if (entry.account) object["account"] = *entry.account;
    object["id"] = entry.id;
    object["cadet"] = entry.cadet;
    object["title"] = entry.title;
    object["status"] = entry.status;
    object["recorded"] = core::format_rfc3339_utc(entry.recorded);
    return object;
}

std::optional<std::string> account_of(const Json* profile_id) {
    if (profile_id == nullptr) return std::nullopt;
    return json_scalar_to_string(*profile_id);
}

}  // namespace

std::optional<std::string> json_scalar_to_string(const Json& value) {
    // The number becomes its text, so the profile ids 42 and "42" name the same account.
    if (value.is_number()) return value.dump();
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (!s.empty() && s.size() <= 128) return s;
    }
    return std::nullopt;
}

Entry new_recent_action(const Json* profile_id, std::uint64_t record_number, bool cadet, std::string_view title,
                        std::string_view status) {
    Entry entry;
    entry.account = account_of(profile_id);
    entry.id = record_number;
    entry.cadet = cadet;
    entry.title = core::sanitize_display_text(title, 100, core::LineFeeds::Drop);
    entry.status = core::sanitize_display_text(status, 70, core::LineFeeds::Drop);
    entry.recorded = core::now_utc();
    return entry;
}

Result<void> add_recent_action(RecentActions& store, Entry entry) {
    // Removing the earlier entry first means a record saved twice appears once, at the front, with
    // its latest title and status.
    std::erase_if(store.entries, [&](const Entry& e) { return e.same_record(entry); });
    // Read before `entry` is moved from on the next line.
    bool has_account = entry.account.has_value();
    store.entries.insert(store.entries.begin(), std::move(entry));
    if (store.entries.size() > kMaxRecentActions) store.entries.resize(kMaxRecentActions);
    // An entry without an account is not stored, so it triggers no write. Without a path the list
    // lives in memory only.
    if (!has_account || !store.path) return core::success();

    core::OrderedJson list = core::OrderedJson::array();
    for (const auto& e : store.entries) {
        if (e.account) list.push_back(entry_to_json(e));
    }
    return core::write_json_atomically(*store.path, list);
}

Result<std::vector<Entry>> parse_recent_actions(std::string_view text) {
    Json root = TRY(core::parse_json(text));
    if (!root.is_array()) return Error{"invalid type, expected a list of entries"};
    std::vector<Entry> entries;
    // One bad entry fails the whole list; nothing is skipped.
    for (const auto& item : root) entries.push_back(TRY(read_entry(item)));
    return entries;
}

// The path is kept even when reading or parsing fails, so the next entry with an account writes a
// new file there.
RecentActions load_recent_actions(const std::optional<std::filesystem::path>& path) {
    RecentActions store;
    store.path = path;
    if (!path) return store;
    auto text = platform::read_small_file(*path, kMaxRecentActionsFileBytes);
    if (!text) return store;
    auto entries = parse_recent_actions(*text);
    if (!entries) return store;
    store.entries = std::move(entries).value();
    if (store.entries.size() > kMaxRecentActions) store.entries.resize(kMaxRecentActions);
    return store;
}

std::vector<Entry> recent_actions_for_account(const RecentActions& store, const Json* profile_id, bool signed_in) {
    std::vector<Entry> out;
    if (!signed_in) return out;
    auto account = account_of(profile_id);
    for (const auto& e : store.entries) {
        // Two empty accounts are equal: a signed-in member whose profile id gives no text sees the
        // entries without an owner.
        if (e.account == account) out.push_back(e);
    }
    return out;
}

// Only the list in memory changes; `add_recent_action` already leaves such entries out of the
// file.
void drop_unowned_recent_actions(RecentActions& store) {
    std::erase_if(store.entries, [](const Entry& e) { return !e.account.has_value(); });
}

}  // namespace settings
