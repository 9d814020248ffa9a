#pragma once
// The desktop of a member for tests that run the real program against the
// development panel: data and configuration folders whose default web
// browser is the stand-in that approves the sign-in, and the wait for the
// program's painted main window; the program's screen as a person uses
// it, finding controls through the hit regions the test build publishes
// after every frame (OSTREL_TEST_HIT_REGIONS) and moving the real X pointer
// and keyboard through xdotool.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "x_probe.h"

namespace member_desktop {

struct Desktop {
    testing_support::TempDir data;
    testing_support::TempDir config;

    // `browser`: the program that opens https links.
    explicit Desktop(const std::filesystem::path& browser);
    // The program's environment on this desktop, trusting the panel's CA.
    std::map<std::string, std::string> environment(testing_support::DevPanel& panel) const;
    // Where the test build publishes its hit regions after every frame.
    std::filesystem::path hit_regions() const { return data / "regions.json"; }
    // The environment, with the hit regions published to `hit_regions()`.
    std::map<std::string, std::string> environment_with_regions(testing_support::DevPanel& panel) const;
};

// The main window once its title bar is painted.
std::optional<x_probe::WindowInfo> wait_for_main_window(x_probe::Connection& x, std::chrono::milliseconds limit);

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
    static constexpr std::chrono::milliseconds kWait{15'000};

    ProgramScreen(x_probe::WindowInfo window, std::filesystem::path regions)
        : m_window(window), m_regions(std::move(regions)) {}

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
    void click_at(Point p) const;
    void move(Point p) const;
    Point window_point(int x, int y) const { return {m_window.x + x, m_window.y + y}; }
    const x_probe::WindowInfo& window() const { return m_window; }

    // On the record's last step: picks the first seal and draws a signature
    // on the pad (the pad's geometry in a 1020 x 690 window). Scrolls with
    // the wheel over `form_area` to find the controls.
    bool choose_seal_and_sign(Point form_area) const;
    // On a cadet training's second step: the first experience offered, the
    // three checks ticked and `summary` typed into the summary.
    bool fill_training_notes(Point form_area, const std::string& summary) const;

    static void type(const std::string& text);
    static void xdo(const std::string& command);

  private:
    template <class Match>
    std::optional<FoundTarget> first_region(Match match) const;

    x_probe::WindowInfo m_window;
    std::filesystem::path m_regions;
};

// The program's main window once painted, focused, as a screen to drive.
std::optional<ProgramScreen> open_main_window(x_probe::Connection& x, const std::filesystem::path& regions,
                                              std::chrono::milliseconds limit);

// Whether the panel answered `method` on `api_path` with 200 or 201 within
// the limit.
bool wait_for_request(testing_support::DevPanel& panel, std::string_view method, std::string_view api_path,
                      std::chrono::milliseconds limit);

}  // namespace member_desktop
