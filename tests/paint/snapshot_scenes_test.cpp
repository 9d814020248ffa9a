#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "paint/png.h"
#include "paint_test_support.h"
#include "scenes.h"

namespace {

using namespace paint_test;

// Every scene at two scales takes minutes under Wine's GDI+, so each check
// runs as cases of one scale and every other scene, which the program's
// shards share out.
struct SceneShare {
    float scale;
    int part;
};
constexpr int kParts = 2;

std::vector<const snapshot::Scene*> scenes_of(int part) {
    std::vector<const snapshot::Scene*> scenes;
    const auto& all = snapshot::all_scenes();
    for (std::size_t i = static_cast<std::size_t>(part); i < all.size(); i += kParts) scenes.push_back(&all[i]);
    return scenes;
}

std::string share_name(const testing::TestParamInfo<SceneShare>& info) {
    return "Scale" + std::to_string(std::lround(info.param.scale * 100)) + "Part" + std::to_string(info.param.part);
}

// What frames keep for the next ones (kept glows, fills and pictures, the
// backdrop's copy, text layouts) changes no pixel: every scene, painted
// again and again with resources that have painted the scenes before it (the
// sidebar's glow, the cards, the buttons, the backdrop and the studio's
// picture come from their copies), has the bytes of a first painting with
// fresh resources.
class KeptResources : public testing::TestWithParam<SceneShare> {};

TEST_P(KeptResources, RepaintsMatchAFirstPainting) {
    const auto [scale, part] = GetParam();
    auto kept = paint::init_graphics_resources();
    ASSERT_TRUE(kept.ok());
    for (const snapshot::Scene* scene : scenes_of(part)) {
        auto fresh = paint::init_graphics_resources();
        ASSERT_TRUE(fresh.ok());
        auto expected = snapshot::render_scene(*scene, *fresh, scale);
        ASSERT_TRUE(expected.ok()) << scene->name;
        // Drawn, then copied, then laid over from the copies.
        for (int frame = 1; frame <= 3; ++frame) {
            auto again = snapshot::render_scene(*scene, *kept, scale);
            ASSERT_TRUE(again.ok()) << scene->name;
            EXPECT_TRUE(std::ranges::equal(again->bytes(), expected->bytes()))
                << scene->name << " at " << scale << ", frame " << frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SnapshotScenes, KeptResources,
                         testing::Values(SceneShare{1.0f, 0}, SceneShare{1.0f, 1}, SceneShare{1.5f, 0},
                                         SceneShare{1.5f, 1}),
                         share_name);

// A scrolled page moves its rows, fields and outlines by whole pixels, and
// they are laid from the masks kept where they were before: every frame of
// the scroll has the bytes of a first painting at that offset. At 1.5 a step
// of three pixels is four and a half on the screen.
TEST(ScrollingScenes, FramesOfAScrollMatchAFirstPainting) {
    for (const snapshot::ScrollingScene& scene : snapshot::scrolling_scenes()) {
        for (const float scale : {1.0f, 1.5f}) {
            const int width = static_cast<int>(std::lround(scene.width * scale));
            const int height = static_cast<int>(std::lround(scene.height * scale));
            auto kept = paint::init_graphics_resources();
            ASSERT_TRUE(kept.ok());
            for (const float offset : {0.0f, 0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 200.0f, 1e6f}) {
                const auto scrolled = [&](paint::Painter& p) { scene.paint(p, offset); };
                auto fresh = paint::init_graphics_resources();
                ASSERT_TRUE(fresh.ok());
                const auto expected = paint_pass(width, height, scale, scrolled, *fresh);
                const auto again = paint_pass(width, height, scale, scrolled, *kept);
                EXPECT_TRUE(std::ranges::equal(again.bytes(), expected.bytes()))
                    << scene.name << " at " << scale << ", scrolled " << offset;
            }
        }
    }
}

class EveryScene : public testing::TestWithParam<SceneShare> {};

TEST_P(EveryScene, RendersAtItsSizeAndEncodes) {
    const auto [scale, part] = GetParam();
    const auto scenes = scenes_of(part);
    ASSERT_FALSE(scenes.empty());
    for (const snapshot::Scene* scene : scenes) {
        auto surface = snapshot::render_scene(*scene, shared_resources(), scale);
        ASSERT_TRUE(surface.ok()) << scene->name;
        EXPECT_EQ(surface->width(), std::lround(scene->width * scale)) << scene->name;
        EXPECT_EQ(surface->height(), std::lround(scene->height * scale)) << scene->name;
        EXPECT_FALSE(all_transparent(*surface)) << scene->name;
        auto png = paint::encode_png(*surface);
        ASSERT_TRUE(png.ok()) << scene->name;
        auto back = paint::load_png_from_memory(*png);
        ASSERT_TRUE(back.ok()) << scene->name;
        EXPECT_EQ(back->width(), surface->width());
    }
}

INSTANTIATE_TEST_SUITE_P(SnapshotScenes, EveryScene,
                         testing::Values(SceneShare{1.0f, 0}, SceneShare{1.0f, 1}, SceneShare{1.25f, 0},
                                         SceneShare{1.25f, 1}),
                         share_name);

#ifndef _WIN32
// The screens a start-up shows first, and the window icon, come from the
// bitmaps the build scaled: none of them waits for a PNG to be decoded.
// (The Windows build scales its artwork on first use.)
TEST(SnapshotScenes, StartUpScreensDecodeNoArtwork) {
    for (const char* name : {"main-landing", "setup-ready", "overlay-widgets"}) {
        SCOPED_TRACE(name);
        auto resources = paint::init_graphics_resources();
        ASSERT_TRUE(resources.ok());
        const snapshot::Scene* scene = snapshot::find_scene(name);
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(snapshot::render_scene(*scene, *resources, 1.0f).ok());
        ASSERT_TRUE(paint::render_window_icon(*resources).has_value());
        for (const auto& image : resources->artwork_images) EXPECT_FALSE(image.has_value());
        EXPECT_FALSE(resources->artwork_cache.empty());
    }
}
#endif

// What members read on these screens is shown whole at every scale on this
// painter (the Windows one sets the same faces wider): the overlay guide's
// "Workspace", the trainer widget's count and next check (wrapping where a
// check is long), the trainer view, and the studio's moments by name. The
// only cut allowed is the status line's, which "Show all" opens whole.
TEST(SnapshotScenes, MembersTextsAreShownWholeAtEveryScale) {
    struct Case {
        const char* scene;
        std::vector<std::string> may_be_cut;
    };
    const std::string refusal_line =
        "This promotion cannot be submitted: the member has not held the current rank for 14 days, the training on "
        "file is not signed off, and your rank does not allow it. Ask a senior officer, or add the missing approval "
        "from the command staff on t";
    const Case cases[] = {
        {"overlay-widgets", {}}, {"main-studio-moments", {}}, {"trainer-checks", {}},
        {"trainer-start", {}},   {"main-workspace", {}},      {"report-promotion-refused", {refusal_line}},
    };
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        for (const Case& c : cases) {
            const snapshot::Scene* scene = snapshot::find_scene(c.scene);
            ASSERT_NE(scene, nullptr) << c.scene;
            std::vector<std::string> cut;
            ASSERT_TRUE(snapshot::render_scene(*scene, shared_resources(), scale, &cut).ok()) << c.scene;
            for (const std::string& text : cut)
                EXPECT_NE(std::ranges::find(c.may_be_cut, text), c.may_be_cut.end())
                    << c.scene << " at " << scale << " cuts \"" << text << "\"";
        }
    }
}

TEST(SnapshotScenes, FoundByNameOnly) {
    EXPECT_NE(snapshot::find_scene("overview"), nullptr);
    EXPECT_EQ(snapshot::find_scene("Overview"), nullptr);
    EXPECT_EQ(snapshot::find_scene(""), nullptr);
}

}  // namespace
