// The Windows program under Wine closed while work runs that the close does
// not wait for: the evidence picker's probe of a clip (a stand-in FFprobe
// that never answers, first on the program's PATH), a training-access
// look-up the panel holds, and the review preview's panel read the panel
// holds. Each time the window goes at once and, right after it, the global
// shortcut is free for another program (this test registers the same hot
// key); the process ends by itself within the end's bound, its jobs told to
// end (its standard error names no job that did not end); and a new start
// right after reaches the sign-in screen.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "closing_checks.h"
#include "core/json.h"
#include "media/runner.h"
#include "platform/fs.h"
#include "platform/global_hotkeys.h"
#include "program_win32.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;
using namespace program_win32;
using testing_support::wait_until;
namespace fs = std::filesystem;
using closing_checks::held;
using closing_checks::kEndWithin;
using closing_checks::kHeldSeconds;
using closing_checks::read_text;

// "Start or stop recording": Ctrl+Shift+F9 by default.
constexpr std::uint32_t kShortcutModifiers = MOD_CONTROL | MOD_SHIFT;
constexpr std::uint32_t kShortcutKey = VK_F9;

// Whether this program could register the shortcut the program under test
// registers (a hot key is refused while another thread holds it); one
// registered is given back at once.
bool can_register_shortcut() {
    auto hotkeys = platform::GlobalHotkeys::start([](int) {});
    if (!hotkeys.ok()) return false;
    const bool registered = (*hotkeys)->register_hotkey(1, kShortcutModifiers, kShortcutKey);
    if (registered) (*hotkeys)->unregister_hotkey(1);
    return registered;
}

class WindowsClosing : public ::testing::Test {
  protected:
    WindowsClosing() { member.error_log = errors; }

    void close_and_check(const char* what) {
        const DWORD pid = member.program->id();
        // Signed in, the program holds the shortcut (from the sign-in's
        // event on).
        ASSERT_TRUE(wait_until([] { return !can_register_shortcut(); }, "the program to hold the global shortcut"));

        const auto closed_at = std::chrono::steady_clock::now();
        PostMessageW(member.window->hwnd, WM_CLOSE, 0, 0);
        ASSERT_TRUE(wait_until([&] { return windows_of(pid).empty(); }, "the window gone after the close"));
        EXPECT_TRUE(can_register_shortcut()) << "the closing program still holds the global shortcut";

        const std::optional<int> status = member.program->wait_exit(kEndWithin);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed_at).count();
        ASSERT_EQ(status, std::optional<int>(0))
            << "the program did not end within " << kEndWithin.count() << " s of the close (" << what << ")";
        std::printf("[ closing  ] %s: the process ended %.2f s after the close\n", what, seconds);
        const std::string error_text = read_text(errors);
        EXPECT_EQ(error_text.find("did not end"), std::string::npos) << error_text;

        ASSERT_TRUE(member.open(environment)) << "no new start after the close";
        EXPECT_TRUE(member.screen.wait_for("action:SignIn")) << "the new start shows no sign-in";
        PostMessageW(member.window->hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
    }

    Member member{OSTREL_E2E_BROWSER};
    testing_support::TempDir scratch;
    const fs::path errors = scratch / "stderr.txt";
    std::vector<std::string> environment = member.environment();
};

