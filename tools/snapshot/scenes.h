#pragma once
// Named scenes the snapshot tool can render. A scene paints one picture of a
// fixed logical size from fixture state it builds itself; pages get their
// scenes by adding a row to the table in scenes.cpp (with a fixture of the
// page's state), or to the table of their own file below.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "paint/graphics_resources.h"
#include "paint/painter.h"
#include "paint/surface.h"

namespace snapshot {

// What a scene shows: a screen of the program as members see it, or a
// demonstration of the painter itself (every primitive, glyph and picture,
// and texts cut short on purpose), which no member sees.
enum class SceneKind : std::uint8_t { Screen, Demonstration };

struct Scene {
    std::string_view name;
    std::string_view description;
    int width;  // logical pixels
    int height;
    void (*paint)(paint::Painter& painter);
    SceneKind kind = SceneKind::Screen;
};

// A page that scrolls, painted scrolled down by `offset` logical pixels
// (held within its length); returns how far it scrolls. The repaint bench
// moves it a little every frame, as the wheel does.
struct ScrollingScene {
    std::string_view name;
    std::string_view description;
    int width;  // logical pixels
    int height;
    float (*paint)(paint::Painter& painter, float offset);
};

std::span<const Scene> all_scenes();
std::span<const ScrollingScene> scrolling_scenes();
// The scenes of the record wizard, the report home pages, the signature dialog, and the settings
// page with the overlay layout editor, each in a file of its own.
std::span<const Scene> report_scenes();
std::span<const Scene> home_scenes();
std::span<const Scene> signature_scenes();
std::span<const Scene> settings_scenes();
std::span<const Scene> setup_scenes();
// The Recording Studio page.
std::span<const Scene> studio_scenes();
// The training review screen.
std::span<const Scene> review_scenes();
const Scene* find_scene(std::string_view name);

// One paint pass of the scene at the scale: a surface of the scene's size
// times the scale, rounded. `drawn`, when given, receives the texts the pass
// drew (Painter::drawn_texts): where, what the clip left of them, and
// whether they were cut short with an ellipsis.
core::Result<paint::Surface> render_scene(const Scene& scene, paint::GraphicsResources& resources, float scale,
                                          std::vector<paint::DrawnText>* drawn = nullptr);

// A small PNG picture (a landscape test card) for scenes and benchmarks
// that draw PNG data.
const std::vector<std::uint8_t>& sample_png();

}  // namespace snapshot
