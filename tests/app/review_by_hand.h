#pragma once
// What the tests that reach a saved training's review through the window
// share: the recording the panel serves for it, and the review opened by
// the record's number.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"
#include "member_desktop.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "testing/wait.h"

namespace review_by_hand {

// The saved training's review on the panel, and its first recording.
inline constexpr std::string_view kReviewPath = "/training-reviews/CADET_TRAINING/501";
inline constexpr std::string_view kDrillClipPath = "/training-reviews/CADET_TRAINING/501/clips/drill-1";

// Successful requests of that method to that path so far.
inline std::size_t answered(testing_support::DevPanel& panel, std::string_view method, std::string_view api_path) {
    std::size_t n = 0;
    for (const auto& r : panel.requests_to(api_path)) {
        if (r.method == method && (r.status == 200 || r.status == 201)) ++n;
    }
    return n;
}

inline testing::AssertionResult wait_for_answers(testing_support::DevPanel& panel, std::string_view method,
                                                 std::string_view api_path, std::size_t count) {
    return testing_support::wait_until(
        [&] { return answered(panel, method, api_path) >= count; },
        std::to_string(count) + " answers to " + std::string(method) + " " + std::string(api_path));
}

// The saved training's first recording on the panel: four seconds of a
// moving test picture, as long as the review document says.
inline testing::AssertionResult add_drill_recording(member_desktop::Member& member) {
    const std::filesystem::path clip = member.desktop.data / "drill.mp4";
    if (program_runner::run_command("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                    "testsrc2=size=320x240:rate=30 -t 4 -c:v libx264 -preset ultrafast "
                                    "-pix_fmt yuv420p -f mp4 '" +
                                    clip.string() + "'") != 0)
        return testing::AssertionFailure() << "FFmpeg made no recording";
    core::Json add = {{"id", "drill-1"}, {"file", clip.string()}};
    member.panel.control("POST", "/evidence/clips", &add);
    return testing::AssertionSuccess();
}

// The saved training, opened by its panel number, and its review workspace
// once the panel answered for it.
inline testing::AssertionResult open_review(const member_desktop::ProgramScreen& screen,
                                            testing_support::DevPanel& panel) {
    if (!screen.click("page:CadetTraining")) return testing::AssertionFailure() << "no Cadet training page";
    if (!screen.click_prefix("workflow:ShowOpenRecord")) return testing::AssertionFailure() << "no \"Open by number\"";
    if (!screen.click("workflow:FocusField:recordNumber"))
        return testing::AssertionFailure() << "no record number field";
    if (!screen.type("501")) return testing::AssertionFailure() << "the record number was not taken";
    if (!screen.click("workflow:OpenRecordNumber:501"))
        return testing::AssertionFailure() << "no \"Open record\" for 501";
    if (!screen.click("review:Open"))
        return testing::AssertionFailure() << "the saved record shows no \"Review workspace\"";
    return wait_for_answers(panel, "GET", kReviewPath, 1);
}

}  // namespace review_by_hand
