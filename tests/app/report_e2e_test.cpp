// A trainer files a cadet training as a person would, with the mouse and the
// keyboard: signs in through the browser, opens Cadet training, finds the
// cadet, fills the form, draws a signature and submits. The development
// panel then holds the record with the typed values and the signature.
//
// The test finds controls through the hit regions the test build of the
// program publishes after every frame (OSTREL_TEST_HIT_REGIONS), the way a
// person finds them on screen, and moves the real X pointer and keyboard.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "core/json.h"
#include "member_desktop.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;

using member_desktop::Point;
using member_desktop::ProgramScreen;
using member_desktop::wait_for_request;

}  // namespace

TEST(CadetTrainingByHand, FilledSignedAndSubmittedThroughTheWindow) {
    member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
    ASSERT_TRUE(member.start_signed_in());
    const ProgramScreen& screen = *member.screen;
    testing_support::DevPanel& panel = member.panel;
    // The Cadet training page, "New cadet record", the cadet found.
    ASSERT_TRUE(screen.start_cadet_training("Rook"));

    // Step 2: experience, checklist and notes.
    const Point form_area = screen.window_point(500, 420);
    ASSERT_TRUE(screen.fill_training_notes(form_area, "First session went well"));

    // Step 3: seal, signature, review.
    ASSERT_TRUE(screen.click("workflow:GoToStep:2"));
    ASSERT_TRUE(screen.choose_seal_and_sign(form_area)) << "no seal or no \"Draw signature\" button";

    const auto confirm = screen.review_for_confirm();
    ASSERT_TRUE(confirm) << "the confirm button never became available";
    ASSERT_TRUE(screen.click_at(*confirm));
    ASSERT_TRUE(wait_for_request(panel, "POST", "/cadet-trainings")) << "nothing was submitted";

    // The panel holds the record as typed and signed.
    const core::Json held = panel.control("GET", "/workflow/records");
    const core::Json records = held.value("records", core::Json::array());
    const core::Json* found = nullptr;
    for (const auto& entry : records) {
        if (entry.value("family", "") == "cadet-trainings" &&
            entry["record"]["training"].value("cadetUserId", core::Json()) == core::Json(2001))
            found = &entry;
    }
    ASSERT_TRUE(found) << held.dump();
    const core::Json& training = (*found)["record"]["training"];
    EXPECT_EQ(training.value("summary", ""), "First session went well");
    EXPECT_EQ(training.value("cadetName", ""), "Cadet Rook Almer");
    EXPECT_EQ(training.value("status", ""), "SUBMITTED");
    EXPECT_EQ(training["checklist"].value("uniform", ""), "1");
    EXPECT_EQ(training["checklist"].value("rules_quiz", ""), "1");
    EXPECT_EQ((*found).value("signatureData", "").rfind("data:image/png;base64,", 0), 0u);

    member.x.request_close(screen.window().id);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}
