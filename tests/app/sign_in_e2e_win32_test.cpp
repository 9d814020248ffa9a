// Signing in to the Windows program under Wine, as a member does it: the
// program (built against the local development panel) opens the approval
// page through the system's browser, which Wine hands to the browsers its
// prefix lists (here the stand-in that approves in headless Chromium); the
// program shows the account, takes typed text on a record page, and signing
// out revokes the token on the panel.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "program_win32.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace program_win32;
using testing_support::wait_until;

// The raw value of `name` in a query string ("" when absent).
std::string query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return {};
}

}  // namespace

TEST(WindowsSignIn, ApprovedInTheBrowserShowsTheAccountTakesTypedTextAndSignOutRevokes) {
    Member member(OSTREL_E2E_BROWSER);
    ASSERT_TRUE(member.open());
    testing_support::DevPanel& panel = member.panel;
    Screen& screen = member.screen;
    const Shown& window = *member.window;

    ASSERT_TRUE(screen.click("action:SignIn")) << "no sign-in button";
    // Limits, not pauses: generous for a loaded machine.
    ASSERT_TRUE(wait_for_request(panel, "/auth/request", 201)) << "the program asked for no sign-in";
    ASSERT_TRUE(wait_for_request(panel, "/me", 200)) << "the browser's approval never reached the program";
    // A signed-in member's first request: the evidence library.
    ASSERT_TRUE(wait_for_request(panel, "/evidence", 200));
    EXPECT_TRUE(wait_until([&] { return Picture(window).has_light_pixel(60, 605, 120, 20); },
                           "the account name in the sidebar"));
    EXPECT_TRUE(screen.wait_for("action:SignOut")) << "the signed-in landing offers no sign-out";

    // A record page: the member search has the keyboard when the record
    // opens, and what is typed there is what the program searches for.
    ASSERT_TRUE(screen.click("page:CadetTraining")) << "no Cadet training entry in the sidebar";
    ASSERT_TRUE(screen.click("workflow:ChooseActionType:CADET_TRAINING"))
        << "\"New cadet record\" never became available";
    ASSERT_TRUE(screen.wait_for("workflow:FocusField:query"));
    // A slip mended with Backspace, as keys reach the field too.
    ASSERT_TRUE(screen.type(L"Rookx")) << "the program did not take the typed characters";
    PostMessageW(window.hwnd, WM_KEYDOWN, VK_BACK, 1);
    PostMessageW(window.hwnd, WM_KEYUP, VK_BACK, 1 | (1u << 30) | (1u << 31));
    EXPECT_TRUE(wait_until(
        [&] {
            const auto searches = panel.requests_to("/cadet-trainings/search");
            return !searches.empty() && query_value(searches.back().query.value_or(""), "q") == "Rook";
        },
        "a search for the name as mended"));
    EXPECT_TRUE(screen.wait_for("workflow:PickSearchResult:0")) << "the typed name found no cadet";

    // No request carried the token anywhere but its header.
    for (const auto& r : panel.requests()) {
        EXPECT_EQ(r.query.value_or("").find("Bearer"), std::string::npos);
    }

    ASSERT_TRUE(screen.click("action:SignOut"));
    EXPECT_TRUE(wait_for_request(panel, "/auth/revoke", 204)) << "sign-out did not revoke the token";
    EXPECT_TRUE(screen.wait_for("action:SignIn")) << "the signed-out landing did not come back";

    PostMessageW(window.hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}
