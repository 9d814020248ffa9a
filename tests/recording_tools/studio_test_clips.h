#pragma once
// Clips shared by the studio's tests, made once per test program with the
// real FFmpeg.

#include <filesystem>

#include "media/media_test_support.h"

namespace studio_test {

// "left.mp4" (320 x 240) and "right.mp4" (640 x 360), 3 s each, and
// "short.mp4" of 1 s, in a folder removed when the program ends.
inline const std::filesystem::path& clips() {
    static testing_support::TempDir folder;
    static const bool made = [] {
        media_test::make_h264_clip(folder / "left.mp4", "320x240", 30, "3");
        media_test::make_h264_clip(folder / "right.mp4", "640x360", 30, "3");
        media_test::make_h264_clip(folder / "short.mp4", "320x240", 30, "1");
        return true;
    }();
    (void)made;
    return folder.path();
}

}  // namespace studio_test
