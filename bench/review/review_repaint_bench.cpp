// Full repaints of the main window (1020 × 690: frame, sidebar, header and
// the training review screen, its Evidence section scrolled 5,000 pixels
// down, or to its end), as the program repaints after every event, with a small review document and with three
// large ones that the panel may send:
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
#include "testing/review_setup.h"
#include "ui/frame_view.h"
#include "ui/main_frame.h"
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

// p95 of full repaints after the first ten.
double repaint_p95(paint::GraphicsResources& resources, Snapshot document, int frames) {
    ui::UiState ui;
    review_tools::ReviewWorkspace workspace = review_tools::new_review_workspace();
    test_setup::review_fields(workspace).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(workspace).record_number = 501;
    test_setup::review_fields(workspace).snapshot = std::make_unique<Snapshot>(std::move(document));
    test_setup::review_fields(workspace).snapshot_serial = review_tools::new_snapshot_serial();
    ui.page = ui::Page::CadetTraining;
    ui::FrameView view;
    view.member_name = "Jonas \u00c4rmel";
    view.page_painter = [&workspace](ui::Page, ui::UiState& state, paint::Painter& painter, float w, float h) {
        review_tools_ui::draw_review_screen(state, painter, w, h, workspace);
    };
    std::vector<double> wall;
    for (int i = 0; i < frames + 10; ++i) {
        test_setup::review_fields(workspace).scroll_offset = 5000;  // clamped to the end on a short document
        const auto start = std::chrono::steady_clock::now();
        auto surface = ui::render_main_window(resources, static_cast<int>(kW), static_cast<int>(kH), 1.0f, ui, view);
        const auto end = std::chrono::steady_clock::now();
        if (!surface) std::exit(1);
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
