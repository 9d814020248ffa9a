#pragma once
// Painting the setup window: every frame whole, with the shared painter,
// recording the hit regions the next input is tested against.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "installer/setup_window.h"
#include "paint/painter.h"
#include "paint/surface.h"

namespace installer {

// What one frame shows beside the state.
struct SetupView {
    std::string install_folder;  // as display_install_folder gives it
    bool installed = false;      // the installed copy exists
    float elapsed = 0;           // seconds since the install started
};

SetupView make_setup_view(const SetupApp& app, platform::Instant now);

// Paints the frame at logical size w × h and refills app.hit_regions.
void paint_setup(paint::Painter& painter, float w, float h, SetupApp& app, const SetupView& view);

// One frame in a new surface of the device size.
core::Result<paint::Surface> render_setup_window(paint::GraphicsResources& resources, int device_width,
                                                 int device_height, float scale, SetupApp& app, const SetupView& view);

// The folder as the window shows it: a short plain-ASCII path whole; a
// longer one with the home folder written "~".
std::string display_install_folder(const std::filesystem::path& folder,
                                   const std::optional<std::filesystem::path>& home);

}  // namespace installer
