#include <gtest/gtest.h>

#include <cmath>

#include "paint/png.h"
#include "paint_test_support.h"
#include "scenes.h"

namespace {

using namespace paint_test;

TEST(SnapshotScenes, EverySceneRendersAtItsSizeAndEncodes) {
    ASSERT_FALSE(snapshot::all_scenes().empty());
    for (const snapshot::Scene& scene : snapshot::all_scenes()) {
        for (float scale : {1.0f, 1.25f}) {
            auto surface = snapshot::render_scene(scene, shared_resources(), scale);
            ASSERT_TRUE(surface.ok()) << scene.name;
            EXPECT_EQ(surface->width(), std::lround(scene.width * scale)) << scene.name;
            EXPECT_EQ(surface->height(), std::lround(scene.height * scale)) << scene.name;
            EXPECT_FALSE(all_transparent(*surface)) << scene.name;
            auto png = paint::encode_png(*surface);
            ASSERT_TRUE(png.ok()) << scene.name;
            auto back = paint::load_png_from_memory(*png);
            ASSERT_TRUE(back.ok()) << scene.name;
            EXPECT_EQ(back->width(), surface->width());
        }
    }
}

TEST(SnapshotScenes, FoundByNameOnly) {
    EXPECT_NE(snapshot::find_scene("overview"), nullptr);
    EXPECT_EQ(snapshot::find_scene("Overview"), nullptr);
    EXPECT_EQ(snapshot::find_scene(""), nullptr);
}

}  // namespace
