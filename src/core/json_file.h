#pragma once
// The one way the program replaces a JSON file: a temporary file beside the
// target, flushed, renamed over the target, and the folder flushed. A crash
// at any point leaves either the old document or the new one.

#include <filesystem>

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

}  // namespace core
