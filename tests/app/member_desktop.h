#pragma once
// The desktop of a member for tests that run the real program against the
// development panel: data and configuration folders whose default web
// browser is the stand-in that approves the sign-in, and the wait for the
// program's painted main window; the program's screen as a person uses
// it, finding controls through the hit regions the test build publishes
// after every frame (OSTREL_TEST_HIT_REGIONS) and moving the real X pointer
// and keyboard through xdotool. Each click, wheel notch and typed text waits
// for the frame drawn after the program handled it (OSTREL_TEST_FRAMES), so
// that the next step never races the program, however loaded the machine.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/uuid.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "x_probe.h"

namespace member_desktop {

// Where the test build publishes each frame's number and the input handled
// so far: beside the hit regions' file.
inline std::filesystem::path frames_beside(const std::filesystem::path& regions) {
    return regions.parent_path() / "frames.json";
}

struct Desktop {
    testing_support::TempDir data;
    testing_support::TempDir config;

    // `browser`: the program that opens https links.
    explicit Desktop(const std::filesystem::path& browser);
    // The program's environment on this desktop, trusting the panel's CA.
    std::map<std::string, std::string> environment(testing_support::DevPanel& panel) const;
    // Where the test build publishes its hit regions after every frame.
    std::filesystem::path hit_regions() const { return data / "regions.json"; }
    // Where it publishes each frame's number and the input handled so far.
    std::filesystem::path frames() const { return frames_beside(hit_regions()); }
    // The environment, with the hit regions published to `hit_regions()` and
    // the frames to `frames()`.
    std::map<std::string, std::string> environment_with_regions(testing_support::DevPanel& panel) const;
    // Removes what a program that ended published of its screen, so that the
    // next one's screen is read from its own frames only.
    void forget_screen() const;
};

// A recording made by FFmpeg in `clips` (the program's Clips folder), named
// as the program names its clips; its id.
std::optional<core::Uuid> plant_clip(const std::filesystem::path& clips, const char* seconds);

// A JSON file as it is now; none when it is missing or not JSON.
std::optional<core::Json> read_json_file(const std::filesystem::path& path);

// The main window once its title bar is painted.
std::optional<x_probe::WindowInfo> wait_for_main_window(x_probe::Connection& x,
                                                        std::chrono::milliseconds limit = testing_support::kWaitLimit);

struct Point {
    int x = 0;
    int y = 0;
};

struct FoundTarget {
    std::string target;  // the whole target the region carried
    Point at;            // its centre, in screen coordinates
};

class ProgramScreen {
  public:
    static constexpr std::chrono::milliseconds kWait = testing_support::kWaitLimit;

    // `regions`: the hit regions' file; the frames' file lies beside it
    // (see `Desktop`).
    ProgramScreen(x_probe::WindowInfo window, std::filesystem::path regions);

    // The first region whose target reads `target` exactly.
    std::optional<Point> find(std::string_view target) const;
    // The first region whose target starts with `prefix`.
    std::optional<FoundTarget> find_prefix(std::string_view prefix) const;

    std::optional<Point> wait_for(std::string_view target, std::chrono::milliseconds limit = kWait) const;
    std::optional<FoundTarget> wait_for_prefix(std::string_view prefix, std::chrono::milliseconds limit = kWait) const;

    // Scrolls with the wheel over `over` until the target shows up.
    std::optional<Point> scroll_to(std::string_view target, Point over, int notches = 30) const;

    bool click(std::string_view target, std::chrono::milliseconds limit = kWait) const;
    // Clicks the first control starting with `prefix`; the target it carried.
    std::optional<std::string> click_prefix(std::string_view prefix, std::chrono::milliseconds limit = kWait) const;
    // Whether the program handled the click (a frame followed it).
    bool click_at(Point p) const;
    void move(Point p) const;
    // One notch of the wheel down at the pointer, handled.
    bool wheel_down() const;
    // The left button pressed or released where the pointer is; a release
    // waits for the program to handle it.
    void press() const;
    bool release() const;
    Point window_point(int x, int y) const { return {m_window.x + x, m_window.y + y}; }
    const x_probe::WindowInfo& window() const { return m_window; }

