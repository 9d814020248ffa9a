// A member closes the program while work runs that the close does not wait
// for: the evidence picker's probe of a clip (a stand-in FFprobe that never
// answers, first on the program's PATH), a training-access look-up the
// panel holds, and the review preview's panel read the panel holds. Each
// time the window goes at once and, right after it, the global shortcut is
// free for another program (another X client grabs the same key); the
// process ends by itself within the end's bound, its jobs told to end (its
// standard error names no job that did not end); and a new start right
// after reaches the sign-in screen.
//
// The panel holds its requests for ten minutes and the stand-in probe
// never answers, far beyond the client's own limits: only the program's
// telling its jobs to end lets it end in time.

#include <gtest/gtest.h>

#include <X11/X.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "closing_checks.h"
#include "member_desktop.h"
#include "program_runner.h"
#include "review_by_hand.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using closing_checks::held;
using closing_checks::kEndWithin;
using closing_checks::kHeldSeconds;
using closing_checks::read_text;
using member_desktop::ProgramScreen;

// "Start or stop recording", Ctrl+Shift+F9 by default.
constexpr const char* kShortcutKey = "F9";
constexpr unsigned int kShortcutModifiers = ControlMask | ShiftMask;

// The program's data and standard error, and the member signed in.
class Closing : public ::testing::Test {
  protected:
    Closing() { member.error_log = errors; }

    // Closes the main window as a window manager's close button does, and
    // checks what the member meets then; the end's time is printed.
    void close_and_check(std::string_view what) {
        x_probe::Connection& x = member.x;
        const ProgramScreen& screen = *member.screen;
        // Signed in, the program holds the shortcut (from the sign-in's
        // event on).
        ASSERT_TRUE(testing_support::wait_until([&] { return !x.can_grab_key(kShortcutKey, kShortcutModifiers); },
                                                "the program to hold the global shortcut"));

        const auto closed_at = std::chrono::steady_clock::now();
        x.request_close(screen.window().id);
        ASSERT_TRUE(testing_support::wait_until([&] { return x.find_windows("Ostrel Companion").empty(); },
                                                "the window gone after the close"));
        // Right after the window, the shortcut is free: the program's end
        // holds nothing another program needs.
        EXPECT_TRUE(x.can_grab_key(kShortcutKey, kShortcutModifiers))
            << "the closing program still holds the global shortcut";

        const std::optional<int> status = member.program->wait_exit(kEndWithin);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed_at).count();
        ASSERT_EQ(status, std::optional<int>(0))
            << "the program did not end within " << kEndWithin.count() << " s of the close (" << what << ")";
        std::printf("[ closing  ] %s: the process ended %.2f s after the close\n", std::string(what).c_str(), seconds);
        // It ended by itself: no job outlasted the end's bound.
        const std::string error_text = read_text(errors);
        EXPECT_EQ(error_text.find("did not end"), std::string::npos) << error_text;

        // A new start right after reaches the sign-in screen.
        ASSERT_TRUE(member.open(member.environment())) << "no new start after the close";
        EXPECT_TRUE(member.screen->wait_for("action:SignIn")) << "the new start shows no sign-in";
        member.x.request_close(member.screen->window().id);
        EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
    }

    member_desktop::Member member{OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER};
    testing_support::TempDir scratch;
    const fs::path errors = scratch / "stderr.txt";
};

TEST_F(Closing, WhileTheEvidencePickersProbeHangs) {
    // FFprobe that never answers, first on the program's PATH; FFmpeg stays
    // the real one. It says where it started.
    const fs::path stand_in = scratch / "bin";
    fs::create_directories(stand_in);
    const fs::path started = scratch / "probe-started";
    {
        std::ofstream script(stand_in / "ffprobe");
        script << "#!/bin/sh\necho $$ > \"$STAND_IN_PROBE_STARTED.part\"\nmv \"$STAND_IN_PROBE_STARTED.part\" "
                  "\"$STAND_IN_PROBE_STARTED\"\nexec sleep "
               << kHeldSeconds << "\n";
    }
    fs::permissions(stand_in / "ffprobe", fs::perms::owner_all);
    const fs::path clips = member.desktop.data / "Ostrel Companion" / "Clips";
    fs::create_directories(clips);
    ASSERT_TRUE(member_desktop::plant_clip(clips, "2"));

    auto environment = member.environment();
    const char* path = std::getenv("PATH");
    environment["PATH"] = stand_in.string() + ":" + (path ? path : "/usr/bin:/bin");
    environment["STAND_IN_PROBE_STARTED"] = started.string();
    ASSERT_TRUE(member.start_signed_in(environment));
    const ProgramScreen& screen = *member.screen;
    ASSERT_TRUE(screen.start_cadet_training("Rook"));
    // The picker opens on the newest clip and probes it.
    auto evidence_row = screen.scroll_to("evidence:OpenPicker", screen.window_point(500, 420));
    ASSERT_TRUE(evidence_row) << "no evidence row";
    ASSERT_TRUE(screen.click_at(*evidence_row));
    ASSERT_TRUE(testing_support::wait_until([&] { return fs::exists(started); }, "the stand-in probe to start"));

    close_and_check("the picker's probe hanging");
}

TEST_F(Closing, WhileAFormOptionsLookUpIsHeld) {
    const std::string options = "/cadet-trainings/options";
    const int fault = member.panel.add_fault({{"path", options}, {"delay", kHeldSeconds}, {"times", 0}});
    // Signed in, the program shows the cadet training page and looks up its
    // options.
    ASSERT_TRUE(member.start_signed_in());
    ASSERT_TRUE(testing_support::wait_until([&] { return held(member.panel, options, fault); },
                                            "the panel holding the options look-up"));

    close_and_check("a look-up held by the panel");
}

TEST_F(Closing, WhileThePreviewsPanelReadIsHeld) {
    testing_support::DevPanel& panel = member.panel;
    ASSERT_TRUE(review_by_hand::add_drill_recording(member));
    ASSERT_TRUE(member.start_signed_in());
    const ProgramScreen& screen = *member.screen;
    ASSERT_TRUE(review_by_hand::open_review(screen, panel)) << "the review was not read";
    ASSERT_TRUE(screen.click("review:OpenClip:drill-1")) << "no \"Open recording\"";
    ASSERT_TRUE(screen.wait_for("review:Step:-1000")) << "the first frame never arrived";

    // From now on the panel holds the recording's ranges: the preview's
    // first read is held.
    const std::string clip_path(review_by_hand::kDrillClipPath);
    const int fault = panel.add_fault({{"path", clip_path}, {"delay", kHeldSeconds}, {"times", 0}});
    ASSERT_TRUE(screen.click("review:TogglePlayback")) << "no \"Play\"";
    ASSERT_TRUE(testing_support::wait_until([&] { return held(panel, clip_path, fault); },
                                            "the panel holding the preview's read"));

    close_and_check("the preview's panel read held");
}

}  // namespace
