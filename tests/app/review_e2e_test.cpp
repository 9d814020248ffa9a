// A reviewer works through a saved cadet training as a person would, with the
// mouse and the keyboard: signs in, opens the record by its number, opens its
// review workspace and a recording, seeks to a moment, comments on that
// frame (confirming it again after the report changed under it), links and
// scores a rubric criterion on it, plays the preview and goes back to the
// record. The development panel then holds the comment at the frame's time
// and the score.
//
// Controls are found through the hit regions the test build publishes after
// every frame (OSTREL_TEST_HIT_REGIONS); the preview's playing is seen in the
// window's own pixels.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "closing_checks.h"
#include "core/json.h"
#include "member_desktop.h"
#include "program_runner.h"
#include "review_by_hand.h"
#include "testing/dev_panel.h"
#include "testing/wait.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;

using member_desktop::ProgramScreen;
using review_by_hand::add_drill_recording;
using review_by_hand::open_review;
using review_by_hand::wait_for_answers;

// A row of pixels across the middle of the recording's frame well (the wide
// layout of a 1020 x 690 window: the well spans x 232 to 587 from y 244,
// 200 high).
std::vector<std::uint32_t> well_pixels(x_probe::Connection& x, const x_probe::WindowInfo& window) {
    std::vector<std::uint32_t> row;
    for (int px = 300; px < 520; px += 4) row.push_back(x.pixel(window.x + px, window.y + 330));
    return row;
}

}  // namespace

TEST(TrainingReviewByHand, CommentScoreAndPreviewThroughTheWindow) {
    member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
    testing_support::DevPanel& panel = member.panel;
    x_probe::Connection& x = member.x;
    ASSERT_TRUE(add_drill_recording(member));
    ASSERT_TRUE(member.start_signed_in());
    const ProgramScreen& screen = *member.screen;

    const std::string review_path = "/training-reviews/CADET_TRAINING/501";
    ASSERT_TRUE(open_review(screen, panel)) << "the review was not read";

    // The recording, then a moment halfway through it (the sixth of ten
    // timeline segments starts at 2,000 ms of 4,000).
    ASSERT_TRUE(screen.click("review:OpenClip:drill-1")) << "no \"Open recording\"";
    ASSERT_TRUE(screen.wait_for("review:Step:-1000")) << "the first frame never arrived";
    ASSERT_TRUE(screen.click("review:SeekMoment:drill-1:2000"));
    // The frame at 2.0 s is in when the controls come back.
    ASSERT_TRUE(screen.wait_for("review:Step:-1000")) << "the seek's frame never arrived";

    // A comment on this frame, confirmed just after another reviewer changed
    // the report: the panel refuses it for its stale revision, the report
    // reloads, and the comment comes back in the editor as typed, to be
    // confirmed again without retyping.
    ASSERT_TRUE(screen.click("review:PrepareChange:COMMENT:0")) << "no \"Comment on this frame\"";
    ASSERT_TRUE(screen.wait_for("review:CancelChange"));
    ASSERT_TRUE(screen.type("Watch the left flank here"));
    core::Json changed = panel.control("GET", "/reviews/CADET_TRAINING/501");
    core::Json newer = {{"document", changed["document"]}};
    newer["document"]["revision"] = changed["document"]["revision"].get<std::int64_t>() + 1;
    panel.control("PUT", "/reviews/CADET_TRAINING/501", &newer);
    ASSERT_TRUE(screen.click("review:ConfirmChange")) << "the comment could not be confirmed";
    const std::string entries_path = review_path + "/entries";
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            for (const auto& r : panel.requests_to(entries_path)) {
                if (r.method == "POST" && r.status == 409) return true;
            }
            return false;
        },
        "the panel's refusal of the stale comment"));
    ASSERT_TRUE(wait_for_answers(panel, "GET", review_path, 2)) << "the report did not reload";
    ASSERT_TRUE(screen.wait_for("review:ConfirmChange")) << "the typed comment did not come back to confirm";
    ASSERT_TRUE(screen.click("review:ConfirmChange")) << "the comment could not be confirmed again";
    ASSERT_TRUE(wait_for_answers(panel, "POST", entries_path, 1)) << "the comment was not sent";

    // The criterion linked to the same frame with a score.
    ASSERT_TRUE(screen.click("review:SelectCriterion:drill"));
    ASSERT_TRUE(screen.click("review:PrepareChange:LINK_CRITERION:0")) << "no \"Score or link current frame\"";
    ASSERT_TRUE(screen.click("review:EditDraftText")) << "no score box";
    ASSERT_TRUE(screen.type("8.5"));
    ASSERT_TRUE(screen.click("review:ConfirmChange")) << "the link could not be confirmed";
    ASSERT_TRUE(wait_for_answers(panel, "POST", entries_path, 2)) << "the link was not sent";

    // The preview plays: the frame well's pixels change.
    ASSERT_TRUE(screen.wait_for("review:TogglePlayback"));
    const auto still = well_pixels(x, screen.window());
    ASSERT_TRUE(screen.click("review:TogglePlayback"));
    const bool moved = x_probe::wait_for([&] { return well_pixels(x, screen.window()) != still; });
    EXPECT_TRUE(moved) << "the preview never changed the frame";

    // Back to the record.
    ASSERT_TRUE(screen.click("review:Close"));
    EXPECT_TRUE(screen.wait_for("review:Open")) << "the record page did not come back";

    // The panel holds the comment at the frame's time and the score.
    const core::Json held = panel.control("GET", "/reviews/CADET_TRAINING/501");
    const core::Json& document = held["document"];
    bool comment_found = false;
    for (const auto& comment : document["comments"]) {
        if (comment.value("body", "") == "Watch the left flank here") {
            comment_found = true;
            EXPECT_EQ(comment.value("clipId", ""), "drill-1");
            EXPECT_EQ(comment["atMs"].get<std::int64_t>(), 2000);
        }
    }
    EXPECT_TRUE(comment_found) << held.dump();
    bool scored = false;
    for (const auto& criterion : document["criteria"]) {
        if (criterion.value("id", "") != "drill") continue;
        EXPECT_EQ(criterion["score"].get<double>(), 8.5);
        for (const auto& moment : criterion["moments"]) {
            if (moment.value("clipId", "") == "drill-1" && moment["atMs"].get<std::int64_t>() == 2000) scored = true;
        }
    }
    EXPECT_TRUE(scored) << held.dump();

    x.request_close(screen.window().id);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}

