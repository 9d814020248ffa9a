// The training review screen in the main window (1020 × 690: frame,
// sidebar, header and the review), with a small review document and with
// three large ones that the panel may send, each near the 2 MiB an answer
// may hold:
//   moments   1,000 recordings and 600 criteria of 150 linked moments
//             (90,000, written as arrays of their values);
//   comments  13,500 short comments;
//   long      900 comments of 2,000 characters.
// For each, four figures, each timed right after the small document's, so
// the ratio of the two is taken on the same machine state:
//   repaint  p95 of full repaints of the Evidence section scrolled 5,000
//            pixels down (or to its end);
//   open     time to content: from the panel's answer text in memory to
//            the first frame that shows cards of the Evidence section: read,
//            checked and pruned (a worker's part in the program), installed,
//            then painted until its cards show, as the shell paints while a
//            section is prepared (the transfer of the answer's bytes is not
//            in it: run.sh sets it beside, from the sizes printed);
//   held     the longest the UI thread was held by one step of that opening
//            (installing the document, or one frame);
//   switch   p95 of the frame after choosing another section, going from
//            Evidence to Team and back;
//   wheel    p95 of the frame after a wheel notch (34 pixels) down the
//            Evidence section, from the top to its end and over again;
//   change   the longest frame after a document was replaced by a newer
//            one of its shape twice in a row, the second time while the
//            first newer one was still laid out aside (a reload, then
//            another): how long a second change holds the UI thread.
//
//   review_repaint_bench [FRAMES]   (default 200, after 10 not counted)
//
// Prints one line per figure and large document:
// "<figure> <name> <small ms> <large ms>".
//
//   review_repaint_bench memory [CYCLES]   (default 30)
//
// Opens and closes the review CYCLES times as a member would, the three
// large documents in turn: the answer read on a worker, installed, the
// Evidence section shown and read down 60 wheel notches, the Team section
// shown, the review closed, the page without it painted and the free
// memory handed back as the program does once it is quiet. Prints
// "memory <cycle> <resident KiB> <heap in use KiB>" after each close, the
// resident size read from /proc (the heap's from mallinfo2, which tells
// memory still held by the program from memory freed but kept).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "api/http.h"
#include "bench_main.h"
#include "core/json.h"
#include "review_tools/review_jobs.h"

