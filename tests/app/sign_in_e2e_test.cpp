// Signing in as a member does it: the program (built against the local
// development panel) opens the approval page through xdg-open, the member's
// default browser (a desktop entry that hands the page to headless Chromium)
// approves it, the program shows the account; signing out revokes the token
// on the panel.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "member_desktop.h"
#include "program_runner.h"
#include "testing/dev_panel.h"
#include "x_probe.h"

namespace {

using namespace std::chrono_literals;

bool has_light_pixel(x_probe::Connection& x, int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
        for (int x0 = left; x0 < left + width; ++x0) {
            const std::uint32_t p = x.pixel(x0, y);
            if (((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) > 0xc0 && (p & 0xff) > 0xc0) return true;
        }
    }
    return false;
}

testing::AssertionResult wait_for_request(testing_support::DevPanel& panel, std::string_view api_path, int status) {
    return testing_support::wait_until(
        [&] {
            for (const auto& r : panel.requests_to(api_path)) {
                if (r.status == status) return true;
            }
            return false;
        },
        "the panel's answer " + std::to_string(status) + " to " + std::string(api_path));
}

void click(int x, int y) {
    program_runner::run_command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                " click 1 >/dev/null 2>&1");
}

}  // namespace

TEST(SignInThroughTheBrowser, ApprovedInChromiumShowsTheAccountAndSignOutRevokes) {
    // The member's desktop: its default web browser is the stand-in.
    member_desktop::Member member(OSTREL_E2E_PANEL_DIR, OSTREL_E2E_BROWSER);
    ASSERT_TRUE(member.open());
    const member_desktop::ProgramScreen& screen = *member.screen;
    const x_probe::WindowInfo& window = screen.window();
    testing_support::DevPanel& panel = member.panel;
    x_probe::Connection& x = member.x;

    // "Sign in with Ostrel" on the landing view.
    click(window.x + 168, window.y + 414);
    // Limits, not pauses: generous for a loaded machine.
    ASSERT_TRUE(wait_for_request(panel, "/auth/request", 201)) << "the program asked for no sign-in";
    ASSERT_TRUE(wait_for_request(panel, "/me", 200)) << "the browser's approval never reached the program";
    // A signed-in member's first request: the evidence library.
    ASSERT_TRUE(wait_for_request(panel, "/evidence", 200));
    EXPECT_TRUE(x_probe::wait_for([&] { return has_light_pixel(x, window.x + 60, window.y + 605, 120, 20); }))
        << "no account name in the sidebar";

    // No request carried the token anywhere but its header.
    for (const auto& r : panel.requests()) {
        EXPECT_EQ(r.query.value_or("").find("Bearer"), std::string::npos);
    }

    // "Sign out" once it takes a click: it waits while the evidence library
    // the sign-in started is still being fetched or handled.
    ASSERT_TRUE(screen.click("action:SignOut"));
    EXPECT_TRUE(wait_for_request(panel, "/auth/revoke", 204)) << "sign-out did not revoke the token";

    x.request_close(window.id);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}
