// libcurl is opened on the first session, not by the loader at start-up. A
// damaged or missing library must then fail that session with the loader's
// word, as a network error the member can read, and never end the program.
// CTest puts a folder holding a damaged libcurl.so.4 first on the library
// path of this program.

#include <gtest/gtest.h>

#include <string>

#include "api/http.h"

namespace {

TEST(HttpLibrary, ADamagedLibcurlFailsTheSessionAsANetworkError) {
    const api::PanelEndpoint endpoint{"https://127.0.0.1:9", ""};
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto session = api::open_http_session(endpoint);
        ASSERT_FALSE(session.ok());
        const std::string& message = session.error().message;
        EXPECT_EQ(message.rfind("Could not reach the Ostrel panel (network error: ", 0), 0u) << message;
        EXPECT_NE(message.find("libcurl.so.4"), std::string::npos) << message;
    }
}

}  // namespace
