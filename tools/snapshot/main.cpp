// ostrel-snapshot: renders a named scene with the real painter into a PNG
// file, without a display.
//
//   ostrel-snapshot --list
//   ostrel-snapshot [--scale S] [--cut] SCENE OUTPUT.png
//
// --cut lists on standard output every text the scene drew cut short with
// an ellipsis, one a line.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "paint/png.h"
#include "scenes.h"

namespace {

// Returns 2, the exit code main() uses for a wrong command line or an unknown scene; failures
// while rendering or writing give 1.
int usage() {
    std::fprintf(stderr,
                 "usage: ostrel-snapshot [--scale S] [--cut] SCENE OUTPUT.png\n       ostrel-snapshot --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    float scale = 1.0f;
    bool list_cut = false;
    std::string scene_name;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Answered at once, so arguments after it are not looked at, while a bad --scale before it
        // still ends the run.
        if (arg == "--list") {
            // The temporary strings give printf the zero-terminated text that %s needs, and live
            // until the call ends.
            for (const snapshot::Scene& scene : snapshot::all_scenes())
                std::printf("%-14s %4d x %-4d %s\n", std::string(scene.name).c_str(), scene.width, scene.height,
                            std::string(scene.description).c_str());
            return 0;
        }
        if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtof(argv[++i], &end);
            // The first test rejects trailing text such as "2x". Writing !(scale > 0) instead of
            // scale <= 0 also rejects NaN, for which every comparison is false.
            if (*end != '\0' || !(scale > 0) || scale > 4) {
                std::fprintf(stderr, "ostrel-snapshot: the scale must be a number above 0 and at most 4\n");
                return 2;
            }
        } else if (arg == "--cut") {
            list_cut = true;
        } else if (scene_name.empty()) {
            scene_name = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            return usage();
        }
    }
    if (scene_name.empty() || output.empty()) return usage();

    const snapshot::Scene* scene = snapshot::find_scene(scene_name);
    if (!scene) {
        std::fprintf(stderr, "ostrel-snapshot: no scene named \"%s\" (see --list)\n", scene_name.c_str());
        return 2;
    }
    // Rendering needs these resources, so they are set up after the cheap checks of the arguments
    // have passed.
    auto resources = paint::init_graphics_resources();
    if (!resources) {
        std::fprintf(stderr, "ostrel-snapshot: %s\n", resources.error().message.c_str());
        return 1;
    }
    std::vector<paint::DrawnText> drawn;
    auto surface = snapshot::render_scene(*scene, *resources, scale, &drawn);
    if (!surface) {
        std::fprintf(stderr, "ostrel-snapshot: %s\n", surface.error().message.c_str());
        return 1;
    }
    auto png = paint::encode_png(*surface);
    if (!png) {
        std::fprintf(stderr, "ostrel-snapshot: %s\n", png.error().message.c_str());
        return 1;
    }
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // Closing flushes what is still buffered, so the test comes after it: a full disk may show up
    // no earlier. A failed open is caught here as well, because writing to an unopened stream sets
    // its error state.
    file.close();
    if (!file) {
        std::fprintf(stderr, "ostrel-snapshot: could not write %s\n", output.c_str());
        return 1;
    }
    // Printed once the picture is written; errors go to standard error, so standard output carries
    // nothing but the cut texts.
    if (list_cut)
        for (const paint::DrawnText& text : drawn)
            if (text.ellipsized) std::printf("%s\n", text.text.c_str());
    return 0;
}
