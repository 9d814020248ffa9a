#include "core/json_file.h"

#include "core/uuid.h"
#include "platform/fs.h"

namespace core {

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty() || !target.has_filename()) return Error{"Could not find the application data folder."};
    TRY(platform::create_directories(folder));

    // The temporary file sits beside the target so the rename is one step
    // on one file system; a fresh name means we never overwrite anything.
    std::filesystem::path temporary = folder / ("." + Uuid::random_v4().hyphenated() + ".tmp");
    auto file = TRY(platform::create_new_file(temporary));

    auto finish = [&]() -> Result<void> {
        TRY(platform::write_all(file, bytes, temporary));
        TRY(platform::sync_file(file, temporary));
        TRY(file.close());
        TRY(platform::rename_replacing(temporary, target));
        return success();
    };
    if (auto result = finish(); !result) {
        file = platform::File();
        (void)platform::remove_file(temporary);
        return result;
    }
    // The rename is durable only once the folder entry is on disk. The new
    // content is in place already, so a failure here is not reported.
    (void)platform::sync_directory(folder);
    return success();
}

template <class BasicJson>
static Result<void> write_json(const std::filesystem::path& target, const BasicJson& value, JsonForm form) {
    auto text = TRY(dump_json(value, form));
    text.push_back('\n');
    return write_file_atomically(target, text);
}

Result<void> write_json_atomically(const std::filesystem::path& target, const Json& value, JsonForm form) {
    return write_json(target, value, form);
}

Result<void> write_json_atomically(const std::filesystem::path& target, const OrderedJson& value, JsonForm form) {
    return write_json(target, value, form);
}

}  // namespace core
