#pragma once
// Shared helpers of the painter tests: one set of resources per process, a
// one-call paint pass and pixel probes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "paint/graphics_resources.h"
#include "paint/painter.h"
#include "paint/surface.h"

namespace paint_test {

inline paint::GraphicsResources& shared_resources() {
    static auto resources = paint::init_graphics_resources();
    if (!resources) ADD_FAILURE() << resources.error().message;
    return *resources;
}

// One pass over a fresh surface; returns the surface.
inline paint::Surface paint_pass(std::int32_t width, std::int32_t height, float scale,
                                 const std::function<void(paint::Painter&)>& draw,
                                 paint::GraphicsResources& resources = shared_resources()) {
    auto surface = paint::create_surface(width, height);
    EXPECT_TRUE(surface.ok());
    {
        auto painter = paint::begin_painting(*surface, resources, scale);
        EXPECT_TRUE(painter.ok());
        if (painter) draw(*painter);
    }
    return std::move(surface).value();
}

inline unsigned alpha(std::uint32_t p) { return p >> 24; }
inline unsigned red(std::uint32_t p) { return (p >> 16) & 0xff; }
inline unsigned green(std::uint32_t p) { return (p >> 8) & 0xff; }
inline unsigned blue(std::uint32_t p) { return p & 0xff; }

inline bool all_transparent(const paint::Surface& s) {
    for (std::uint8_t b : s.bytes())
        if (b != 0) return false;
    return true;
}

// The bounding box of every pixel with alpha above `threshold`.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
inline InkBox ink_box(const paint::Surface& s, unsigned threshold = 0) {
    InkBox box;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (alpha(s.pixel(x, y)) > threshold) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

}  // namespace paint_test