#include "paint/graphics_resources.h"
#include "paint/surface.h"
#include "platform/memory.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"
#include "review_tools_ui/review_screen.h"
#include "review_tools_ui/review_sections.h"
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
    for (int c = 0; c < 600; ++c) {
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

core::Json optional_number(const std::optional<double>& value) { return value ? core::Json(*value) : core::Json(); }

// The document as the panel writes it.
std::string answer_text(const Snapshot& s) {
    const review_tools::Permissions& p = s.permissions;
    core::Json permissions{{"viewEvidence", p.view_evidence},
                           {"viewTeam", p.view_team},
                           {"viewAmendments", p.view_amendments},
                           {"viewHistory", p.view_history},
                           {"viewAudit", p.view_audit},
                           {"comment", p.comment},
                           {"resolve", p.resolve},
                           {"linkCriterion", p.link_criterion},
                           {"scoreCriterion", p.score_criterion},
                           {"assign", p.assign},
                           {"handoff", p.handoff},
                           {"completeTask", p.complete_task},
                           {"requestAmendment", p.request_amendment},
                           {"respond", p.respond}};
    core::Json clips = core::Json::array();
    for (const auto& c : s.clips) clips.push_back({{"id", c.id}, {"name", c.name}, {"durationMs", c.duration_ms}});
    core::Json criteria = core::Json::array();
    for (const auto& c : s.criteria) {
        core::Json moments = core::Json::array();
        for (const auto& m : c.moments) moments.push_back(core::Json::array({m.clip_id, m.at_ms}));
        criteria.push_back({{"id", c.id},
                            {"title", c.title},
                            {"assessment", c.assessment},
                            {"moments", std::move(moments)},
                            {"score", optional_number(c.score)},
                            {"scoreMin", optional_number(c.score_min)},
                            {"scoreMax", optional_number(c.score_max)},
                            {"scoreStep", optional_number(c.score_step)}});
    }
    core::Json comments = core::Json::array();
    for (const auto& c : s.comments) {
        comments.push_back({{"id", c.id},
                            {"author", c.author},
                            {"body", c.body},
                            {"resolved", c.resolved},
                            {"criterionId", c.criterion_id ? core::Json(*c.criterion_id) : core::Json()},
                            {"clipId", c.moment.clip_id},
                            {"atMs", c.moment.at_ms}});
    }
    core::Json history = core::Json::array();
    for (const auto& h : s.history) {
        history.push_back({{"reference", h.reference},
                           {"title", h.title},
                           {"status", h.status},
                           {"recordedAt", h.recorded_at},
                           {"trainer", h.trainer},
                           {"summary", h.summary}});
    }
    core::Json review{{"kind", s.kind},
                      {"recordId", s.record_id},
                      {"revision", s.revision},
                      {"title", s.title},
                      {"subject", s.subject},
                      {"permissions", std::move(permissions)},
                      {"clips", std::move(clips)},
                      {"criteria", std::move(criteria)},
                      {"comments", std::move(comments)},
                      {"history", std::move(history)}};
    return core::Json{{"review", std::move(review)}}.dump();
}

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The main window with the review screen of one workspace, painted as the
// program paints it.
struct Window {
    paint::GraphicsResources& resources;
    ui::UiState ui;
    review_tools::ReviewWorkspace workspace = review_tools::new_review_workspace();
    ui::FrameView view;

    explicit Window(paint::GraphicsResources& r) : resources(r) {
        test_setup::review_fields(workspace).action_type = workflow::ActionType::CadetTraining;
        test_setup::review_fields(workspace).record_number = 501;
        ui.page = ui::Page::CadetTraining;
        view.member_name = "Jonas \u00c4rmel";
        // The record page behind a closed review is another module's: the
        // frame around it is painted as ever.
        view.page_painter = [this](ui::Page, ui::UiState& state, paint::Painter& painter, float w, float h) {
            if (review_tools::review_is_open(workspace)) {
                review_tools_ui::draw_review_screen(state, painter, w, h, workspace);
            }
        };
    }
    void install(Snapshot document) {
        test_setup::review_fields(workspace).snapshot = std::make_unique<Snapshot>(std::move(document));
        test_setup::review_fields(workspace).snapshot_serial = review_tools::new_snapshot_serial();
    }
    // One frame; its wall time in ms.
    double frame() {
        ui.hit_regions.clear();
        const auto start = Clock::now();
        auto surface = ui::render_main_window(resources, static_cast<int>(kW), static_cast<int>(kH), 1.0f, ui, view);
        const double took = ms_since(start);
        if (!surface) std::exit(1);
        return took;
    }
    // The last frame showed cards of the section.
    bool shows_cards() const {
        return std::any_of(ui.hit_regions.begin(), ui.hit_regions.end(), [](const ui::HitRegion& r) {
            const auto* action = r.target.get<ui::target::Action>();
            const auto* review = action ? std::get_if<ui::app_action::Review>(&action->action) : nullptr;
            return review && (std::holds_alternative<review_tools::review_action::SelectCriterion>(review->action) ||
                              std::holds_alternative<review_tools::review_action::SeekMoment>(review->action));
        });
    }
    // Paints until the section's cards show, as the shell paints every
    // frame period while a section is prepared; the longest frame in ms.
    double paint_until_shown() {
        double longest = frame();
        while (!shows_cards()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            longest = std::max(longest, frame());
        }
        return longest;
    }
};

struct Opening {
    double total = 0;  // answer text to the section shown
    double held = 0;   // the longest single step on the UI thread
};

Opening open_document(paint::GraphicsResources& resources, const std::string& text) {
    Window w(resources);
    w.frame();  // the page as it stands while the request runs
    test_setup::review_fields(w.workspace).request_in_flight = true;
    test_setup::review_fields(w.workspace).request_id = core::Uuid::random_v4();
    review_tools::ReviewJob job{review_tools::LoadJob{}, 501, workflow::ActionType::CadetTraining,
                                w.workspace.view().session_id, w.workspace.view().request_id};
    Opening o;
    const auto start = Clock::now();
    auto outcome = review_tools::review_outcome_from_answer_text(job, text);
    const auto installed = Clock::now();
    review_tools::apply_review_result(w.workspace, job, std::move(outcome));
    o.held = ms_since(installed);
    if (!w.workspace.view().snapshot) std::exit(1);
    o.held = std::max(o.held, w.paint_until_shown());
    o.total = ms_since(start);
    return o;
}

// The frames after switching from Evidence to Team and back, `rounds` times.
double switch_p95(paint::GraphicsResources& resources, Snapshot document, int rounds) {
    Window w(resources);
    w.install(std::move(document));
    w.paint_until_shown();
    std::vector<double> wall;
    for (int i = 0; i < rounds; ++i) {
        for (auto section : {review_tools::ReviewSection::Team, review_tools::ReviewSection::Evidence}) {
            test_setup::review_fields(w.workspace).section = section;
            test_setup::review_fields(w.workspace).scroll_offset = 0;
            wall.push_back(w.frame());
        }
    }
    return percentile(wall, 0.95);
}

// The frames after wheel notches down the Evidence section.
double wheel_p95(paint::GraphicsResources& resources, Snapshot document, int frames) {
    Window w(resources);
    w.install(std::move(document));
    w.paint_until_shown();
    std::vector<double> wall;
    for (int i = 0; i < frames + 10; ++i) {
        if (w.workspace.view().scroll_offset >= w.workspace.view().scroll_max && w.workspace.view().scroll_max > 0) {
            test_setup::review_fields(w.workspace).scroll_offset = 0;
            w.frame();
        }
        review_tools::scroll_review(w.workspace, 34);
        const double took = w.frame();
        if (i >= 10) wall.push_back(took);
    }
    return percentile(wall, 0.95);
}

// A document of this shape, then two newer ones of it in a row, the second
// arriving while the first newer one is laid out aside (the UI thread
// paints every frame period meanwhile): the longest of the frames after
// the second, over `rounds` rounds.
double second_change(paint::GraphicsResources& resources, Snapshot (*make)(), int rounds) {
    double longest = 0;
    for (int i = 0; i < rounds; ++i) {
        Window w(resources);
        w.install(make());
        w.paint_until_shown();
        while (review_tools_ui::review_layout_aside(resources)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            w.frame();
        }
        w.frame();
        Snapshot newer = make();
        ++newer.revision;
        Snapshot newest = make();
        newest.revision += 2;
        w.install(std::move(newer));
        w.frame();
        w.install(std::move(newest));
        longest = std::max(longest, w.frame());
        while (review_tools_ui::review_layout_aside(resources)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            w.frame();
        }
    }
    return longest;
}

// p95 of full repaints after the first ten, once the section shows.
double repaint_p95(paint::GraphicsResources& resources, Snapshot document, int frames) {
    Window w(resources);
    w.install(std::move(document));
    w.paint_until_shown();
    std::vector<double> wall;
    for (int i = 0; i < frames + 10; ++i) {
        test_setup::review_fields(w.workspace).scroll_offset = 5000;  // clamped to the end on a short document
        const double took = w.frame();
        if (i >= 10) wall.push_back(took);
    }
    return percentile(wall, 0.95);
}

// The resident size of this process, in KiB.
long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the allocator has handed out and not had back, in KiB.
long heap_in_use_kib() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// One review opened, read and closed as a member does it, in the main
// window the program paints.
void open_read_and_close(paint::GraphicsResources& resources, const std::string& answer) {
    Window w(resources);
    w.frame();
    review_tools::ReviewJob job{review_tools::LoadJob{}, 501, workflow::ActionType::CadetTraining,
                                w.workspace.view().session_id, w.workspace.view().request_id};
    test_setup::review_fields(w.workspace).request_in_flight = true;
    // The answer arrives on a worker, which reads it into the snapshot.
    review_tools::ReviewJobOutcome outcome;
    std::thread worker([&] {
        const std::string body = answer;
        outcome = review_tools::review_outcome_from_answer_text(job, body);
    });
    worker.join();
    review_tools::apply_review_result(w.workspace, job, std::move(outcome));
    if (!w.workspace.view().snapshot) std::exit(1);
    w.paint_until_shown();
    while (review_tools_ui::review_layout_aside(resources)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        w.frame();
    }
    for (int notch = 0; notch < 60; ++notch) {
        review_tools::scroll_review(w.workspace, 34);
        w.frame();
    }
    test_setup::review_fields(w.workspace).section = review_tools::ReviewSection::Team;
    test_setup::review_fields(w.workspace).scroll_offset = 0;
    w.frame();
    review_tools::close_review(w.workspace);
    // As the shell does on the next turn of its loop.
    if (review_tools_ui::let_go_of_unheld_review_layouts(resources, w.workspace))
        paint::let_go_of_kept_drawings(resources);
    for (int i = 0; i < 3; ++i) w.frame();
}

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
    const bool memory = argc > 1 && std::string_view(argv[1]) == "memory";
    const int frames = argc > 1 && !memory ? std::atoi(argv[1]) : 200;
    auto resources = paint::init_graphics_resources();
    if (!resources) {
        std::fprintf(stderr, "%s\n", resources.error().message.c_str());
        return 1;
    }
    if (memory) {
        const int cycles = argc > 2 ? std::atoi(argv[2]) : 30;
        const std::string answers[] = {answer_text(many_moments()), answer_text(many_comments(13'500, 40)),
                                       answer_text(many_comments(900, 2'000))};
        {
            Window before(*resources);
            before.frame();
            platform::release_free_memory();
            std::printf("memory 0 %ld %ld\n", resident_kib(), heap_in_use_kib());
        }
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            open_read_and_close(*resources, answers[(cycle - 1) % 3]);
            // The program hands free memory back once it has been quiet a
            // second, by when the layouts are long let go of.
            while (review_tools_ui::review_section_layouts_alive() > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            platform::release_free_memory();
            std::printf("memory %d %ld %ld\n", cycle, resident_kib(), heap_in_use_kib());
            std::fflush(stdout);
        }
        return 0;
    }
    struct Large {
        const char* name;
        Snapshot (*make)();
    };
    const Large documents[] = {
        {"moments", many_moments},
        {"comments", [] { return many_comments(13'500, 40); }},
        {"long", [] { return many_comments(900, 2'000); }},
    };
    const std::string small_text = answer_text(base_document());
    for (const Large& large : documents) {
        const double small = repaint_p95(*resources, base_document(), frames);
        const double big = repaint_p95(*resources, large.make(), frames);
        std::printf("repaint %s %.3f %.3f\n", large.name, small, big);
        std::fflush(stdout);
    }
    for (const Large& large : documents) {
        const std::string text = answer_text(large.make());
        if (text.size() > api::json_body_limit) {
            std::fprintf(stderr, "the %s document (%zu bytes) is larger than an answer may be\n", large.name,
                         text.size());
            return 1;
        }
        const Opening small = open_document(*resources, small_text);
        const Opening big = open_document(*resources, text);
        std::printf("open %s %.3f %.3f\n", large.name, small.total, big.total);
        std::printf("held %s %.3f %.3f\n", large.name, small.held, big.held);
        std::printf("bytes %s %zu %zu\n", large.name, small_text.size(), text.size());
        std::fflush(stdout);
    }
    const int rounds = std::max(frames / 10, 5);
    for (const Large& large : documents) {
        const double small = switch_p95(*resources, base_document(), rounds);
        const double big = switch_p95(*resources, large.make(), rounds);
        std::printf("switch %s %.3f %.3f\n", large.name, small, big);
        std::fflush(stdout);
    }
    for (const Large& large : documents) {
        const double small = wheel_p95(*resources, base_document(), frames);
        const double big = wheel_p95(*resources, large.make(), frames);
        std::printf("wheel %s %.3f %.3f\n", large.name, small, big);
        std::fflush(stdout);
    }
    for (const Large& large : documents) {
        const double small = second_change(*resources, base_document, 5);
        const double big = second_change(*resources, large.make, 5);
        std::printf("change %s %.3f %.3f\n", large.name, small, big);
        std::fflush(stdout);
    }
    return 0;
}
