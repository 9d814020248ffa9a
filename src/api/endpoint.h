#pragma once
// Where the panel is and whom to trust for it. The program's endpoint is
// fixed at build time (the CMake cache variables OSTREL_PANEL_ORIGIN and
// OSTREL_PANEL_EXTRA_CA); nothing read at run time changes it, and TLS
// certificate and host name verification is always on.

#include <string>

namespace api {

// The API prefix every API path is relative to.
inline constexpr const char* api_prefix = "/api/companion/v1";
// Sent as the User-Agent of every request.
inline constexpr const char* user_agent = "Ostrel Companion/1.3.1";

struct PanelEndpoint {
    // "https://" and the host, with ":port" when it is not 443; no path.
    std::string origin;
    // PEM certificates trusted in addition to the system's CAs (a
    // development panel's CA); empty for none.
    std::string extra_ca_pem;

    // The endpoint this program was built for.
    static const PanelEndpoint& built_in();
};

}  // namespace api
