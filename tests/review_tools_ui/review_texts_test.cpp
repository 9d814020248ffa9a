// What a reviewer reads on the training review screen, on this build's
// painter at scales 1, 1.5 and 2: every text whole (no ellipsis, nothing of
// it clipped by the section panel or the page), no text drawn over another,
// nothing of the body reaching into the status line at the page's foot, and
// a section paged through from its top to its end and back showing each of
// its elements whole on some page, and each line of a card taller than the
// section panel.
//
// The texts are those the paint pass drew (Painter::drawn_texts): their
// rectangles in device pixels, what the clip left of them, whether they
// ended in an ellipsis, and of a text read a panel at a time, which of its
// lines they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/painter.h"
#include "paint/png.h"
#include "paint/surface.h"
#include "review_screen_fixture.h"
#include "review_tools/review_actions.h"
#include "review_tools/review_fixtures.h"
#include "review_tools/review_jobs.h"
#include "review_tools_ui/review_screen.h"
#include "testing/review_setup.h"
#include "ui/ui_target.h"

namespace {

using review_tools::ReviewAction;
namespace ra = review_tools::review_action;
using review_tools::ReviewChangeType;
using review_tools::ReviewSection;
using review_tools::ReviewWorkspace;

const std::string kJoin = "   \u00b7   ";

// The fixture record with texts of the length panels send: assessments,
// two-line comments, linked moments, a comparison.
review_tools::Snapshot long_review(std::uint64_t revision = 4) {
    review_tools::Snapshot s = review_fixtures::full_snapshot();
    s.revision = revision;
    s.title = "Cadet training: Basic field drill";
    s.clips = {{"drill-1", "Field drill, first pass", 184'300}, {"radio-2", "Radio discipline", 96'000}};
    s.criteria[0].title = "Holds formation under fire";
    s.criteria[0].assessment = "Kept spacing through both pushes.";
    s.criteria[0].score = 7.5;
    s.criteria[0].moments = {{"drill-1", 42'600}};
    s.criteria[1].title = "Clear callouts";
    s.criteria[1].moments = {{"radio-2", 12'300}};
    s.criteria[2].title = "Follows the briefing";
    s.comments = {
        {7,
         "Sgt Mara Quell",
         "Good recovery after the second push; watch the left flank when the squad moves.",
         false,
         "drill",
         {"drill-1", 61'400}},
        {8, "Cpl Ada Wren", "Radio check was late.", true, std::nullopt, {"radio-2", 8'100}},
        {9,
         "Captain Ilse Varro",
         "The second pass holds the line better than the first.",
         false,
         std::nullopt,
         {"drill-1", 95'000}},
    };
    s.comparison_label = "Compared with the submission of 12 March";
    s.differences = {{"Training date", "11 March 2026", "12 March 2026"}, {"Notes", "", "Second pass recorded."}};
    return s;
}

// Notes taller than the section panel at any window, within the 2,000
// characters a paragraph shows: prose in four paragraphs (for the narrow
// Evidence panel), and a list of short lines (for the wide panels).
std::string long_note(const std::string& subject) {
    std::string note;
    for (int paragraph = 1; paragraph <= 4; ++paragraph) {
        if (!note.empty()) note += "\n";
        for (int sentence = 1; sentence <= 4; ++sentence) {
            note += subject + " " + std::to_string(paragraph) + "." + std::to_string(sentence) +
                    ": the squad held its spacing through the push, then lost the left flank while moving to the "
                    "ridge. ";
        }
    }
    return note;
}
std::string listed_note() {
    std::string note;
    for (int point = 1; point <= 36; ++point) {
        if (!note.empty()) note += "\n";
        note += "Point " + std::to_string(point) + ": redo the callout at the ridge.";
    }
    return note;
}

struct Screen : review_screen_fixture::ReviewScreen {
    workflow::WorkflowState editor{workflow::ActionType::CadetTraining};

    void watch() {
        test_setup::review_fields(workspace).selected_clip = "drill-1";
        test_setup::review_fields(workspace).position_ms = 61'400;
        test_setup::review_fields(workspace).frame = review_screen_fixture::small_png();
        test_setup::review_fields(workspace).selected_criterion = "drill";
    }

    review_tools::ReviewDispatch act(const ReviewAction& action) {
        return review_tools::dispatch_review_action(workspace, action, editor);
    }
    review_tools::ReviewJob job_of(const ReviewAction& action) {
        auto dispatched = act(action);
        auto* job = std::get_if<review_tools::ReviewJob>(&dispatched.value);
        EXPECT_NE(job, nullptr);
        return job ? *job : review_tools::ReviewJob{};
    }
    // A change confirmed, answered 409 stale_revision, and the reload the
    // shell then starts, answered with the report at its next revision.
    void confirm_into_a_revision_conflict() {
        const review_tools::ReviewJob change = job_of(ra::ConfirmChange{});
        api::ApiError stale;
        stale.status = 409;
        stale.code = "stale_revision";
        stale.message = "The review changed.";
        review_tools::apply_review_result(workspace, change, review_tools::ReviewJobOutcome{stale});
        ASSERT_TRUE(review_tools::take_review_reload_request(workspace));
        const review_tools::ReviewJob reload = job_of(ra::Refresh{});
        review_tools::apply_review_result(
            workspace, reload,
            review_tools::ReviewJobOutcome{std::make_unique<review_tools::Snapshot>(long_review(5))});
    }

    struct Painted {
        std::vector<paint::DrawnText> texts;
        std::vector<ui::HitRegion> regions;
    };
    Painted paint(float w, float h, float scale) {
        ui.hit_regions.clear();
        auto surface = paint::create_surface(static_cast<int>(w * scale), static_cast<int>(h * scale));
        EXPECT_TRUE(surface.ok());
        Painted out;
        auto painter = paint::begin_painting(*surface, resources, scale);
        EXPECT_TRUE(painter.ok());
        painter->keep_drawn_texts();
        review_tools_ui::draw_review_screen(ui, *painter, w, h, workspace);
        painter->end();
        out.texts = painter->drawn_texts();
        out.regions = ui.hit_regions;
        return out;
    }
};

ReviewAction action_of(const ui::HitRegion& r) {
    const auto* action = r.target.get<ui::target::Action>();
    const auto* review = action ? std::get_if<ui::app_action::Review>(&action->action) : nullptr;
    return review ? review->action : ReviewAction{};
}

const ui::HitRegion* page_down(const Screen::Painted& painted) {
    for (const auto& r : painted.regions) {
        const ReviewAction a = action_of(r);
        if (const auto* scroll = std::get_if<ra::Scroll>(&a); scroll && scroll->delta_pixels > 0) return &r;
    }
    return nullptr;
}
const ui::HitRegion* page_up(const Screen::Painted& painted) {
    for (const auto& r : painted.regions) {
        const ReviewAction a = action_of(r);
        if (const auto* scroll = std::get_if<ra::Scroll>(&a); scroll && scroll->delta_pixels < 0) return &r;
    }
    return nullptr;
}

bool overlap(const paint::PixelBox& a, const paint::PixelBox& b) {
    return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

// Every text whole, none over another, and the status line's band left to
// the status line and the retry button.
void expect_readable(const Screen::Painted& painted, const ReviewWorkspace& workspace, float h,
                     const std::string& what) {
    for (const auto& text : painted.texts) {
        EXPECT_FALSE(text.ellipsized) << what << ": \"" << text.text << "\" ends in an ellipsis";
        EXPECT_TRUE(text.shown == text.box)
            << what << ": \"" << text.text << "\" is cut (drawn " << text.shown.y0 << ".." << text.shown.y1 << " of "
            << text.box.y0 << ".." << text.box.y1 << ")";
    }
    for (std::size_t i = 0; i < painted.texts.size(); ++i) {
        for (std::size_t j = i + 1; j < painted.texts.size(); ++j) {
            EXPECT_FALSE(overlap(painted.texts[i].shown, painted.texts[j].shown))
                << what << ": \"" << painted.texts[i].text << "\" and \"" << painted.texts[j].text
                << "\" are drawn over one another";
        }
    }
    const float status_top = review_tools_ui::review_layout::status_top(h);
    for (const auto& r : painted.regions) {
        const ReviewAction a = action_of(r);
        if (std::holds_alternative<ra::RetryPending>(a)) {
            EXPECT_GE(r.y, status_top) << what;
            continue;
        }
        EXPECT_LE(r.y + r.height, status_top) << what << ": a control reaches into the status line";
    }
    const std::string_view status = workspace.view().request_in_flight ? std::string_view("Preparing review\u2026")
                                                                       : std::string_view(workspace.view().message);
    if (!status.empty()) {
        const bool shown = std::any_of(painted.texts.begin(), painted.texts.end(),
                                       [&](const paint::DrawnText& t) { return t.text == status; });
        EXPECT_TRUE(shown) << what << ": the status line is not drawn";
    }
}

struct State {
    const char* name;
    std::function<void(Screen&)> set_up;
    // A text the state shows whatever the window (scrolled to the end: the
    // last card).
    std::string shows;
};

api::ApiError unreachable() {
    api::ApiError error;
    error.message = "Could not reach the Ostrel panel (network error: Empty reply from server).";
    return error;
}

const std::string kLastComment = "01:35.0" + kJoin + "Captain Ilse Varro" + kJoin + "Open";

const State kStates[] = {
    {"loading", [](Screen& s) { test_setup::review_fields(s.workspace).request_in_flight = true; },
     "Loading access for this report\u2026"},
    {"unavailable",
     [](Screen& s) {
         test_setup::review_fields(s.workspace).message = std::string(review_tools::review_unavailable_text);
     },
     "Review access is unavailable for this report."},
    {"evidence with a frame",
     [](Screen& s) {
         s.install(long_review());
         s.watch();
     },
     "Rubric criteria"},
    // A comment resolved by someone else first: the reload shows the cards
    // under the status line, scrolled to their end.
    {"evidence reloaded after a 409",
     [](Screen& s) {
         s.install(long_review());
         s.watch();
         s.act(ra::PrepareChange(ReviewChangeType::ResolveComment, 7));
         s.confirm_into_a_revision_conflict();
         test_setup::review_fields(s.workspace).scroll_offset = 100'000;
     },
     kLastComment},
    // The panel out of reach while a recording opens: its sentence under
    // the cards.
    {"evidence after a recording could not be read",
     [](Screen& s) {
         s.install(long_review());
         s.watch();
         const review_tools::ReviewJob frame = s.job_of(ra::OpenClip{"radio-2"});
         review_tools::apply_review_result(s.workspace, frame, review_tools::ReviewJobOutcome{unreachable()});
         test_setup::review_fields(s.workspace).scroll_offset = 100'000;
     },
     kLastComment},
    // A change whose answer never came: the editor, and the status line with
    // "Retry exact change".
    {"change waiting for a retry",
     [](Screen& s) {
         s.install(long_review());
         s.watch();
         s.act(ra::PrepareChange(ReviewChangeType::Comment, 0));
         review_tools::type_review_draft_text(s.workspace, "Watch the left flank here.");
         const review_tools::ReviewJob change = s.job_of(ra::ConfirmChange{});
         review_tools::apply_review_result(s.workspace, change, review_tools::ReviewJobOutcome{unreachable()});
     },
     "Retry exact change"},
    {"team",
     [](Screen& s) {
         s.install(long_review());
         test_setup::review_fields(s.workspace).section = ReviewSection::Team;
         test_setup::review_fields(s.workspace).selected_trainer = 3001;
         test_setup::review_fields(s.workspace).message = std::string(review_tools::change_saved_text);
     },
     "Co-trainers"},
    {"changes",
     [](Screen& s) {
         s.install(long_review());
         test_setup::review_fields(s.workspace).section = ReviewSection::Changes;
         test_setup::review_fields(s.workspace).message = std::string(review_tools::change_saved_text);
         test_setup::review_fields(s.workspace).scroll_offset = 100'000;
     },
     "Notes"},
    {"trainee history",
     [](Screen& s) {
         s.install(long_review());
         test_setup::review_fields(s.workspace).section = ReviewSection::TraineeHistory;
     },
     "Cadet Rook Almer"},
    {"evidence log",
     [](Screen& s) {
         s.install(long_review());
         test_setup::review_fields(s.workspace).section = ReviewSection::EvidenceLog;
     },
     "Evidence revision history"},
    // The wheel has left the panel in the middle of a comment taller than
    // it: its lines cut by the panel's edges are not drawn.
    {"evidence scrolled into a comment taller than the panel",
     [](Screen& s) {
         review_tools::Snapshot review = long_review();
         review.comments.insert(review.comments.begin(),
                                {150, "Captain Ilse Varro", long_note("Pass"), false, "drill", {"drill-1", 0}});
         s.install(review);
         s.watch();
         test_setup::review_fields(s.workspace).scroll_offset = 517;
     },
     "Holds formation under fire\n" + long_note("Pass")},
    {"comment kept across a 409",
     [](Screen& s) {
         s.install(long_review());
         s.watch();
         s.act(ra::PrepareChange(ReviewChangeType::Comment, 0));
         review_tools::type_review_draft_text(s.workspace, "Watch the left flank when the squad moves to the ridge.");
         s.confirm_into_a_revision_conflict();
     },
     "Add timestamped comment"},
    {"frame link",
     [](Screen& s) {
         s.install(long_review());
         s.watch();
         s.act(ra::PrepareChange(ReviewChangeType::LinkCriterion, 0));
         s.act(ra::EditDraftText{});
         review_tools::type_review_draft_text(s.workspace, "8.5");
     },
     "Save score and link"},
};

struct Window {
    float width;
    float height;
};
// The usual window, the stacked layout, and the smallest window.
constexpr Window kWindows[] = {{1020, 690}, {900, 690}, {790, 610}};
constexpr float kScales[] = {1.0f, 1.5f, 2.0f};

TEST(ReviewTexts, EveryTextShowsWholeAndApartAtEveryScale) {
    for (const float scale : kScales) {
        for (const Window window : kWindows) {
            for (const State& state : kStates) {
                const std::string what = std::string(state.name) + " in " + std::to_string(int(window.width)) + " x " +
                                         std::to_string(int(window.height)) + " at " + std::to_string(scale);
                Screen s;
                state.set_up(s);
                // The first frame already: a scroll left past the end shows
                // the last page.
                const Screen::Painted painted = s.paint(window.width, window.height, scale);
                ASSERT_FALSE(painted.texts.empty()) << what;
                expect_readable(painted, s.workspace, window.height, what);
                if (!state.shows.empty()) {
                    EXPECT_TRUE(std::any_of(painted.texts.begin(), painted.texts.end(),
                                            [&](const paint::DrawnText& t) { return t.text == state.shows; }))
                        << what << ": \"" << state.shows << "\" does not show";
                }
            }
        }
    }
}

// "Comment on this frame" under the rubric criteria: shown whole (on the
// page the member pages to), never cut by the panel's foot, at any scale.
TEST(ReviewTexts, CommentOnThisFrameShowsWholeOnItsPage) {
    for (const float scale : kScales) {
        for (const Window window : kWindows) {
            const std::string what = std::to_string(int(window.width)) + " x " + std::to_string(int(window.height)) +
                                     " at " + std::to_string(scale);
            Screen s;
            s.install(long_review());
            s.watch();
            bool seen = false;
            for (int page = 0; page < 10 && !seen; ++page) {
                const Screen::Painted painted = s.paint(window.width, window.height, scale);
                expect_readable(painted, s.workspace, window.height, what + ", page " + std::to_string(page));
                for (const auto& text : painted.texts) {
                    if (text.text != "Comment on this frame") continue;
                    seen = true;
                    EXPECT_TRUE(text.whole()) << what;
                }
                const bool button = std::any_of(painted.regions.begin(), painted.regions.end(), [](const auto& r) {
                    return action_of(r) == ReviewAction{ra::PrepareChange(ReviewChangeType::Comment, 0)};
                });
                EXPECT_EQ(button, seen) << what << ": the button's region goes with its label";
                if (seen) break;
                const ui::HitRegion* down = page_down(painted);
                ASSERT_NE(down, nullptr) << what << ": the button never shows";
                s.act(action_of(*down));
            }
            EXPECT_TRUE(seen) << what;
        }
    }
}

// From the top, "Page down" to the end and "Page up" back: each page starts
// at an element, or within a card taller than the panel at a line, so that
// every card, button and heading of the section is read whole on some page,
// each line of a tall card too, and the two ends are reached.
TEST(ReviewTexts, PagingShowsEveryElementWholeOnSomePage) {
    auto many = long_review();
    for (std::uint64_t i = 0; i < 14; ++i) {
        many.comments.push_back({100 + i,
                                 "Sgt Mara Quell",
                                 i % 3 == 0 ? "A longer note on the drill that runs over the width of one line of the "
                                              "card and onto a second one."
                                            : "Short note " + std::to_string(i) + ".",
                                 i % 2 == 0,
                                 std::nullopt,
                                 {"drill-1", 1'000 * i}});
        if (i == 5)
            many.comments.push_back({150, "Captain Ilse Varro", long_note("Pass"), false, "drill", {"drill-1", 0}});
    }
    for (std::uint64_t i = 0; i < 6; ++i) {
        many.amendments.push_back({200 + i, "Captain Ilse Varro",
                                   "Add the recording of pass " + std::to_string(i + 3) + " with its callouts.",
                                   i % 2 ? std::optional<std::string>("Added.") : std::nullopt, i % 2 == 1});
        if (i == 2) many.amendments.push_back({250, "Sgt Mara Quell", listed_note(), std::nullopt, false});
    }
    for (const float scale : kScales) {
        for (const ReviewSection section : {ReviewSection::Evidence, ReviewSection::Changes}) {
            const std::string name =
                std::string(review_tools::review_section_label(section)) + " at " + std::to_string(scale);
            Screen s;
            s.install(many);
            s.watch();
            test_setup::review_fields(s.workspace).section = section;
            auto texts_of = [](const Screen::Painted& painted) {
                std::multiset<std::string> texts;
                for (const auto& t : painted.texts) texts.insert(t.text);
                return texts;
            };
            // Every text of the screen at a height that holds the section
            // whole.
            std::multiset<std::string> all;
            {
                const Screen::Painted whole = s.paint(1020, 4000, scale);
                ASSERT_EQ(page_down(whole), nullptr) << name;
                all = texts_of(whole);
                ASSERT_GT(all.size(), 12u) << name;
            }
            for (const bool down : {true, false}) {
                std::set<std::string> seen;
                // Of each text read a panel at a time, the lines read whole.
                std::map<std::string, std::vector<bool>> lines_read;
                int pages = 0;
                for (;; ++pages) {
                    ASSERT_LT(pages, 60) << name << ": paging never ends";
                    const Screen::Painted painted = s.paint(1020, 690, scale);
                    expect_readable(painted, s.workspace, 690, name + ", page " + std::to_string(pages));
                    for (const auto& t : painted.texts) {
                        seen.insert(t.text);
                        if (t.all_lines == 0 || !t.whole()) continue;
                        auto& read = lines_read[t.text];
                        read.resize(static_cast<std::size_t>(t.all_lines));
                        for (int line = t.first_line; line < t.first_line + t.lines; ++line) {
                            read[static_cast<std::size_t>(line)] = true;
                        }
                    }
                    const ui::HitRegion* next = down ? page_down(painted) : page_up(painted);
                    if (!next) break;
                    const float before = s.workspace.view().scroll_offset;
                    s.act(action_of(*next));
                    ASSERT_NE(s.workspace.view().scroll_offset, before) << name << ": a page that does not move";
                }
                EXPECT_GT(pages, 1) << name;
                for (const auto& text : all)
                    EXPECT_TRUE(seen.contains(text)) << name << ": \"" << text << "\" never shows";
                ASSERT_FALSE(lines_read.empty()) << name << ": no card is read a panel at a time";
                for (const auto& [text, read] : lines_read) {
                    for (std::size_t line = 0; line < read.size(); ++line) {
                        EXPECT_TRUE(read[line])
                            << name << ": line " << line << " of \"" << text.substr(0, 40) << "…\" never shows whole";
                    }
                }
                if (down) {
                    EXPECT_FLOAT_EQ(s.workspace.view().scroll_offset, s.workspace.view().scroll_max) << name;
                } else {
                    EXPECT_FLOAT_EQ(s.workspace.view().scroll_offset, 0) << name;
                }
            }
        }
    }
}

}  // namespace
