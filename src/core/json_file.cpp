#include "core/json_file.h"

#include <algorithm>
#include <system_error>

#include "core/uuid.h"
#include "platform/file_stat.h"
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

std::size_t remove_leftover_temporary_files(const std::filesystem::path& folder, std::string_view suffix,
                                            std::string_view prefix) {
    const LeftoverName name{prefix, suffix};
    return remove_leftover_files(folder, std::span(&name, 1));
}

namespace {

bool is_leftover_name(std::string_view name, const LeftoverName& form) {
    constexpr std::size_t uuid_length = 36;
    if (name.size() != form.prefix.size() + uuid_length + form.suffix.size() || !name.starts_with(form.prefix) ||
        !name.ends_with(form.suffix)) {
        return false;
    }
    const std::string_view id_text = name.substr(form.prefix.size(), uuid_length);
    const auto id = Uuid::parse(id_text);
    // Only the exact form our writers make: never a file someone named in
    // capitals or another UUID form.
    return id && id->hyphenated() == id_text;
}

}  // namespace

std::size_t remove_leftover_files(const std::filesystem::path& folder, std::span<const LeftoverName> names) {
    auto folder_stat = platform::stat_no_follow(folder);
    if (!folder_stat || folder_stat->kind != platform::FileKind::Directory) return 0;
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = platform::path_to_utf8(it->path().filename());
        if (std::none_of(names.begin(), names.end(),
                         [&](const LeftoverName& form) { return is_leftover_name(name, form); })) {
            continue;
        }
        auto entry = platform::stat_no_follow(it->path());
        if (!entry || entry->kind != platform::FileKind::Regular) continue;
        if (platform::remove_file(it->path())) ++removed;
    }
    return removed;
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
