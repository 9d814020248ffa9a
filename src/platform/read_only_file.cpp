/*
 * Reads a whole regular file into a string under a byte limit. Kind and size come from the opened
 * file, so a refusal on either precedes any reading of content; after that, the loop reads until a
 * short count marks the end.
 */
#include "platform/read_only_file.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

namespace platform {

core::Result<std::string> read_small_file(const std::filesystem::path& path, std::uint64_t limit, LinkRule links) {
    const std::string shown = path_to_utf8(path);
    ReadOnlyFile opened = TRY(open_read_only(path, links));
    if (opened.kind == FileKind::Symlink) {
        return core::Error{fmt::format("Could not read {}: it is a link, which is not followed here.", shown), ELOOP};
    }
    if (opened.kind != FileKind::Regular) {
        return core::Error{fmt::format("Could not read {}: it is not a regular file.", shown), EINVAL};
    }
    auto too_large = [&] {
        return core::Error{fmt::format("Could not read {}: it is larger than {} bytes.", shown, limit), EFBIG};
    };
    if (opened.size > limit) return too_large();

    // One byte past what the size promised shows a file that grew since;
    // it is read on, never past the limit.
    std::string data(static_cast<std::size_t>(opened.size) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        const std::span out(reinterpret_cast<std::uint8_t*>(data.data()) + done, data.size() - done);
        const std::size_t got = TRY(read_up_to_at(opened.file, done, out));
        done += got;
        // read_up_to_at succeeds with a short count only at the end of the file: 10 bytes leave 1
        // of 11 unfilled.
        if (done < data.size()) break;
        if (data.size() > limit) return too_large();
        // Capped at limit + 1: with a limit of 100, 64 grows to 101, and filling that proves the
        // excess.
        data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, std::uint64_t{data.size()} * 2)));
    }
    data.resize(done);
    return data;
}

}  // namespace platform
