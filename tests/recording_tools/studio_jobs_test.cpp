// The studio's preview worker body: probed durations, playheads clamped
// before a clip's end, the blurred still or the two plain stills.

#include <gtest/gtest.h>

#include "media/clip_jobs.h"
#include "media/privacy_preview.h"
#include "recording_tools/studio_jobs.h"
#include "studio_test_clips.h"

namespace {

using media_test::EnvGuard;
using recording_tools::StudioPreviewJob;

// The expected points put the last usable moment 34 ms before the end: 3000 - 34 = 2966. A
// playhead of 2966 stays as it is, while 2967 and everything later fall back to 2966. A clip of 34
// ms or less leaves only 0, and the 20 ms case checks that the unsigned subtraction does not wrap.
TEST(StudioPreviewPoint, ClampedBeforeTheEnd) {
    struct Case {
        std::uint64_t playhead, duration, point;
    } cases[] = {
        {0, 3000, 0},       {2966, 3000, 2966}, {2967, 3000, 2966}, {3000, 3000, 2966},
        {9000, 3000, 2966}, {10, 34, 0},        {10, 20, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recording_tools::clamp_preview_point(c.playhead, c.duration), c.point)
            << c.playhead << " of " << c.duration;
}

class StudioPreviewJobs : public ::testing::Test {
  protected:
    const std::filesystem::path left = studio_test::clips() / "left.mp4";
    const std::filesystem::path right = studio_test::clips() / "right.mp4";
    EnvGuard path{"PATH", "/usr/bin:/bin"};
};

TEST_F(StudioPreviewJobs, APlayheadAtTheLastFrameIsMovedBeforeTheEnd) {
    // A playhead at the clip's end, where FFmpeg finds no frame.
    StudioPreviewJob job{left, std::nullopt, 3000, 0, {{0, 0, 500, 500}}};
    auto images = recording_tools::render_studio_preview(job);
    ASSERT_TRUE(images.ok()) << images.error().message;
    EXPECT_EQ(images->left_duration_ms, 3000u);
    // No second clip was given, so its duration stays 0 and its image stays empty.
    EXPECT_EQ(images->right_duration_ms, 0u);
    EXPECT_TRUE(images->right_png.empty());
    // Compares whole images, so the job must have passed on both the clamped point and the areas
    // unchanged.
    EXPECT_EQ(images->left_png, media::render_privacy_preview(left, 2966, job.privacy_areas).value());

    // Without areas: the plain frame there.
    job.privacy_areas.clear();
    images = recording_tools::render_studio_preview(job);
    ASSERT_TRUE(images.ok()) << images.error().message;
    EXPECT_EQ(images->left_png, media::preview_frame(left, 2966).value());
}

TEST_F(StudioPreviewJobs, AComparisonShowsBothClipsUnblurred) {
    // The left playhead lies inside its clip and is used as it is; the right one, 4000 of 3000 ms,
    // is clamped to 2966.
    StudioPreviewJob job{left, right, 1000, 4000, {{0, 0, 500, 500}}};
    auto images = recording_tools::render_studio_preview(job);
    ASSERT_TRUE(images.ok()) << images.error().message;
    EXPECT_EQ(images->left_duration_ms, 3000u);
    EXPECT_EQ(images->right_duration_ms, 3000u);
    EXPECT_EQ(images->left_png, media::preview_frame(left, 1000).value());  // the areas are not applied
    EXPECT_EQ(images->right_png, media::preview_frame(right, 2966).value());

    // The left clip can still be read, yet one unreadable clip fails the whole job.
    job.comparison_clip = studio_test::clips() / "missing.mp4";
    images = recording_tools::render_studio_preview(job);
    ASSERT_FALSE(images.ok());
    // On POSIX systems 2 is ENOENT: the file does not exist.
    EXPECT_EQ(images.error().system_code, 2);
}

}  // namespace
