// Full repaints of the training review screen (1020 × 690, the Evidence
// section scrolled a little further each frame) with a
// small review document and with three large ones that the panel may send:
//   moments   1,000 recordings and 150,000 linked moments;
//   comments  20,000 short comments;
//   long      1,000 comments of 2,000 characters.
// Each large document is timed right after the small one, so the ratio of
// the two is taken on the same machine state.
//
//   review_repaint_bench [FRAMES]   (default 200, after 10 not counted)
//
// Prints one line per large document: "<name> <small p95 ms> <large p95 ms>".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/surface.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"
#include "review_tools_ui/review_screen.h"
#include "ui/ui_state.h"

namespace {

using review_tools::Snapshot;

constexpr float kW = 1020;
constexpr float kH = 690;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

Snapshot base_document() {
    Snapshot s;
    s.kind = "CADET_TRAINING";
    s.record_id = 501;
    s.revision = 4;
    s.title = "Cadet training";
    s.subject = "Cadet Rook Almer";
    s.permissions = {true, true, true, true, true, true, true, true, true, true, true, true, true, true};
    s.clips = {{"drill-1", "Drill", 600'000}, {"radio-2", "Radio", 90'000}};
    s.criteria = {{"drill", "Drill", "Keeps formation", {{"drill-1", 4200}}, 7.5, 0.0, 10.0, 0.5},
                  {"radio", "Radio", "", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    s.comments = {{7, "Sgt Quell", "Good spacing", false, std::nullopt, {"drill-1", 1000}},
                  {8, "Sgt Quell", "Done", true, std::string("drill"), {"drill-1", 2000}}};
    s.history = {{"CT-1", "Cadet training", "Approved", "2026-01-02", "Sgt Quell", "Passed"}};
    return s;
}

Snapshot many_moments() {
    Snapshot s = base_document();
    s.clips.clear();
    for (int i = 0; i < 1000; ++i)
        s.clips.push_back({"clip-" + std::to_string(i), "Recording " + std::to_string(i), 600'000});
    s.criteria.clear();
    for (int c = 0; c < 1000; ++c) {
        review_tools::Criterion criterion{"crit-" + std::to_string(c),
                                          "Criterion " + std::to_string(c),
                                          "",
                                          {},
                                          std::nullopt,
                                          std::nullopt,
                                          std::nullopt,
                                          std::nullopt};
        for (int m = 0; m < 150; ++m)
            criterion.moments.push_back({"clip-" + std::to_string((c * 7 + m) % 1000), std::uint64_t(m) * 1000});
        s.criteria.push_back(std::move(criterion));
    }
    return s;
}

Snapshot many_comments(int count, std::size_t length) {
    Snapshot s = base_document();
    s.comments.clear();
    std::string body;
    while (body.size() < length) body += "Keeps the interval and calls the turn in time. ";
    body.resize(length);
    for (int i = 0; i < count; ++i) {
        s.comments.push_back({std::uint64_t(i) + 1,
                              "Sgt Quell",
                              body,
                              i % 3 == 0,
                              std::nullopt,
                              {"drill-1", std::uint64_t(i) * 100 % 600'000}});
    }
    return s;
}

// p95 of full repaints, scrolling on a little each frame.
double repaint_p95(paint::GraphicsResources& resources, Snapshot document, int frames) {
    ui::UiState ui;
    review_tools::ReviewWorkspace workspace = review_tools::new_review_workspace();
    workspace.action_type = workflow::ActionType::CadetTraining;
    workspace.record_number = 501;
    workspace.snapshot = std::make_unique<Snapshot>(std::move(document));
    workspace.snapshot_serial = review_tools::new_snapshot_serial();
    std::vector<double> wall;
    for (int i = 0; i < frames + 10; ++i) {
        workspace.scroll_offset = static_cast<float>(i * 37);
        const auto start = std::chrono::steady_clock::now();
        auto surface = paint::create_surface(static_cast<int>(kW), static_cast<int>(kH));
        if (!surface) std::exit(1);
        auto painter = paint::begin_painting(*surface, resources, 1.0f);
        if (!painter) std::exit(1);
        ui.hit_regions.clear();
        review_tools_ui::draw_review_screen(ui, *painter, kW, kH, workspace);
        painter->end();
        const auto end = std::chrono::steady_clock::now();
        if (i >= 10) wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return percentile(wall, 0.95);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    auto resources = paint::init_graphics_resources();
    if (!resources) {
        std::fprintf(stderr, "%s\n", resources.error().message.c_str());
        return 1;
    }
    struct Large {
        const char* name;
        Snapshot (*make)();
    };
    const Large documents[] = {
        {"moments", many_moments},
        {"comments", [] { return many_comments(20'000, 40); }},
        {"long", [] { return many_comments(1'000, 2'000); }},
    };
    for (const Large& large : documents) {
        const double small = repaint_p95(*resources, base_document(), frames);
        const double big = repaint_p95(*resources, large.make(), frames);
        std::printf("%s %.3f %.3f\n", large.name, small, big);
        std::fflush(stdout);
    }
    return 0;
}