    // On the record's last step: picks the first seal and draws a signature
    // on the pad (the pad's geometry in a 1020 x 690 window). Scrolls with
    // the wheel over `form_area` to find the controls.
    bool choose_seal_and_sign(Point form_area) const;
    // On a cadet training's second step: the first experience offered, the
    // three checks ticked and `summary` typed into the summary.
    bool fill_training_notes(Point form_area, const std::string& summary) const;
    // From any page of a signed-in member: a new cadet training for the
    // first cadet found by `cadet`, opened on its second step.
    bool start_cadet_training(const std::string& cadet) const;
    // On the record's last step: "Review and sign", then the confirm button
    // once the review offers it.
    std::optional<Point> review_for_confirm() const;

    // Types `text` (ASCII) and waits until the program took every character.
    bool type(const std::string& text) const;
    static void xdo(const std::string& command);

  private:
    template <class Match>
    std::optional<FoundTarget> first_region(Match match) const;

    // What the program has handled: pointer releases, wheel notches,
    // characters of text.
    struct Handled {
        std::uint64_t releases = 0;
        std::uint64_t wheels = 0;
        std::uint64_t characters = 0;
    };
    std::optional<Handled> handled() const;
    // Waits until the program handled all the input sent so far.
    bool caught_up(std::string_view what) const;

    x_probe::WindowInfo m_window;
    std::filesystem::path m_regions;
    std::filesystem::path m_frames;
    // The input sent so far through this screen.
    mutable Handled m_sent;
};

// The program's main window once painted, focused, as a screen to drive.
std::optional<ProgramScreen> open_main_window(x_probe::Connection& x, const std::filesystem::path& regions,
                                              std::chrono::milliseconds limit = testing_support::kWaitLimit);

// "Sign in" on the program's landing view, approved by the desktop's
// browser: whether the panel answered the program's next /me.
bool sign_in(const ProgramScreen& screen, testing_support::DevPanel& panel);

// What each test of a member's session starts from: a development panel of
// its own on loopback, whose sign-in the stand-in browser approves at its
// first poll, the member's desktop, and, once `open` has run, the built
// program on it with its main window. Declared in this order, the program
// ends before the desktop's folders go and the panel stops.
//
//     member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
//     ASSERT_TRUE(member.start_signed_in());
//     const ProgramScreen& screen = *member.screen;
class Member {
  public:
    // `panel_certs`: the certificates the program was built to trust;
    // `browser`: the program that opens https links.
    Member(const std::filesystem::path& panel_certs, const std::filesystem::path& browser);

    // The program's environment on this desktop, its screen published
    // (`Desktop::environment_with_regions`).
    std::map<std::string, std::string> environment() { return desktop.environment_with_regions(panel); }

    // Starts the built program with `environment` (one still running ends
    // first, and what it published of its screen is forgotten) and waits
    // for its painted main window, focused, as `screen`.
    ::testing::AssertionResult open(const std::map<std::string, std::string>& environment);
    ::testing::AssertionResult open() { return open(environment()); }
    // `open`, then "Sign in" approved by the desktop's browser (`sign_in`).
    ::testing::AssertionResult start_signed_in(const std::map<std::string, std::string>& environment);
    ::testing::AssertionResult start_signed_in() { return start_signed_in(environment()); }

    testing_support::DevPanel panel;
    Desktop desktop;
    x_probe::Connection x;
    // When set before `open`: the file the program's standard error is
    // added to.
    std::optional<std::filesystem::path> error_log;
    std::optional<program_runner::Program> program;
    std::optional<ProgramScreen> screen;
};

// Whether the panel answered `method` on `api_path` with 200 or 201 within
// the limit.
bool wait_for_request(testing_support::DevPanel& panel, std::string_view method, std::string_view api_path,
                      std::chrono::milliseconds limit = testing_support::kWaitLimit);

}  // namespace member_desktop
