#pragma once
// The records the member saved on the panel through the program, newest
// first, kept in recent-actions.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "core/time.h"

namespace settings {

struct Entry {
    std::optional<std::string> account;  // the profile id as text
    std::uint64_t id = 0;                // the panel's record number
    bool cadet = false;
    std::string title;   // at most 100 characters
    std::string status;  // at most 70 characters
    core::SystemTime recorded{};

    bool same_record(const Entry& other) const {
        return account == other.account && id == other.id && cadet == other.cadet;
    }
    bool operator==(const Entry&) const = default;
};

struct RecentActions {
    std::vector<Entry> entries;  // newest first, at most kMaxRecentActions
    std::optional<std::filesystem::path> path;
};

inline constexpr std::size_t kMaxRecentActions = 100;
// A full store of the longest entries we write is under 250 KB.
inline constexpr std::uint64_t kMaxRecentActionsFileBytes = 1'048'576;

// A number's decimal text, or a string of 1 to 128 bytes; otherwise none.
std::optional<std::string> json_scalar_to_string(const core::Json& value);

Entry new_recent_action(const core::Json* profile_id, std::uint64_t record_number, bool cadet, std::string_view title,
                        std::string_view status);
// Changes the list whether or not the file could be written.
core::Result<void> add_recent_action(RecentActions& store, Entry entry);
RecentActions load_recent_actions(const std::optional<std::filesystem::path>& path);
std::vector<Entry> recent_actions_for_account(const RecentActions& store, const core::Json* profile_id, bool signed_in);
void drop_unowned_recent_actions(RecentActions& store);

core::Result<std::vector<Entry>> parse_recent_actions(std::string_view text);

}  // namespace settings