// "Back to record" while the recording's first frame is still being read
// (the panel holds the byte ranges far longer than this test waits): the
// record page comes back usable at once, with its "Review workspace", and
// is not kept busy by the read nobody waits for any more.
TEST(TrainingReviewByHand, BackToRecordWhileAFrameReadHangs) {
    member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
    testing_support::DevPanel& panel = member.panel;
    ASSERT_TRUE(add_drill_recording(member));
    const std::string clip_path = "/training-reviews/CADET_TRAINING/501/clips/drill-1";
    // Longer than the transport's own stall limit: only the program's
    // giving up on the read would free the page in time.
    panel.add_fault({{"path", clip_path}, {"delay", 600}, {"times", 0}});

    ASSERT_TRUE(member.start_signed_in());
    const ProgramScreen& screen = *member.screen;
    ASSERT_TRUE(open_review(screen, panel)) << "the review was not read";

    ASSERT_TRUE(screen.click("review:OpenClip:drill-1")) << "no \"Open recording\"";
    ASSERT_TRUE(testing_support::wait_until([&] { return !panel.requests_to(clip_path).empty(); },
                                            "the frame read reaching the panel"));
    ASSERT_TRUE(screen.click("review:Close"));
    // The panel's hold outlasts this wait many times over.
    EXPECT_TRUE(screen.wait_for("review:Open", std::chrono::seconds(30)))
        << "the record page stayed busy with the abandoned frame read";

    // Closing the program then ends the still's read with it: the process
    // is gone within the end's bound, not when the panel lets go.
    member.x.request_close(screen.window().id);
    EXPECT_EQ(member.program->wait_exit(closing_checks::kEndWithin), std::optional<int>(0))
        << "the closed review's still kept the program";
}
