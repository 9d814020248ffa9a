#pragma once
// Browser sign-in: the member approves a sign-in request on the panel's web
// page, and the program exchanges it for a session. No password or token is
// ever written anywhere; the session lives in memory only.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "api/http.h"
#include "core/json.h"
#include "core/time.h"

namespace api {

struct Session {
    std::string token_type;    // always "Bearer"
    std::string access_token;  // never logged, shown or stored
    core::SystemTime expires_at{};
};

struct Profile {
    std::optional<core::Json> id;  // any JSON value; none when absent or null
    std::string name;
    std::string panel_path;
};

struct SignedIn {
    Session session;
    Profile profile;
};

// Opens the approval page in the member's browser. The program uses the
// desktop's default handler; tests hand the address to a browser of their own.
using BrowserOpener = std::function<ApiResult<void>(const std::string& url)>;
BrowserOpener default_browser_opener();

// Blocks until the request is approved, refused, cancelled or expired. A
// cancel takes effect within 100 ms while waiting.
ApiResult<SignedIn> sign_in_with_browser(const std::atomic<bool>& cancel);
ApiResult<SignedIn> sign_in_with_browser(const std::atomic<bool>& cancel, const PanelEndpoint& endpoint,
                                         const BrowserOpener& open_browser);

// The approval page's address, normalised, when it is exactly
// "{panel origin}/companion/connect/{requestId}".
ApiResult<std::string> check_approval_url(std::string_view browser_url, std::string_view request_id,
                                          const PanelEndpoint& endpoint = PanelEndpoint::built_in());

// Ends the session on the panel (POST /auth/revoke, 204 only).
ApiResult<void> revoke_session_token(const Session& session);
ApiResult<void> revoke_session_token(const Session& session, const PanelEndpoint& endpoint);

// The typed readers of the two records.
ApiResult<Session> parse_session(const PanelResponse& response,
                                 const PanelEndpoint& endpoint = PanelEndpoint::built_in());
ApiResult<Profile> parse_profile(const PanelResponse& response,
                                 const PanelEndpoint& endpoint = PanelEndpoint::built_in());

}  // namespace api
