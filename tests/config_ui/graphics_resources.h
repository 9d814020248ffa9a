#pragma once
// The fonts and artwork, loaded once for every test of a program.

#include <gtest/gtest.h>

#include "paint/graphics_resources.h"

namespace config_ui_test {

inline paint::GraphicsResources& resources() {
    static auto loaded = paint::init_graphics_resources();
    if (!loaded) ADD_FAILURE() << loaded.error().message;
    return *loaded;
}

}  // namespace config_ui_test
