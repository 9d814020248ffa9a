#pragma once
// A clip library as a member's grows: `count` clips, each with a side file
// that the scan reads (markers and named moments), in the Clips folder of an
// application-data folder.

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/uuid.h"
#include "media/clip_library.h"
#include "media/clip_metadata.h"
#include "media/probe.h"
#include "testing/temp_dir.h"

namespace bench_fixture {

inline void fill_clip_library(const std::filesystem::path& clips_folder, std::size_t count) {
    std::filesystem::create_directories(clips_folder);
    const std::string bytes(4096, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        const auto path = media::clip_path(clips_folder, core::Uuid::random_v4());
        testing_support::write_text(path, bytes);
        const auto info = media::check_clip_file(path);
        if (!info.ok()) continue;
        (void)media::write_clip_metadata(path, *info, 60'000,
                                         {{4'200, "Breach"}, {18'900, ""}, {30'000, "Rally point"}});
    }
}

}  // namespace bench_fixture