TEST_F(WindowsClosing, WhileTheEvidencePickersProbeHangs) {
    // The stand-in as ffprobe.exe, alone on the program's PATH before the
    // system's folders; the clip it is asked about is never read.
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    fs::copy_file(platform::path_from_utf8(OSTREL_STAND_IN_PROBE), bin / "ffprobe.exe");
    const fs::path started = scratch / "probe-started";
    const fs::path clips = member.data.path() / "Ostrel Companion" / "Clips";
    fs::create_directories(clips);
    testing_support::write_text(clips / "3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b.mp4", std::string(4096, 'v'));

    // FFmpeg is the real one, after the stand-in.
    environment.push_back("PATH=" + platform::path_to_utf8(bin) + ";Z:" + std::string(OSTREL_WINDOWS_MEDIA_TOOLS) +
                          ";C:\\windows\\system32;C:\\windows");
    environment.push_back("STAND_IN_PROBE_STARTED=" + platform::path_to_utf8(started));
    ASSERT_TRUE(member.start_signed_in(environment));
    Screen& screen = member.screen;
    ASSERT_TRUE(screen.click("page:CadetTraining"));
    ASSERT_TRUE(screen.click("workflow:ChooseActionType:CADET_TRAINING"));
    ASSERT_TRUE(screen.wait_for("workflow:FocusField:query"));
    ASSERT_TRUE(screen.type(L"Rook"));
    ASSERT_TRUE(screen.click("workflow:PickSearchResult:0"));
    ASSERT_TRUE(screen.click("workflow:GoToStep:1"));
    const auto row = screen.scroll_to("evidence:OpenPicker", POINT{500, 420});
    ASSERT_TRUE(row) << "no evidence row";
    ASSERT_TRUE(screen.click_at(*row));
    ASSERT_TRUE(wait_until([&] { return fs::exists(started); }, "the stand-in probe to start"));

    close_and_check("the picker's probe hanging");
}

TEST_F(WindowsClosing, WhileAFormOptionsLookUpIsHeld) {
    const std::string options = "/cadet-trainings/options";
    const int fault = member.panel.add_fault({{"path", options}, {"delay", kHeldSeconds}, {"times", 0}});
    ASSERT_TRUE(member.start_signed_in(environment));
    ASSERT_TRUE(
        wait_until([&] { return held(member.panel, options, fault); }, "the panel holding the options look-up"));

    close_and_check("a look-up held by the panel");
}

TEST_F(WindowsClosing, WhileThePreviewsPanelReadIsHeld) {
    testing_support::DevPanel& panel = member.panel;
    // The recording the panel serves, made by the Windows FFmpeg where the
    // panel (a Linux program) reads it.
    const fs::path drill = platform::path_from_utf8(std::string("Z:") + OSTREL_CLOSING_DRILL);
    auto make = media::ffmpeg_command();
    ASSERT_TRUE(make.ok()) << make.error().message;
    std::error_code ignored;
    fs::remove(drill, ignored);
    make->args_of("-nostdin", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=4");
    media::push_encoder_args(*make);
    make->args_of("-movflags", "+faststart", "-f", "mp4", drill);
    auto made = media::run_silent(std::move(make).value());
    ASSERT_TRUE(made.ok() && *made == 0) << "FFmpeg made no recording";
    core::Json add = {{"id", "drill-1"}, {"file", OSTREL_CLOSING_DRILL}};
    panel.control("POST", "/evidence/clips", &add);

    environment.push_back("PATH=Z:" + std::string(OSTREL_WINDOWS_MEDIA_TOOLS) + ";C:\\windows\\system32;C:\\windows");
    ASSERT_TRUE(member.start_signed_in(environment));
    Screen& screen = member.screen;
    ASSERT_TRUE(screen.click("page:CadetTraining"));
    ASSERT_TRUE(screen.click("workflow:ShowOpenRecord"));
    ASSERT_TRUE(screen.click("workflow:FocusField:recordNumber"));
    ASSERT_TRUE(screen.type(L"501"));
    ASSERT_TRUE(screen.click("workflow:OpenRecordNumber:501"));
    ASSERT_TRUE(screen.click("review:Open")) << "the saved record shows no \"Review workspace\"";
    ASSERT_TRUE(screen.click("review:OpenClip:drill-1")) << "no \"Open recording\"";
    ASSERT_TRUE(screen.wait_for("review:Step:-1000")) << "the first frame never arrived";

    const std::string clip_path = "/training-reviews/CADET_TRAINING/501/clips/drill-1";
    const int fault = panel.add_fault({{"path", clip_path}, {"delay", kHeldSeconds}, {"times", 0}});
    ASSERT_TRUE(screen.click("review:TogglePlayback")) << "no \"Play\"";
    ASSERT_TRUE(wait_until([&] { return held(panel, clip_path, fault); }, "the panel holding the preview's read"));

    close_and_check("the preview's panel read held");
}

}  // namespace
