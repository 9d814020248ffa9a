#pragma once
// The one way the program replaces a JSON file: a temporary file beside the
// target, flushed, renamed over the target, and the folder flushed. A crash
// at any point leaves either the old document or the new one.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace core {

// Pretty JSON (or one compact value) followed by exactly one line feed.
Result<void> write_json_atomically(const std::filesystem::path& target, const Json& value,
                                   JsonForm form = JsonForm::Pretty);
Result<void> write_json_atomically(const std::filesystem::path& target, const OrderedJson& value,
                                   JsonForm form = JsonForm::Pretty);
// The bytes themselves, for writers that serialise on their own.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// A writer killed between creating its temporary file and the rename
// leaves that file behind. Deletes, in `folder` itself, every regular file
// named `prefix` + a hyphenated lower-case UUID + `suffix` ("." and ".tmp"
// for the writer above); nothing else, and nothing when `folder` is a link.
// Never fails; returns how many files went.
std::size_t remove_leftover_temporary_files(const std::filesystem::path& folder, std::string_view suffix = ".tmp",
                                            std::string_view prefix = ".");

// One form of leftover name: `prefix` + a hyphenated lower-case UUID +
// `suffix`.
struct LeftoverName {
    std::string_view prefix;
    std::string_view suffix;
};
// As above for every form in `names`, in one listing of the folder: a
// folder of many thousand files is read once, however many kinds of
// leftover it may hold.
std::size_t remove_leftover_files(const std::filesystem::path& folder, std::span<const LeftoverName> names);

}  // namespace core
