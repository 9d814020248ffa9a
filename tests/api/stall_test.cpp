// A panel that stops answering must not hold a worker thread forever: the
// request fails once nothing has moved for the receive limit (45 s).

#include "api/http.h"

#include <gtest/gtest.h>

#include "testing/dev_panel.h"

namespace {

TEST(StallLimit, SilentPanelFailsTheRequest) {
    testing_support::DevPanel panel;
    const std::string token = panel.mint_token();
    panel.add_fault({{"path", "/me"}, {"delay", 120}});
    auto session = api::open_http_session({panel.origin(), panel.ca_pem()});
    ASSERT_TRUE(session.ok());
    const auto response = api::request_json(session.value(), "GET", "/me", token, std::nullopt);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(),
              api::api_error_from_message("Could not reach the Ostrel panel (network error: Timeout was reached)."));
}

}  // namespace
