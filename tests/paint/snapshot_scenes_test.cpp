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

// The status banner cuts a status longer than its line and sets its
// button, "Show all" ("Hide" while open), on the same row after it: the one
// cut a member meets, since that button opens the text whole.
bool status_line_with_show_all(const paint::DrawnText& cut, const std::vector<paint::DrawnText>& drawn) {
    return std::ranges::any_of(drawn, [&](const paint::DrawnText& button) {
        return (button.text == "Show all" || button.text == "Hide") && button.box.y0 < cut.box.y1 &&
               cut.box.y0 < button.box.y1 && cut.box.x1 <= button.box.x0;
    });
}

// What members read on every screen a scene shows is set whole at every
// scale on this painter (the Windows one sets the same faces wider): no text
// is cut short with an ellipsis but the status line's, which "Show all"
// opens whole. Only the scenes that demonstrate the painter itself (texts
// cut on purpose among them) are left out. (A text may still be clipped by
// design: a list scrolled under its viewport's edge, a page under a dialog.)
class MembersScreens : public testing::TestWithParam<SceneShare> {};

TEST_P(MembersScreens, CutNoTextShortButTheStatusLine) {
    const auto [scale, part] = GetParam();
    std::size_t screens = 0;
    for (const snapshot::Scene* scene : scenes_of(part)) {
        if (scene->kind == snapshot::SceneKind::Demonstration) continue;
        ++screens;
        std::vector<paint::DrawnText> drawn;
        ASSERT_TRUE(snapshot::render_scene(*scene, shared_resources(), scale, &drawn).ok()) << scene->name;
        for (const paint::DrawnText& text : drawn) {
            if (!text.ellipsized) continue;
            EXPECT_TRUE(status_line_with_show_all(text, drawn))
                << scene->name << " at " << scale << " cuts \"" << text.text << "\"";
        }
    }
    EXPECT_GT(screens, 30u);
}

INSTANTIATE_TEST_SUITE_P(SnapshotScenes, MembersScreens,
                         testing::Values(SceneShare{1.0f, 0}, SceneShare{1.0f, 1}, SceneShare{1.5f, 0},
                                         SceneShare{1.5f, 1}, SceneShare{2.0f, 0}, SceneShare{2.0f, 1}),
                         share_name);

TEST(SnapshotScenes, FoundByNameOnly) {
    EXPECT_NE(snapshot::find_scene("overview"), nullptr);
    EXPECT_EQ(snapshot::find_scene("Overview"), nullptr);
    EXPECT_EQ(snapshot::find_scene(""), nullptr);
}

}  // namespace
